/*
 * Lays out two region tables as byte vectors, with every multi-byte field little-endian. buildFdm
 * fills a zeroed buffer with the "HFDM" header, sets its checksum byte after the other header
 * bytes, then writes each entry at the chosen stride. buildDmiStore appends records after "$DMI"
 * and ends with 0xFF.
 */
#include "RegionTables.h"

#include <stdexcept>

namespace imagetool {
namespace {

constexpr size_t fdmChecksumByte = 16; // a byte the readers skip

void putLe(std::vector<uint8_t> &out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<uint8_t> buildFdm(const FdmDescription &description) {
  // Two 16-byte GUIDs and three 8-byte fields need 56 bytes; a larger stride leaves the rest of
  // each entry zero.
  if (description.entrySize < 56)
    throw std::invalid_argument("an FDM entry holds at least its GUIDs, region and attributes");
  const uint32_t headerLength = description.newHeader ? 28 : 20;
  const uint32_t size = headerLength + description.entrySize * static_cast<uint32_t>(description.entries.size());
  std::vector<uint8_t> out(size, 0);
  out[0] = 'H';
  out[1] = 'F';
  out[2] = 'D';
  out[3] = 'M';
  putLe(out, 4, size, 4);
  putLe(out, 8, headerLength, 4);
  putLe(out, 12, description.entrySize, 4);
  out[19] = description.matchByte;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < headerLength; ++i)
    sum = static_cast<uint8_t>(sum + out[i]);
  // Byte 16 is still zero while summing, so this value brings the header's byte sum to 0 mod 256:
  // a sum of 0x37 gives 0xC9, and a sum of 0 gives 0x100, stored as 0.
  out[fdmChecksumByte] = static_cast<uint8_t>(0x100 - sum);
  size_t at = headerLength;
  for (const auto &entry : description.entries) {
    std::copy(entry.type.begin(), entry.type.end(), out.begin() + at);
    std::copy(entry.id.begin(), entry.id.end(), out.begin() + at + 16);
    putLe(out, at + 32, entry.offset, 8);
    putLe(out, at + 40, entry.size, 8);
    putLe(out, at + 48, entry.attributes, 8);
    at += description.entrySize;
  }
  return out;
}

std::vector<uint8_t> buildDmiStore(const std::vector<DmiRecord> &records) {
  std::vector<uint8_t> out = {'$', 'D', 'M', 'I'};
  for (const auto &record : records) {
    // Length counts the 5-byte head plus the data and is stored low byte first: 10 data bytes give
    // 15, stored as 0F 00.
    size_t length = 5 + record.data.size();
    if (length > 0xFFFF)
      throw std::invalid_argument("a DMI record is at most 65535 bytes long");
    out.push_back(record.type);
    out.push_back(0);
    out.push_back(record.valid ? 0xFF : 0x00);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.insert(out.end(), record.data.begin(), record.data.end());
  }
  out.push_back(0xFF);
  return out;
}

} // namespace imagetool
