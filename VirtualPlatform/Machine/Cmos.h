#pragma once

#include <cstdint>
#include <span>

#include "VirtualPlatform/Machine/IoBus.h"

namespace vp {

// Battery-backed CMOS: 128 bytes behind ports 0x70/0x71 (bit 7 of the index
// is the NMI mask and does not select a byte) and a 256-byte bank behind
// 0x72/0x73. The bytes live outside the model (in PersistentState) so they
// outlast the boot.
class Cmos : public IoDevice {
public:
  Cmos(std::span<uint8_t, 128> standard, std::span<uint8_t, 256> extended) : standard_(standard), extended_(extended) {}

  void attach(IoBus &io);

  uint32_t ioRead(uint16_t port, int width) override;
  void ioWrite(uint16_t port, int width, uint32_t value) override;

  std::span<uint8_t, 128> standard() { return standard_; }
  std::span<uint8_t, 256> extended() { return extended_; }
  bool nmiMasked() const { return (index_ & 0x80) != 0; }

private:
  std::span<uint8_t, 128> standard_;
  std::span<uint8_t, 256> extended_;
  uint8_t index_ = 0;
  uint8_t extIndex_ = 0;
};

} // namespace vp
