/*
 * Parses and builds UEFI configuration strings over UTF-16 text. field reads one label and its hex
 * digits. elements turns the text after the header into OFFSET/WIDTH(/VALUE) records that remember
 * where their digits sit, and the two converters copy bytes between those records and a block.
 * Both converters check the header, every element and the block bounds before producing output,
 * and they report a failure at the offending element's start.
 */
#include "VirtualPlatform/Services/Hii/ConfigString.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace vp::hii {

namespace {

int digit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

void appendHex(std::u16string &out, uint8_t byte) {
  static const char16_t digits[] = u"0123456789abcdef";
  // The high nibble comes first, in lower-case digits, so 0x3A becomes "3a".
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0xF]);
}

/// Reads "<label><hex digits>" at `at`; the digits end at '&' or the end.
struct Field {
  size_t start = 0, end = 0; // the digits
};

std::optional<Field> field(std::u16string_view text, size_t at, std::u16string_view label) {
  if (text.substr(at, label.size()) != label)
    return std::nullopt;
  size_t start = at + label.size(), end = start;
  while (end < text.size() && text[end] != u'&') {
    if (digit(text[end]) < 0)
      return std::nullopt;
    ++end;
  }
  // An empty digit run fails, so "&WIDTH=&VALUE=..." is rejected.
  if (end == start)
    return std::nullopt;
  return Field{start, end};
}

/// A number that must fit 64 bits.
std::optional<uint64_t> number(std::u16string_view text, Field f) {
  uint64_t value = 0;
  size_t at = f.start;
  // Leading zeros are skipped, so only significant digits count toward the 16-digit limit:
  // "000000000000000000ff" parses to 255.
  while (at < f.end && text[at] == u'0')
    ++at;
  if (f.end - at > 16)
    return std::nullopt;
  for (; at < f.end; ++at)
    value = value << 4 | static_cast<uint64_t>(digit(text[at]));
  return value;
}

struct Element {
  size_t start = 0; // the '&' before OFFSET
  uint64_t offset = 0, width = 0;
  Field offsetText, widthText, value;
  bool hasValue = false;
};

/// Parses the elements after the header; stops at the end or at the next "&GUID=".
ConfigResult elements(std::u16string_view text, size_t at, bool withValue, std::vector<Element> &out) {
  while (at < text.size()) {
    // A following "&GUID=" starts another header. Parsing stops there, and that position becomes
    // the progress.
    if (text.substr(at, 6) == u"&GUID=")
      break;
    Element e;
    e.start = at;
    auto off = field(text, at, u"&OFFSET=");
    if (!off)
      return {EFI_INVALID_PARAMETER, at, {}};
    auto wid = field(text, off->end, u"&WIDTH=");
    if (!wid)
      return {EFI_INVALID_PARAMETER, at, {}};
    auto offset = number(text, *off), width = number(text, *wid);
    // A zero width is rejected, as is any number that does not fit in 64 bits.
    if (!offset || !width || *width == 0)
      return {EFI_INVALID_PARAMETER, at, {}};
    e.offset = *offset;
    e.width = *width;
    e.offsetText = *off;
    e.widthText = *wid;
    at = wid->end;
    if (withValue) {
      // For example, width 2 allows a VALUE of 2 or 4 digits but not 3 or 6.
      auto value = field(text, at, u"&VALUE=");
      // The value lists whole bytes and no more of them than the width.
      if (!value || (value->end - value->start) % 2 != 0 || (value->end - value->start) / 2 > e.width)
        return {EFI_INVALID_PARAMETER, e.start, {}};
      e.value = *value;
      e.hasValue = true;
      at = value->end;
    }
    out.push_back(e);
  }
  return {EFI_SUCCESS, at, {}};
}

bool fits(const Element &e, size_t size) {
  // Subtracting instead of adding keeps offset + width from overflowing. With size 8, offset 6 and
  // width 2 pass, while offset 6 and width 3 fail.
  return e.offset <= size && e.width <= size - e.offset;
}

} // namespace

