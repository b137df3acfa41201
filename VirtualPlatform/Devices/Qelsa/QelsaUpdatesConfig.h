// What the reference firmware does with the updates it executes itself: the
// PFAT packages of 41h/42h ([qelsa.pfat]) and the region images of 32h
// ([qelsa.update32h]).
#pragma once

#include <cstdint>
#include <optional>

namespace vp {
class ProfileSchema;
struct ProfileData;
} // namespace vp

namespace vp::qelsa {

struct PfatConfig {
  bool enable = false;            // off: 41h and 42h answer "not supported"
  uint32_t maxPackage = 0x110000; // the package size 41h reports room for
};

struct Update32hConfig {
  uint64_t durationNs = 3'000'000'000; // from the last chunk to 100 %
  std::optional<uint32_t> stuckType;   // a region whose percentage stays at 0
  uint32_t stuckFailAfter = 0;         // percentage queries of the stuck region answered before they fail; 0: never
  uint32_t meSize = 0;                 // largest image of each region; 0: no limit
  uint32_t ishSize = 0;
  uint32_t pdtSize = 0;
};

void declareUpdates(ProfileSchema &schema);
void readUpdates(const ProfileData &profile, PfatConfig &pfat, Update32hConfig &update);

} // namespace vp::qelsa
