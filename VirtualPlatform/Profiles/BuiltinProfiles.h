#pragma once

// Internal: profiles compiled into the binary (generated at build time from
// the *.profile files beside this header).

#include <span>
#include <string_view>

namespace vp::detail {

struct BuiltinProfile {
  std::string_view name; // file name without ".profile"
  std::string_view text;
};

std::span<const BuiltinProfile> builtinProfiles();

} // namespace vp::detail
