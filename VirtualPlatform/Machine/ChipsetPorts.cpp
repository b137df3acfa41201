/*
 * Models the reset control register and the POST code port as IoBus devices. A reset register
 * write with the reset-CPU bit set ends the boot by throwing BootEnded. A POST code write to the
 * base port is kept for later reads and passed to the trace.
 */
#include "VirtualPlatform/Machine/ChipsetPorts.h"

#include <cstdio>

#include "VirtualPlatform/Machine/PlatformLayout.h"
#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Machine/Trace.h"

namespace vp {

namespace {
constexpr uint8_t resetCpu = 0x04;
constexpr uint8_t fullReset = 0x08;
} // namespace

void ResetRegister::attach(IoBus &io) {
  io.claim(layout::resetControlPort, 1, *this, {"reset control", 1, true});
}

uint32_t ResetRegister::ioRead(uint16_t, int) {
  // The reset bit clears itself.
  return value_ & ~resetCpu;
}

void ResetRegister::ioWrite(uint16_t, int, uint32_t value) {
  value_ = static_cast<uint8_t>(value);
  if ((value_ & resetCpu) == 0)
    return;
  char reason[40];
  std::snprintf(reason, sizeof reason, "reset control 0xcf9 = 0x%02x", value_);
  throw BootEnded{(value_ & fullReset) ? ResetType::Cold : ResetType::Warm, reason};
}

void PostCodePort::attach(IoBus &io) {
  io.claim(layout::postCodePort, 4, *this, {"post code", anyIoWidth, true});
}

uint32_t PostCodePort::ioRead(uint16_t port, int) {
  // Reads of 0x81..0x83 return all ones, as an unclaimed port would.
  return port == layout::postCodePort ? last_ : 0xFFFFFFFFu;
}

void PostCodePort::ioWrite(uint16_t port, int, uint32_t value) {
  // Writes to 0x81..0x83 are accepted and dropped.
  if (port != layout::postCodePort)
    return;
  last_ = value;
  trace_.postCode(value);
}

} // namespace vp
