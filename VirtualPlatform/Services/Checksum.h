// CRC-32 as UEFI uses it (table headers, CalculateCrc32).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vp {

inline uint32_t crc32(const uint8_t *data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

} // namespace vp
