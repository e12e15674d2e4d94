// The simulated imaging station's road from a journey to the program: the simulators' clock
// and the SW_TEST_STATION variable ("<tcp port>:<discovery address>:<discovery port>:<reply
// port>") that points the program at them on loopback.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "platform/net/udp.h"

namespace journeys {

// The simulators' clock in milliseconds.
inline int64_t StationClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A UDP port nobody holds now, for the program's discovery replies; 0 when none was had.
inline uint16_t FreeUdpPort() {
    platform::net::UdpSocket probe;
    if (!probe.Open() || !probe.Bind("0.0.0.0", 0))
        return 0;
    const uint16_t port = probe.port();
    probe.Close();
    return port;
}

// The program's SW_TEST_STATION entry for `station` found through `responder`, whose replies
// go to a free UDP port; empty when no port was free.
inline std::string StationPeer(const station_sim::SimStation& station,
                               station_sim::SimDiscoveryResponder& responder) {
    const uint16_t replyPort = FreeUdpPort();
    if (replyPort == 0)
        return "";
    responder.SetReplyPort(replyPort);
    return "SW_TEST_STATION=" + std::to_string(station.port()) +
           ":127.0.0.1:" + std::to_string(responder.port()) + ":" + std::to_string(replyPort);
}

}  // namespace journeys
