# Writes OUTPUT, a C++ source holding each of PROFILES (a ;-list of
# *.profile paths) as a raw string literal, for detail::builtinProfiles().
set(delimiter "vpprofile")
set(entries "")
foreach(path IN LISTS PROFILES)
  get_filename_component(name "${path}" NAME_WE)
  file(READ "${path}" text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} contains the raw string delimiter")
  endif()
  string(APPEND entries "    {\"${name}\", R\"${delimiter}(${text})${delimiter}\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from the *.profile files by EmbedProfiles.cmake; do not edit.
#include \"VirtualPlatform/Profiles/BuiltinProfiles.h\"

namespace vp::detail {

namespace {
constexpr BuiltinProfile profiles[] = {
${entries}};
} // namespace

std::span<const BuiltinProfile> builtinProfiles() { return profiles; }

} // namespace vp::detail
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
