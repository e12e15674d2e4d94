// Finding imaging stations on the local network: "LRemoteDS" broadcast every 800 ms for
// the time-out, and every instrument that answers with its name recorded once per
// address.
#pragma once

#include <cstdint>
#include <string>

#include "instrument/total_station/net_link.h"

struct NetLinkDiscovery;

inline constexpr std::size_t kDiscoveryNameChars = 16;

NetLinkDiscovery* NetLink_StartDiscovery(int64_t timeout_ms);
// The next instrument found: its name (at most 16 characters) and dotted IPv4 address.
int NetLink_GetDiscovered(NetLinkDiscovery* discovery, std::string* name, std::string* address);
int NetLink_StopDiscovery(NetLinkDiscovery* discovery);
// The port the replies are received on (the settings' port, or the one the system chose).
uint16_t NetLink_DiscoveryPort(const NetLinkDiscovery* discovery);

// Reads one discovery reply datagram: a frame of id 12 whose length word is below 29 and
// within the datagram. The name ends at the sum byte or a NUL.
bool NetLink_ParseDiscoveryReply(const uint8_t* data, std::size_t size, std::string* name);
