// The platform side of the S3 boot script: the S3 save-state protocol that
// drivers hand their resume writes to, the record it keeps of them, and the
// replay of that record on a modelled S3 resume.
//
// Profile section [s3] (at most one):
//   save_state = yes   the platform supports S3 and installs the protocol
//                      {E857CAF6-C046-45DC-BE3F-EE0765FBA887} at every boot;
//                      no: it offers none (a platform without S3)
//
// The protocol's Write takes the I/O (0x00), memory (0x02) and PCI
// configuration (0x04) write opcodes, each followed by the width code (a
// UINTN; 0..3 for 1, 2, 4 or 8 bytes), the UINT64 address, the UINTN count
// and the values' address. PCI addresses: bus 31:24, device 23:16, function
// 15:8, register 7:0 or, from 0x100 up, 63:32. Other opcodes, and Insert,
// Label and Compare, are refused as unsupported; bad operands as invalid.
// The record lives as long as the boot: it survives an S3 resume, not a
// reset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

class DeviceRegistry;
class Firmware;
class Machine;
class ProfileSchema;

enum class BootScriptOp : uint16_t { IoWrite = 0x00, MemWrite = 0x02, PciConfigWrite = 0x04 };

struct BootScriptEntry {
  BootScriptOp op = BootScriptOp::IoWrite;
  uint32_t width = 0; // bytes per unit: 1, 2, 4 or 8
  uint64_t address = 0;
  std::vector<uint64_t> values;

  // PCI configuration entries: where the first unit goes.
  uint8_t pciBus() const { return static_cast<uint8_t>(address >> 24); }
  uint8_t pciDevice() const { return static_cast<uint8_t>(address >> 16); }
  uint8_t pciFunction() const { return static_cast<uint8_t>(address >> 8); }
  uint16_t pciRegister() const;
  std::string describe() const;
};

/// The save-state service of a platform with S3: installs the protocol and keeps what it was given.
class S3SaveState : public Device, public FirmwareDevice {
public:
  static constexpr const char *section = "s3";

  explicit S3SaveState(bool offered) : Device(section), offered_(offered) {}
  void attach(Machine &) override {}
  // Devices losing power at S3 leave the record alone: it is what the resume replays.
  void reset() override {}
  void install(Firmware &firmware) override;

  bool offered() const { return offered_; }
  const std::vector<BootScriptEntry> &entries() const { return entries_; }
  void append(BootScriptEntry entry) { entries_.push_back(std::move(entry)); }

private:
  bool offered_;
  std::vector<BootScriptEntry> entries_;
};

void registerS3SaveState(ProfileSchema &schema, DeviceRegistry &registry);

/// What drivers saved through the protocol in this boot, in order; empty without the service.
std::vector<BootScriptEntry> savedBootScript(Firmware &firmware);

/// Performs the entries through the machine's buses, in order (traced like any access).
void replayBootScript(Machine &machine, const std::vector<BootScriptEntry> &entries);

/// An S3 suspend and resume: devices lose power, the platform restores its bridges' bus numbers and replays the
/// saved boot script. RAM, the firmware tables and the drivers stay. Returns the entries replayed.
std::vector<BootScriptEntry> simulateS3Resume(Firmware &firmware);

} // namespace vp
