#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace vp::test {

// 256 MiB of RAM keeps the machines small; the rest of the text is appended
// after the [machine] section.
inline ProfileData smallProfile(std::string_view sections = {}, std::string_view machineKeys = {}) {
  std::string text = "[machine]\nram.top = 0x10000000\n";
  text += machineKeys;
  text += "\n";
  text += sections;
  return loadProfileText("test.profile", text);
}

// The built-in default profile without the sections of device models this
// binary doesn't register (they are blanked, so line numbers stay true).
inline std::string coreOfDefaultProfileText() {
  std::string kept;
  bool skipping = false;
  std::string_view text = *builtinProfileText("default");
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with('[')) {
      const auto name = line.substr(1, line.find(']') - 1);
      skipping = globalProfileSchema().find(name) == nullptr;
    }
    if (!skipping)
      kept += line;
    kept += '\n';
  }
  return kept;
}

inline ProfileData defaultProfile() {
  return loadProfileText("default.profile", coreOfDefaultProfileText());
}

// Reads guest memory through plain host pointers, independent of the
// machine's own accessors.
inline uint64_t peek(uint64_t address, int width) {
  uint64_t value = 0;
  std::memcpy(&value, reinterpret_cast<const void *>(address), width);
  return value;
}

inline uint8_t byteSum(uint64_t address, uint64_t length) {
  uint8_t sum = 0;
  for (uint64_t i = 0; i < length; ++i)
    sum = static_cast<uint8_t>(sum + *reinterpret_cast<const uint8_t *>(address + i));
  return sum;
}

inline std::string chars(uint64_t address, size_t length) {
  return {reinterpret_cast<const char *>(address), length};
}

// Runs `body` and returns the RunFault diagnostic it threw ("" if none).
template <class Body> std::string runFaultOf(Body body) {
  try {
    body();
  } catch (const RunFault &fault) {
    return fault.diagnostic;
  }
  return {};
}

} // namespace vp::test
