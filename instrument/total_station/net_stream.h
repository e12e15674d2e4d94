// Camera pictures over the networked link: one picture per request, in a bulk frame that
// the stream thread checks and decodes ("TB01", tb01.h) or passes through raw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instrument/total_station/net_link.h"

// The region and scale the instrument is asked for (sent little-endian; the decoded
// mode sends the first 32 bytes, the raw mode all 40).
struct NetLinkStreamDesc {
    int32_t passed0 = 0;  // passed through
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int32_t passed20 = 0;  // passed through
    double scale = 1.0;
    int32_t raw90 = 90;    // raw mode: set when the stream opens
    int32_t passed36 = 0;  // raw mode: passed through
};

inline constexpr uint32_t kStreamMaxWidth = 1280;
inline constexpr uint32_t kStreamMaxHeight = 1024;
inline constexpr std::size_t kRawExtraBytes = 1024;

// Width and height of the picture a descriptor asks for, limited to 1,280 x 1,024.
void NetLink_StreamPictureSize(const NetLinkStreamDesc& desc, uint32_t* width, uint32_t* height);

struct NetLinkStream;

NetLinkStream* NetLink_OpenStream(NetLink* link, const NetLinkStreamDesc& desc);
NetLinkStream* NetLink_OpenRawStream(NetLink* link, const NetLinkStreamDesc& desc);
// Copies the newest picture: width x height little-endian 16-bit pixels (decoded mode)
// or the block as it came (raw mode). 1 when a picture was copied.
int NetLink_ReadStream(NetLinkStream* stream, void* buffer, std::size_t capacity, int64_t ms);
int NetLink_CloseStream(NetLinkStream* stream);
// The bytes one picture needs in the caller's buffer.
std::size_t NetLink_StreamPictureBytes(const NetLinkStream* stream);
