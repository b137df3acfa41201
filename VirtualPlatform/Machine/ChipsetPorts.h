#pragma once

#include <cstdint>

#include "VirtualPlatform/Machine/IoBus.h"

namespace vp {

class Trace;

// Reset control at 0xCF9: a write with bit 2 (reset CPU) set resets the
// platform; cold when bit 3 (full reset) is set too, as in 0x0E, warm
// otherwise, as in 0x06. Bit 1 (system vs. CPU-only reset) does not change
// the type here. The reset ends the boot by throwing BootEnded.
class ResetRegister : public IoDevice {
public:
  void attach(IoBus &io);
  uint32_t ioRead(uint16_t port, int width) override;
  void ioWrite(uint16_t port, int width, uint32_t value) override;

private:
  uint8_t value_ = 0;
};

// POST code port 0x80: each value written there (byte, word or dword) is
// appended to the trace's POST code list; the bus traces the write itself
// as usual. 0x81..0x83 are decoded too so wide writes have a home.
class PostCodePort : public IoDevice {
public:
  explicit PostCodePort(Trace &trace) : trace_(trace) {}
  void attach(IoBus &io);
  uint32_t ioRead(uint16_t port, int width) override;
  void ioWrite(uint16_t port, int width, uint32_t value) override;

private:
  Trace &trace_;
  uint32_t last_ = 0;
};

} // namespace vp
