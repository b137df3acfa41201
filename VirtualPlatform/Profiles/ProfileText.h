#pragma once

// Internal to the profile library: turning profile text into sections.

#include <cstdint>
#include <string_view>
#include <vector>

#include "VirtualPlatform/Profiles/Profile.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"

namespace vp::detail {

// Decimal or 0x hex; with `allowSuffix`, a trailing K/M/G multiplies by
// 1024^n. False on anything else, including overflow.
bool parseUnsigned(std::string_view text, uint64_t &value, bool allowSuffix);

// Splits the text into sections and type-checks every value against the
// schema. Throws ProfileError.
std::vector<ProfileSection> parseSections(const std::string &file, std::string_view text, const ProfileSchema &schema);

// Fills the typed members of `data` from data.sections and checks the
// machine as a whole (ranges inside RAM, overlaps, duplicates).
void decodeCore(ProfileData &data, const ProfileSchema &schema);

} // namespace vp::detail

namespace vp {
using detail::parseUnsigned;
}
