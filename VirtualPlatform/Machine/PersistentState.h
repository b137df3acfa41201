#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vp {

// What survives a reset: the boot loop owns one PersistentState and hands it
// to each Machine it builds, one boot after another. RAM and device
// registers start fresh every boot; these don't.
struct PersistentState {
  std::array<uint8_t, 128> cmos{};
  std::array<uint8_t, 256> cmosExtended{};
  // False until the first Machine has loaded the profile's initial CMOS.
  bool cmosInitialized = false;
  // Free for device models, keyed by a name they choose (flash contents...).
  std::map<std::string, std::vector<uint8_t>> blobs;
  // Machines built on this state so far, including the current one.
  uint64_t boots = 0;
};

} // namespace vp
