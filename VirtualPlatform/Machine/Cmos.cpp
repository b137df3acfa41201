/*
 * Byte-wide CMOS with two index/data pairs; each data port reaches the byte chosen by the last
 * write to its index port.
 */
#include "VirtualPlatform/Machine/Cmos.h"

#include "VirtualPlatform/Machine/PlatformLayout.h"

namespace vp {

void Cmos::attach(IoBus &io) {
  // Byte-wide registers: wider accesses don't decode here.
  io.claim(layout::cmosIndexPort, 2, *this, {"cmos", 1, true});
  io.claim(layout::cmosExtIndexPort, 2, *this, {"cmos extended", 1, true});
}

uint32_t Cmos::ioRead(uint16_t port, int) {
  switch (port) {
  case layout::cmosIndexPort:
    return index_;
  case layout::cmosDataPort:
    // Masking bit 7 keeps the NMI mask bit out of the 0..127 byte index.
    return standard_[index_ & 0x7F];
  case layout::cmosExtIndexPort:
    return extIndex_;
  default:
    // This is the extended data port; the uint8_t index always fits the 256 bytes.
    return extended_[extIndex_];
  }
}

void Cmos::ioWrite(uint16_t port, int, uint32_t value) {
  const auto byte = static_cast<uint8_t>(value);
  switch (port) {
  case layout::cmosIndexPort:
    index_ = byte;
    break;
  case layout::cmosDataPort:
    standard_[index_ & 0x7F] = byte;
    break;
  case layout::cmosExtIndexPort:
    extIndex_ = byte;
    break;
  default:
    extended_[extIndex_] = byte;
    break;
  }
}

} // namespace vp
