#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "VirtualPlatform/Machine/IoBus.h"
#include "VirtualPlatform/Machine/MmioBus.h"
#include "VirtualPlatform/Machine/PciAddress.h"
#include "VirtualPlatform/Machine/PlatformLayout.h"

namespace vp {

class Trace;

// One PCI function's configuration space. Offsets are 0..0xFFF, widths
// 1/2/4, naturally aligned (the bus checks before calling).
struct PciFunction {
  virtual ~PciFunction() = default;
  virtual uint32_t cfgRead(uint16_t offset, int width) = 0;
  virtual void cfgWrite(uint16_t offset, int width, uint32_t value) = 0;
};

// 4 KiB of configuration bytes with a write mask per byte: a write changes
// only the bits set in the mask. By default the identification registers
// (vendor/device id, status, revision/class, header type, capability
// pointer, interrupt pin) are read-only and everything else is plain
// read/write storage; models adjust masks or override cfgWrite.
class PciConfigSpace : public PciFunction {
public:
  static constexpr size_t size = 4096;

  PciConfigSpace(uint16_t vendor, uint16_t device, uint32_t classCode, uint8_t revision = 0, uint8_t headerType = 0);

  uint32_t cfgRead(uint16_t offset, int width) override;
  void cfgWrite(uint16_t offset, int width, uint32_t value) override;

  // Set up register contents regardless of the write mask.
  void set8(uint16_t offset, uint8_t value) { set(offset, 1, value); }
  void set16(uint16_t offset, uint16_t value) { set(offset, 2, value); }
  void set32(uint16_t offset, uint32_t value) { set(offset, 4, value); }
  uint32_t get(uint16_t offset, int width) const;
  void setWriteMask(uint16_t offset, int width, uint32_t mask);

protected:
  void set(uint16_t offset, int width, uint32_t value);

  std::array<uint8_t, size> bytes_{};
  std::array<uint8_t, size> writable_{};
};

// PCI configuration mechanisms: the 0xCF8/0xCFC port pair and the ECAM
// window, both routed to functions by bus/device/function. A missing
// function reads all ones and ignores writes. Every configuration cycle is
// traced as a Pci record (see Trace).
class PciBus {
public:
  explicit PciBus(Trace &trace);
  PciBus(const PciBus &) = delete;
  PciBus &operator=(const PciBus &) = delete;

  // Claims 0xCF8 (dword), 0xCFC..0xCFF and the ECAM window of `buses`
  // MiB at ecamBase. Buses past the window are reachable through the ports.
  void attach(IoBus &io, MmioBus &mmio, uint64_t ecamBase = layout::defaultEcamBase,
              unsigned buses = layout::defaultEcamBuses);

  // Functions may come and go while the machine runs (a device falling off
  // the bus). Adding an address twice throws std::invalid_argument.
  void add(PciAddress address, PciFunction &function);
  void add(PciAddress address, std::unique_ptr<PciFunction> function);
  bool remove(PciAddress address);
  PciFunction *find(PciAddress address) const;

  // Direct configuration cycles, as the ports and ECAM perform them.
  uint32_t configRead(PciAddress address, uint16_t offset, int width);
  void configWrite(PciAddress address, uint16_t offset, int width, uint32_t value);

  uint64_t ecamBase() const { return ecamBase_; }
  uint32_t addressRegister() const { return cf8_; }

private:
  struct AddressPort : IoDevice {
    explicit AddressPort(PciBus &bus) : bus(bus) {}
    uint32_t ioRead(uint16_t port, int width) override;
    void ioWrite(uint16_t port, int width, uint32_t value) override;
    PciBus &bus;
  };
  struct DataPort : IoDevice {
    explicit DataPort(PciBus &bus) : bus(bus) {}
    uint32_t ioRead(uint16_t port, int width) override;
    void ioWrite(uint16_t port, int width, uint32_t value) override;
    PciBus &bus;
  };
  struct Ecam : MmioDevice {
    explicit Ecam(PciBus &bus) : bus(bus) {}
    uint64_t mmioRead(uint64_t address, int width) override;
    void mmioWrite(uint64_t address, int width, uint64_t value) override;
    PciBus &bus;
  };
  struct Slot {
    PciFunction *function;
    std::unique_ptr<PciFunction> owned;
  };

  Trace &trace_;
  uint32_t cf8_ = 0;
  uint64_t ecamBase_ = layout::defaultEcamBase;
  AddressPort addressPort_{*this};
  DataPort dataPort_{*this};
  Ecam ecam_{*this};
  std::map<PciAddress, Slot> functions_;
};

} // namespace vp
