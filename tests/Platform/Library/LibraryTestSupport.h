// Helpers shared by the library-instance tests: conversions between host
// strings and firmware strings.
#pragma once

#include <string>
#include <string_view>

#include <Base.h>

namespace platform::test {

// Widens 8-bit text to UTF-16 code units (bytes above 0x7F map to U+0080..U+00FF).
inline std::u16string wide(std::string_view text) {
  std::u16string out;
  for (char byte : text)
    out.push_back(static_cast<unsigned char>(byte));
  return out;
}

// Narrows UTF-16 text; every unit must be ASCII for the result to be meaningful.
inline std::string narrow(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text)
    out.push_back(static_cast<char>(unit));
  return out;
}

} // namespace platform::test
