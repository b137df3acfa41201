/*
 * Serves eight I/O ports from the base as a 16550 UART. With DLAB clear, a write to offset 0 is
 * appended to the captured output. With DLAB set, offsets 0 and 1 reach the divisor latch. The
 * line status always reports the transmitter empty, and every other offset is plain storage.
 */
#include "VirtualPlatform/Devices/Uart16550.h"

namespace vp {

void Uart16550::attach(IoBus &io) {
  io.claim(base_, 8, *this, IoClaimOptions{"uart16550", 1, true});
}

uint32_t Uart16550::ioRead(uint16_t port, int) {
  unsigned offset = port - base_;
  bool dlab = (registers_[3] & lcrDlab) != 0;
  switch (offset) {
  case 0:
    // No byte is ever received, so the receive buffer reads 0.
    return dlab ? (divisor_ & 0xFF) : 0; // no receive data
  case 1:
    return dlab ? (divisor_ >> 8) : registers_[1];
  case 5:
    return lsrReady;
  default:
    return registers_[offset];
  }
}

void Uart16550::ioWrite(uint16_t port, int, uint32_t value) {
  unsigned offset = port - base_;
  bool dlab = (registers_[3] & lcrDlab) != 0;
  auto byte = static_cast<uint8_t>(value);
  if (offset == 0 && !dlab) {
    output_.push_back(static_cast<char>(byte));
    return;
  }
  if (offset == 0) {
    divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | byte);
  } else if (offset == 1 && dlab) {
    divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (byte << 8));
  } else {
    registers_[offset] = byte;
  }
}

} // namespace vp
