// The platform side of the S3 boot script: drivers append register writes
// to a table in ACPI NVS memory that they publish in the configuration table
// (GUID 6A4C2D1E-83F5-4B0A-9E27-5D31C8407B92); on an S3 resume the platform
// walks it and performs the writes in order.
//
// Table: a 32-byte header {u32 "KBS3", u32 version 1, u32 header length,
// u32 reserved, u64 used length, u64 capacity}, then entries {u16 opcode,
// u16 entry length, u32 width code, u64 address, u64 count, count units of
// 1 << width bytes, padded to 8}. Opcodes: 0 I/O write, 2 memory write,
// 4 PCI configuration write (address: bus 31:24, device 23:16, function
// 15:8, register 7:0 or, from 0x100 up, 63:32).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vp {

class Firmware;
class Machine;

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

struct BootScript {
  bool present = false; // a driver published a table in this boot
  std::vector<BootScriptEntry> entries;
  std::string error; // why the table could not be read; empty when it could
};

/// Reads the table the drivers published, checking every length against the table and RAM.
BootScript readBootScript(Firmware &firmware);

/// Performs the entries through the machine's buses, in order (traced like any access).
void replayBootScript(Machine &machine, const std::vector<BootScriptEntry> &entries);

/// An S3 suspend and resume: devices lose power, the platform restores its bridges' bus numbers and replays the
/// boot script. RAM, the firmware tables and the drivers stay. Returns the script that was replayed.
BootScript simulateS3Resume(Firmware &firmware);

} // namespace vp