size_t headerLength(std::u16string_view text) {
  auto guid = field(text, 0, u"GUID=");
  // The GUID must be exactly 32 digits. NAME is optional and may be empty but must be whole groups
  // of four digits, one per UTF-16 unit. PATH must be non-empty and hold whole bytes.
  if (!guid || guid->end - guid->start != 32)
    return 0;
  size_t at = guid->end;
  if (text.substr(at, 6) == u"&NAME=") {
    at += 6;
    size_t start = at;
    while (at < text.size() && text[at] != u'&') {
      if (digit(text[at]) < 0)
        return 0;
      ++at;
    }
    if ((at - start) % 4 != 0)
      return 0;
  }
  auto path = field(text, at, u"&PATH=");
  if (!path || (path->end - path->start) % 2 != 0)
    return 0;
  // Returns the index just past PATH's digits, so element parsing starts at the '&' that follows.
  return path->end;
}

std::u16string makeHeader(const EFI_GUID &guid, std::u16string_view name, std::span<const uint8_t> devicePath) {
  std::u16string out = u"GUID=";
  // GUID bytes are written in memory order, not in the dashed text form.
  const auto *bytes = reinterpret_cast<const uint8_t *>(&guid);
  for (size_t i = 0; i < sizeof guid; ++i)
    appendHex(out, bytes[i]);
  // NAME is always emitted, even when empty, and headerLength accepts the empty form.
  out += u"&NAME=";
  for (char16_t c : name) {
    appendHex(out, static_cast<uint8_t>(c >> 8));
    appendHex(out, static_cast<uint8_t>(c & 0xFF));
  }
  out += u"&PATH=";
  for (uint8_t b : devicePath)
    appendHex(out, b);
  return out;
}

ConfigResult blockToConfig(std::u16string_view request, std::span<const uint8_t> block) {
  size_t header = headerLength(request);
  if (header == 0)
    return {EFI_INVALID_PARAMETER, 0, {}};
  std::vector<Element> list;
  auto parsed = elements(request, header, false, list);
  if (parsed.status != EFI_SUCCESS)
    return parsed;
  // The header and the offset and width digits are copied verbatim from the request, leading zeros
  // included.
  std::u16string out(request.substr(0, header));
  for (const auto &e : list) {
    if (!fits(e, block.size()))
      return {EFI_DEVICE_ERROR, e.start, {}};
    out += u"&OFFSET=";
    out += request.substr(e.offsetText.start, e.offsetText.end - e.offsetText.start);
    out += u"&WIDTH=";
    out += request.substr(e.widthText.start, e.widthText.end - e.widthText.start);
    out += u"&VALUE=";
    // Bytes go out last first: block {0x34, 0x12} at offset 0 with width 2 gives VALUE=1234.
    for (uint64_t i = e.width; i > 0; --i)
      appendHex(out, block[e.offset + i - 1]);
  }
  return {EFI_SUCCESS, parsed.progress, out};
}

ConfigResult configToBlock(std::u16string_view response, std::span<uint8_t> block, size_t *needed) {
  size_t header = headerLength(response);
  if (header == 0)
    return {EFI_INVALID_PARAMETER, 0, {}};
  std::vector<Element> list;
  auto parsed = elements(response, header, true, list);
  if (parsed.status != EFI_SUCCESS)
    return parsed;
  size_t highest = 0;
  for (const auto &e : list) {
    // Capping both values at half of SIZE_MAX keeps their sum from overflowing.
    if (e.offset > SIZE_MAX / 2 || e.width > SIZE_MAX / 2)
      return {EFI_INVALID_PARAMETER, e.start, {}};
    highest = std::max<size_t>(highest, e.offset + e.width);
  }
  // needed is stored before the bounds check, so a caller whose block is too small still learns
  // the size. For example, elements 0/4 and 8/2 give 10.
  if (needed != nullptr)
    *needed = highest;
  // Every element is bounds-checked before any byte is written, so EFI_DEVICE_ERROR leaves the
  // block untouched.
  for (const auto &e : list)
    if (!fits(e, block.size()))
      return {EFI_DEVICE_ERROR, e.start, {}};
  for (const auto &e : list) {
    size_t digits = e.value.end - e.value.start;
    // Bytes last first; missing high bytes are zero.
    for (uint64_t i = 0; i < e.width; ++i) {
      uint8_t byte = 0;
      if (2 * i < digits) {
        // With width 2, VALUE=1234 writes block[0]=0x34 and block[1]=0x12, while VALUE=34 writes
        // 0x34 and then 0.
        size_t at = e.value.end - 2 * (i + 1);
        byte = static_cast<uint8_t>(digit(response[at]) << 4 | digit(response[at + 1]));
      }
      block[e.offset + i] = byte;
    }
  }
  return {EFI_SUCCESS, parsed.progress, {}};
}

} // namespace vp::hii
