/*
 * Converts text between UTF-8 and UTF-16 without validating it. Surrogate pairs are joined into
 * one code point, while unpaired surrogates and malformed UTF-8 still produce some output rather
 * than an error. readCString16 copies a firmware string up to a NUL or a unit limit. foldCase and
 * equalsNoCase compare text with only ASCII letters folded.
 */
#include "VirtualPlatform/Services/Text.h"

namespace vp {

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, which is then written as four bytes. A surrogate without its
    // partner falls through to the three-byte branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    uint32_t c = byte;
    size_t extra = 0;
    // The lead byte alone sets how many continuation bytes follow. A stray continuation byte
    // (0x80..0xBF) takes no branch and is emitted as its own value.
    if (byte >= 0xF0) {
      c = byte & 0x07;
      extra = 3;
    } else if (byte >= 0xE0) {
      c = byte & 0x0F;
      extra = 2;
    } else if (byte >= 0xC0) {
      c = byte & 0x1F;
      extra = 1;
    }
    ++i;
    // Continuation bytes are masked, not checked, and a sequence cut off by the end of the text
    // keeps only the bits it read.
    for (size_t k = 0; k < extra && i < text.size(); ++k, ++i) {
      c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    // A code point above the basic plane is split back into a pair: 0x1F600 - 0x10000 = 0xF600, so
    // 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u16string readCString16(const char16_t *text, size_t limit) {
  std::u16string out;
  if (text == nullptr) {
    return out;
  }
  // Reaching `limit` without a NUL returns the truncated text with no error.
  for (size_t i = 0; i < limit && text[i] != 0; ++i) {
    out.push_back(text[i]);
  }
  return out;
}

char16_t foldCase(char16_t c) {
  // Only ASCII a..z are folded, so other letters compare exactly.
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldCase(a[i]) != foldCase(b[i])) {
      return false;
    }
  }
  return true;
}

} // namespace vp
