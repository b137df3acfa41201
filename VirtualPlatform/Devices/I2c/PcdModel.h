// Dynamic platform configuration values and the PCD protocol that serves
// them. Each [pcd] section is one value; the first one installs the protocol,
// which answers from all of them.
#pragma once

#include <cstdint>
#include <string>

#include <Protocol/PiPcd.h>
#include <Uefi.h>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

class Machine;
class Firmware;

/// A device that serves dynamic PCD tokens of its own (a [pcd] section of the same token wins).
class PcdSource {
public:
  virtual ~PcdSource() = default;
  /// The token's value and its size in bytes, or nullptr when the device does not serve it.
  virtual uint64_t *pcdToken(const EFI_GUID &space, uint64_t token, unsigned &size) = 0;
};

/// Installs the PCD protocol unless the firmware already has it.
void installPcdProtocol(Firmware &firmware);

struct PcdConfig {
  EFI_GUID tokenSpace{};
  uint64_t token = 0;
  unsigned size = 1; // bytes: 1, 2, 4 or 8
  uint64_t value = 0;
};

class PcdEntry : public Device, public FirmwareDevice {
public:
  PcdEntry(std::string name, PcdConfig config) : Device(std::move(name)), config_(config) {}
  void attach(Machine &machine) override { machine_ = &machine; }
  void reset() override { value_ = config_.value; }
  void install(Firmware &firmware) override;

  const PcdConfig &config() const { return config_; }
  uint64_t value() const { return value_; }
  void set(uint64_t value) { value_ = value; }
  unsigned reads() const { return reads_; }
  void countRead() { ++reads_; }

private:
  PcdConfig config_;
  Machine *machine_ = nullptr;
  uint64_t value_ = 0;
  unsigned reads_ = 0;
};

} // namespace vp
