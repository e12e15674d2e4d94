// Bulk transfers in the sizes the laser scanner's USB interface requires: requests of
// at most 61440 bytes, and short reads through whole 512-byte packets, because the
// scanner sends every reply word and every block as a transfer of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/usb/usb_device.h"

namespace platform::usb {

inline constexpr std::size_t kMaxBulkRequest = 61440;
inline constexpr std::size_t kPacketSize = 512;

// Writes all bytes in requests of at most 61440 bytes; after a short write the rest of
// the request is written again from where it stopped. A request that moves no bytes
// fails, so a stalled device cannot keep the loop going for ever.
TransferStatus WriteBulk(UsbDevice& device, uint8_t endpoint, const uint8_t* data,
                         std::size_t size);

// Reads exactly `size` bytes:
// - 61440 bytes per request while more than that remain;
// - a final part r <= 512 through one whole 512-byte packet, of which r bytes are kept;
// - an even r > 512 in one request;
// - an odd r > 512 as r rounded down to a multiple of 512, then one 512-byte packet;
// - a packet part of exactly 511 bytes is followed by one zero-length read.
// A request that delivers fewer bytes than the part needs fails: the data would be short.
TransferStatus ReadBulk(UsbDevice& device, uint8_t endpoint, uint8_t* data, std::size_t size);

// The moment by which a whole transfer must be complete; Deadline::max() sets no bound.
using Deadline = std::chrono::steady_clock::time_point;

// The same, with every request's time-out set to what is left until `deadline`, so that
// the whole transfer, not each request, ends with TimedOut when the deadline passes.
TransferStatus WriteBulk(UsbDevice& device, uint8_t endpoint, const uint8_t* data, std::size_t size,
                         Deadline deadline);
TransferStatus ReadBulk(UsbDevice& device, uint8_t endpoint, uint8_t* data, std::size_t size,
                        Deadline deadline);

}  // namespace platform::usb
