/*
 * Converts EFI_GUID values to and from the 36-character dashed text form. Parsing reads hex digit
 * pairs into sixteen bytes and packs the first eight big-endian into the numeric fields, which
 * matches how guidText prints them.
 */
#include "VirtualPlatform/Services/Guid.h"

#include <cstdio>

namespace vp {

std::string guidText(const EFI_GUID &g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool parseGuid(std::string_view text, EFI_GUID &guid) {
  // Every dash sits at an even offset within its group, so skipping dashes keeps the digit pairs
  // aligned.
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
    return false;
  }
  uint8_t bytes[16];
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '-')
      continue;
    int hi = hexDigit(text[i]);
    int lo = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0 || n >= 16)
      return false;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    ++i;
  }
  if (n != 16)
    return false;
  // The text is read big-endian, so "01020304-..." gives Data1 0x01020304.
  guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(guid.Data4, bytes + 8, 8);
  return true;
}

} // namespace vp
