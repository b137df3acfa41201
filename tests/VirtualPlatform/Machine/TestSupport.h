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
inline ProfileData smallProfile(std::string_view sections = {},
                                std::string_view machineKeys = {}) {
  std::string text = "[machine]\nram.top = 0x10000000\n";
  text += machineKeys;
  text += "\n";
  text += sections;
  return loadProfileText("test.profile", text);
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
    sum = static_cast<uint8_t>(sum +
                               *reinterpret_cast<const uint8_t *>(address + i));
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
