/*
 * Loads a machine profile from text, a file or a built-in table into ProfileData. Every loader
 * ends in loadProfileText, which parses the sections against a schema and then runs
 * detail::decodeCore on the result. loadProfile checks built-in names before trying a file path.
 * section and sectionsNamed look up parsed sections by name, in file order.
 */
#include "VirtualPlatform/Profiles/Profile.h"

#include <fstream>
#include <sstream>

#include "VirtualPlatform/Profiles/BuiltinProfiles.h"
#include "VirtualPlatform/Profiles/ProfileText.h"

namespace vp {

// Returns only the first match. Repeatable sections need sectionsNamed to see every copy.
const ProfileSection *ProfileData::section(std::string_view name) const {
  for (const auto &s : sections)
    if (s.name == name)
      return &s;
  return nullptr;
}

std::vector<const ProfileSection *> ProfileData::sectionsNamed(std::string_view name) const {
  std::vector<const ProfileSection *> list;
  for (const auto &s : sections)
    if (s.name == name)
      list.push_back(&s);
  return list;
}

ProfileData loadProfileText(std::string_view name, std::string_view text, const ProfileSchema &schema) {
  ProfileData data;
  data.name = std::string(name);
  // data.name doubles as the file name in every ProfileError. The sections must be in data before
  // decodeCore runs.
  data.sections = detail::parseSections(data.name, text, schema);
  detail::decodeCore(data, schema);
  return data;
}

ProfileData loadProfileFile(const std::string &path, const ProfileSchema &schema) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw ProfileError(path, 0, "", "cannot open profile");
  std::ostringstream text;
  text << file.rdbuf();
  return loadProfileText(path, text.str(), schema);
}

std::optional<std::string_view> builtinProfileText(std::string_view name) {
  for (const auto &profile : detail::builtinProfiles())
    if (profile.name == name)
      return profile.text;
  return std::nullopt;
}

std::vector<std::string> builtinProfileNames() {
  std::vector<std::string> names;
  for (const auto &profile : detail::builtinProfiles())
    names.emplace_back(profile.name);
  return names;
}

ProfileData loadBuiltinProfile(std::string_view name, const ProfileSchema &schema) {
  auto text = builtinProfileText(name);
  if (!text)
    throw ProfileError(std::string(name), 0, "", "no such built-in profile");
  // Errors for built-in text name it "<name>.profile", for example "default.profile".
  return loadProfileText(std::string(name) + ".profile", *text, schema);
}

ProfileData loadProfile(std::string_view nameOrPath, const ProfileSchema &schema) {
  // A built-in name wins over a file at the same path.
  if (builtinProfileText(nameOrPath))
    return loadBuiltinProfile(nameOrPath, schema);
  return loadProfileFile(std::string(nameOrPath), schema);
}

} // namespace vp
