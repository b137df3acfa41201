#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vp {

class Clock;
class Trace;

struct IoDevice {
  virtual ~IoDevice() = default;
  virtual uint32_t ioRead(uint16_t port, int width) = 0;
  virtual void ioWrite(uint16_t port, int width, uint32_t value) = 0;
};

// Access widths as a bit set whose bits are the widths themselves:
// 1 | 2 | 4 accepts any port access, 4 alone only dword accesses.
inline constexpr unsigned anyIoWidth = 1 | 2 | 4;

struct IoClaimOptions {
  std::string label;            // named in overlap errors
  unsigned widths = anyIoWidth; // accesses of other widths don't reach it
  bool tracedByBus = true;      // false: the device records its own trace
};

// The x86 I/O port space. Unclaimed reads return all ones, unclaimed writes
// vanish. Every access costs AccessCost::ioNs of virtual time.
class IoBus {
public:
  IoBus(Trace &trace, Clock &clock) : trace_(trace), clock_(clock) {}

  // Two claims may share ports only if they accept disjoint widths (the
  // dword PCI address register at 0xCF8 and the byte reset register at
  // 0xCF9). Throws std::invalid_argument on overlap.
  void claim(uint16_t first, uint32_t count, IoDevice &device, IoClaimOptions options = {});
  void release(const IoDevice &device);

  // Widths other than 1/2/4, or an access that runs past the end of the
  // claim it starts in, throw RunFault.
  uint32_t read(uint16_t port, int width);
  void write(uint16_t port, int width, uint32_t value);

  const IoDevice *owner(uint16_t port, int width) const;

private:
  struct Claim {
    uint32_t first;
    uint32_t end; // exclusive
    IoDevice *device;
    IoClaimOptions options;
  };
  const Claim *route(uint16_t port, int width) const;

  Trace &trace_;
  Clock &clock_;
  std::vector<Claim> claims_;
};

} // namespace vp
