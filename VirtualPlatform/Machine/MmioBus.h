#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vp {

class Clock;
class PhysicalMemory;
class Trace;

struct MmioDevice {
  virtual ~MmioDevice() = default;
  // `address` is the full physical address of the access.
  virtual uint64_t mmioRead(uint64_t address, int width) = 0;
  virtual void mmioWrite(uint64_t address, int width, uint64_t value) = 0;
};

struct MmioClaimOptions {
  std::string label;       // named in overlap errors
  bool tracedByBus = true; // false: the device records its own trace
};

// Memory-mapped accesses made through the MMIO library calls. Addresses in
// RAM reach RAM (as on hardware); claimed windows reach their device;
// anything else reads all ones and ignores writes. Each access costs
// AccessCost::mmioNs of virtual time.
class MmioBus {
public:
  MmioBus(Trace &trace, Clock &clock, PhysicalMemory *ram = nullptr) : trace_(trace), clock_(clock), ram_(ram) {}

  // Throws std::invalid_argument when the window is empty, wraps, overlaps
  // another window or RAM.
  void claim(uint64_t base, uint64_t size, MmioDevice &device, MmioClaimOptions options = {});
  void release(const MmioDevice &device);

  // Widths other than 1/2/4/8, or an access that runs past the end of its
  // window, throw RunFault.
  uint64_t read(uint64_t address, int width);
  void write(uint64_t address, int width, uint64_t value);

  const MmioDevice *owner(uint64_t address) const;

private:
  struct Window {
    uint64_t end; // exclusive
    MmioDevice *device;
    MmioClaimOptions options;
  };
  // Returns the window holding the access, or null.
  const Window *route(uint64_t address, int width) const;

  Trace &trace_;
  Clock &clock_;
  PhysicalMemory *ram_;
  std::map<uint64_t, Window> windows_; // by base
};

} // namespace vp
