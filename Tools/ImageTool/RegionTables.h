// Tables that firmware images carry about their own regions, for tests and
// demos: the flash device map ("HFDM") and the SMBIOS record store ("$DMI").
// Written from the layouts alone, independently of the engine's readers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace imagetool {

using Guid = std::array<uint8_t, 16>;

struct FdmEntry {
  Guid type{};
  Guid id{};
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t attributes = 0;
};

struct FdmDescription {
  std::vector<FdmEntry> entries;
  bool newHeader = true;   // 28-byte self-checked header; false: the older 20-byte form
  uint8_t matchByte = 0;   // header byte 19
  uint32_t entrySize = 56; // the stride; longer entries are padded with zeros
};

/// A flash device map: the header with its checksum byte, then the entries.
std::vector<uint8_t> buildFdm(const FdmDescription &description);

struct DmiRecord {
  uint8_t type = 0;
  std::vector<uint8_t> data; // after the 5-byte record head
  bool valid = true;         // state byte 0xFF; otherwise 0x00
};

/// A DMI store: "$DMI", the records one after another, then the 0xFF end mark.
std::vector<uint8_t> buildDmiStore(const std::vector<DmiRecord> &records);

} // namespace imagetool
