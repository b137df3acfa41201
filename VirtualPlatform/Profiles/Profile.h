#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VirtualPlatform/Machine/PciAddress.h"
#include "VirtualPlatform/Machine/PlatformLayout.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"

namespace vp {

// [machine]
struct MachineConfig {
  uint64_t ramBase = layout::defaultRamBase;
  uint64_t ramTop = layout::defaultRamTop;
  uint64_t highRamBase = layout::defaultHighRamBase;
  uint64_t highRamSize = 0; // none
  uint64_t tscHz = layout::defaultTscHz;
  uint64_t watchdogSeconds = layout::defaultWatchdogSeconds;
  uint64_t ecamBase = layout::defaultEcamBase;
  unsigned ecamBuses = layout::defaultEcamBuses;
  std::string cpuVendor{layout::defaultCpuVendor};
  uint32_t cpuFamily = layout::defaultCpuFamily;
  uint32_t cpuModel = layout::defaultCpuModel;
  uint32_t cpuStepping = layout::defaultCpuStepping;
};

// [cpuid], one per leaf (and subleaf)
struct CpuidConfig {
  uint32_t leaf = 0;
  std::optional<uint32_t> subleaf; // absent: any subleaf
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// [msr]
struct MsrConfig {
  uint32_t address = 0;
  uint64_t value = 0;
};

// [acpi]
struct AcpiConfig {
  uint64_t regionBase = layout::defaultAcpiBase;
  uint64_t regionSize = layout::defaultAcpiSize;
  bool rsdp1 = true;         // ACPI 1.0 RSDP (revision 0, 20 bytes)
  bool rsdp2 = true;         // ACPI 2.0+ RSDP (revision 2, 36 bytes)
  bool rsdp2Xsdt = true;     // false: the 2.0 RSDP carries XSDT address 0
  unsigned fadtPosition = 0; // index of the FADT in RSDT/XSDT
  bool fadtXDsdt = true;     // false: X_DSDT is 0
  uint32_t smiCmd = layout::defaultSmiCmdPort;
  uint8_t acpiEnable = 0xA0;
  uint8_t acpiDisable = 0xA1;
  uint32_t pm1aEvtBlk = layout::defaultPm1aEvtBlk;
  uint32_t pm1aCntBlk = layout::defaultPm1aCntBlk;
  uint32_t pmTmrBlk = layout::defaultPmTmrBlk;
  uint32_t gpe0Blk = layout::defaultGpe0Blk;
  bool legacyRsdp = false; // also copy the RSDP into 0xE0000..0xFFFFF
  uint64_t legacyRsdpAddress = layout::defaultLegacyRsdpAddress;
  std::string oemId = "KVOPLT";
  std::string oemTableId = "KVOVPLAT";
  int line = 0; // of region.size (or [acpi]), for errors found while building
};

// A fixed-width value placed at a byte offset of an extra ACPI table.
struct AcpiFieldConfig {
  uint32_t offset = 0;
  int width = 4;
  uint64_t value = 0;
};

// [acpi.table]: a table added to RSDT/XSDT. Its length is the largest of
// 36 + body, the `length` key and the end of the last field.
struct AcpiTableConfig {
  std::string signature;
  uint8_t revision = 1;
  std::vector<uint8_t> body; // bytes after the 36-byte header
  uint32_t length = 0;
  std::vector<AcpiFieldConfig> fields;
};

// [cmos]: initial bytes, used only on the first boot of a PersistentState.
struct CmosConfig {
  std::map<uint8_t, uint8_t> standard;
  std::map<uint8_t, uint8_t> extended;
};

// [pci.function]
struct PciFunctionConfig {
  PciAddress address;
  uint16_t vendor = 0xFFFF;
  uint16_t device = 0xFFFF;
  uint32_t classCode = 0;
  uint8_t revision = 0;
  uint8_t headerType = 0;
  std::map<uint16_t, uint32_t> registers;  // dword offset -> value
  std::map<uint16_t, uint32_t> writeMasks; // dword offset -> writable bits
};

// [memory.reserved]
struct ReservedRegionConfig {
  uint64_t base = 0;
  uint64_t size = 0;
  uint32_t memoryType = layout::memoryTypeReserved;
  std::string name;
};

// [trace]
struct TraceConfig {
  bool enabled = true;
  // Any of: io mmio pci msr smi note.
  std::vector<std::string> kinds{"io", "mmio", "pci", "msr", "smi", "note"};
  uint64_t limit = uint64_t{1} << 20;
};

// A parsed, checked machine profile. Core sections are decoded into the
// typed members; every section (core or declared by a component) is also
// kept as parsed in `sections`, in file order, for components to read.
struct ProfileData {
  std::string name;
  MachineConfig machine;
  std::vector<CpuidConfig> cpuid;
  std::vector<MsrConfig> msrs;
  AcpiConfig acpi;
  std::vector<AcpiTableConfig> acpiTables;
  CmosConfig cmos;
  std::vector<PciFunctionConfig> pciFunctions;
  std::vector<ReservedRegionConfig> reserved;
  TraceConfig trace;
  std::vector<ProfileSection> sections;

  const ProfileSection *section(std::string_view name) const;
  std::vector<const ProfileSection *> sectionsNamed(std::string_view name) const;
};

// `name` appears in error messages. All of these throw ProfileError.
ProfileData loadProfileText(std::string_view name, std::string_view text,
                            const ProfileSchema &schema = globalProfileSchema());
ProfileData loadProfileFile(const std::string &path, const ProfileSchema &schema = globalProfileSchema());
// Profiles compiled into the binary ("default").
ProfileData loadBuiltinProfile(std::string_view name, const ProfileSchema &schema = globalProfileSchema());
// A built-in name, else a file path.
ProfileData loadProfile(std::string_view nameOrPath, const ProfileSchema &schema = globalProfileSchema());

std::optional<std::string_view> builtinProfileText(std::string_view name);
std::vector<std::string> builtinProfileNames();

} // namespace vp
