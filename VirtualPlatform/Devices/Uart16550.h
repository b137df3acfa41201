// A 16550 UART whose transmitter captures every byte written, so the serial
// log of a boot can be read back.
#pragma once

#include <cstdint>
#include <string>

#include "VirtualPlatform/Machine/IoBus.h"

namespace vp {

class Uart16550 : public IoDevice {
public:
  static constexpr uint16_t defaultBase = 0x3F8;

  explicit Uart16550(uint16_t base = defaultBase) : base_(base) {}
  void attach(IoBus &io);
  uint32_t ioRead(uint16_t port, int width) override;
  void ioWrite(uint16_t port, int width, uint32_t value) override;

  const std::string &output() const { return output_; }
  uint16_t base() const { return base_; }

private:
  static constexpr uint8_t lcrDlab = 0x80;
  static constexpr uint8_t lsrReady = 0x60; // transmitter holding and shift registers empty

  uint16_t base_;
  uint8_t registers_[8] = {};
  uint16_t divisor_ = 1;
  std::string output_;
};

} // namespace vp
