#pragma once

// Fixed facts about the virtual machine's address and port map, and the
// defaults used when a profile leaves a key out. Everything that needs one of
// these numbers reads it from here.

#include <cstdint>
#include <string_view>

namespace vp::layout {

inline constexpr uint64_t pageSize = 4096;

// The kernel refuses mappings below mmap_min_addr; 64 KiB is the common value.
inline constexpr uint64_t minRamBase = 0x10000;
// AddressSanitizer's shadow begins at 0x7FFF8000, so RAM has to end below it.
inline constexpr uint64_t maxRamTop = 0x7FFF0000;
inline constexpr uint64_t defaultRamBase = 0x10000;
inline constexpr uint64_t defaultRamTop = 0x60000000;

// Optional RAM above 4 GiB, so that an allocation that ignores a 4 GiB limit
// lands where a 32-bit register cannot carry it. It sits at its own numeric
// address too: above AddressSanitizer's shadow (which ends at 0x10007FFF8000)
// and below where the host's own mappings grow down from. The default base
// cut to 32 bits is 0x80000000, in the hole between RAM and the MMIO
// windows: an address that lost its high half points at no memory.
inline constexpr uint64_t fourGiB = 1ull << 32;
inline constexpr uint64_t defaultHighRamBase = 0x200080000000;
inline constexpr uint64_t maxHighRamTop = 0x300000000000;

// Legacy BIOS area, kept out of the page allocator's general pool.
inline constexpr uint64_t legacyAreaBase = 0xE0000;
inline constexpr uint64_t legacyAreaTop = 0x100000;

struct Range {
  uint64_t base = 0;
  uint64_t top = 0; // exclusive
  constexpr bool empty() const { return top <= base; }
};

// The part of the legacy area that RAM [ramBase, ramTop) covers.
constexpr Range legacyAreaIn(uint64_t ramBase, uint64_t ramTop) {
  Range range{ramBase > legacyAreaBase ? ramBase : legacyAreaBase, ramTop < legacyAreaTop ? ramTop : legacyAreaTop};
  return range.empty() ? Range{} : range;
}

// ECAM gives each bus 1 MiB. 64 buses keep the window at 0xF8000000 clear
// of the chipset MMIO at 0xFEC00000 and up.
inline constexpr uint64_t defaultEcamBase = 0xF8000000;
inline constexpr uint64_t ecamBytesPerBus = 1ull << 20;
inline constexpr unsigned defaultEcamBuses = 64;
inline constexpr unsigned maxEcamBuses = 256;

inline constexpr uint64_t defaultAcpiBase = 0x0FF00000;
inline constexpr uint64_t defaultAcpiSize = 0x10000;
inline constexpr uint64_t defaultLegacyRsdpAddress = 0xE0000;

inline constexpr uint64_t defaultTscHz = 1'800'000'000;
inline constexpr uint64_t defaultWatchdogSeconds = 600;

inline constexpr std::string_view defaultCpuVendor = "KvoGenuine!!";
inline constexpr uint32_t defaultCpuFamily = 0x1F;
inline constexpr uint32_t defaultCpuModel = 0x01;
inline constexpr uint32_t defaultCpuStepping = 0;

// I/O ports decoded by the built-in chipset models.
inline constexpr uint16_t cmosIndexPort = 0x70;
inline constexpr uint16_t cmosDataPort = 0x71;
inline constexpr uint16_t cmosExtIndexPort = 0x72;
inline constexpr uint16_t cmosExtDataPort = 0x73;
inline constexpr uint16_t postCodePort = 0x80;
inline constexpr uint16_t pciAddressPort = 0xCF8;
inline constexpr uint16_t resetControlPort = 0xCF9;
inline constexpr uint16_t pciDataPort = 0xCFC;

inline constexpr uint32_t defaultSmiCmdPort = 0xB2;
inline constexpr uint32_t defaultPm1aEvtBlk = 0x800;
inline constexpr uint32_t defaultPm1aCntBlk = 0x804;
inline constexpr uint32_t defaultPmTmrBlk = 0x808;
inline constexpr uint32_t defaultGpe0Blk = 0x820;

// UEFI memory type numbers used for regions this layer reserves itself.
inline constexpr uint32_t memoryTypeReserved = 0;
inline constexpr uint32_t memoryTypeAcpiReclaim = 9;
inline constexpr uint32_t memoryTypeAcpiNvs = 10;

} // namespace vp::layout
