// The platform firmware's PCI root bridge I/O and CPU I/O protocols, which
// reach the machine's PCI configuration space and I/O ports, and board strap
// registers: fixed 32-bit values at I/O ports that tell hardware variants
// apart. Profile section [platform.io]:
//
//   pci_root_bridge  install the PCI root bridge I/O protocol (default yes)
//   cpu_io           install the CPU I/O protocol (default yes)
//   strap.PORT       a read-only 32-bit value at PORT..PORT+3 (little-endian)
#pragma once

#include <cstdint>
#include <map>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/IoBus.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

class ProfileSchema;

class PlatformIo : public Device, public FirmwareDevice, public IoDevice {
public:
  struct Config {
    bool pciRootBridge = true;
    bool cpuIo = true;
    std::map<uint16_t, uint32_t> straps;
  };

  explicit PlatformIo(Config config) : Device("platform.io"), config_(std::move(config)) {}
  void attach(Machine &machine) override;
  void install(Firmware &firmware) override;
  uint32_t ioRead(uint16_t port, int width) override;
  void ioWrite(uint16_t, int, uint32_t) override {}

  /// Protocol calls the firmware side answered (reads through either protocol).
  unsigned protocolReads() const { return protocolReads_; }
  void countRead() { ++protocolReads_; }

private:
  Config config_;
  Machine *machine_ = nullptr;
  unsigned protocolReads_ = 0;
};

void registerPlatformIo(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp
