/*
 * Provides the schema types that profile parsing checks against and that components read from. It
 * covers formatted ProfileError messages, KeyRule builders that chain with required and
 * indexedUpTo, and SectionRule key lookup with indexed keys. It also covers the ProfileSchema
 * registry and typed getters on a parsed ProfileSection. globalProfileSchema starts from the core
 * rules, and components can declare more sections into it. The getters return a fallback for
 * absent keys, and fail reports the key's own line.
 */
#include "VirtualPlatform/Profiles/ProfileSchema.h"

#include <algorithm>

#include "VirtualPlatform/Profiles/ProfileText.h"

namespace vp {

namespace {

std::string message(const std::string &file, int line, const std::string &key, const std::string &problem) {
  std::string text = file;
  if (line > 0) {
    text += ':';
    text += std::to_string(line);
  }
  text += ": ";
  if (!key.empty())
    text += "key '" + key + "': ";
  return text + problem;
}

} // namespace

// The parts are kept separately so callers can use them without parsing the message.
ProfileError::ProfileError(std::string file, int line, std::string key, std::string problem)
    : std::runtime_error(message(file, line, key, problem)), file_(std::move(file)), line_(line), key_(std::move(key)),
      problem_(std::move(problem)) {}

KeyRule KeyRule::number(std::string name, uint64_t min, uint64_t max) {
  KeyRule rule;
  rule.name = std::move(name);
  rule.type = ValueType::Number;
  rule.min = min;
  rule.max = max;
  return rule;
}

KeyRule KeyRule::flag(std::string name) {
  KeyRule rule;
  rule.name = std::move(name);
  rule.type = ValueType::Bool;
  return rule;
}

// Reuses number so that the length limits land in min and max.
KeyRule KeyRule::string(std::string name, uint64_t minLength, uint64_t maxLength) {
  KeyRule rule = number(std::move(name), minLength, maxLength);
  rule.type = ValueType::String;
  return rule;
}

KeyRule KeyRule::choice(std::string name, std::vector<std::string> choices) {
  KeyRule rule;
  rule.name = std::move(name);
  rule.type = ValueType::Choice;
  rule.choices = std::move(choices);
  return rule;
}

KeyRule KeyRule::words(std::string name, std::vector<std::string> choices) {
  KeyRule rule = choice(std::move(name), std::move(choices));
  rule.type = ValueType::Words;
  return rule;
}

KeyRule KeyRule::bytes(std::string name, uint64_t maxLength) {
  KeyRule rule = number(std::move(name), 0, maxLength);
  rule.type = ValueType::Bytes;
  return rule;
}

KeyRule KeyRule::bdf(std::string name) {
  KeyRule rule;
  rule.name = std::move(name);
  rule.type = ValueType::Bdf;
  return rule;
}

// Builders return copies, so calls chain, as in KeyRule::number(...).required().indexedUpTo(n).
KeyRule KeyRule::required() const {
  KeyRule rule = *this;
  rule.mandatory = true;
  return rule;
}

KeyRule KeyRule::indexedUpTo(uint64_t maximum) const {
  KeyRule rule = *this;
  rule.indexed = true;
  rule.indexMax = maximum;
  return rule;
}

// Exact plain keys win first. Otherwise the longest indexed rule name that prefixes the key, with
// a valid number after it, wins. With indexed rules "a" and "a1", key "a12" picks "a1" with index
// 2, in either order.
const KeyRule *SectionRule::find(std::string_view key, uint64_t &index) const {
  for (const auto &rule : keys)
    if (!rule.indexed && rule.name == key)
      return &rule;
  const KeyRule *best = nullptr;
  for (const auto &rule : keys) {
    if (!rule.indexed || !key.starts_with(rule.name) || (best != nullptr && best->name.size() >= rule.name.size()))
      continue;
    uint64_t number = 0;
    // No suffix is allowed, but hex is: "r0x1F" gives index 31.
    if (parseUnsigned(key.substr(rule.name.size()), number, false)) {
      best = &rule;
      index = number;
    }
  }
  return best;
}

void ProfileSchema::declare(SectionRule section) {
  // A duplicate declaration is a programming error, so it throws invalid_argument rather than
  // ProfileError.
  if (find(section.name) != nullptr)
    throw std::invalid_argument("profile section [" + section.name + "] declared twice");
  sections_.push_back(std::move(section));
}

const SectionRule *ProfileSchema::find(std::string_view name) const {
  auto it = std::find_if(sections_.begin(), sections_.end(), [&](const auto &s) { return s.name == name; });
  return it == sections_.end() ? nullptr : &*it;
}

ProfileSchema &globalProfileSchema() {
  // Built from core() on the first call. It is returned by non-const reference so that sections
  // can be declared into it.
  static ProfileSchema schema = ProfileSchema::core();
  return schema;
}

// Matches the key as written, so an indexed entry is found only by its exact spelling.
const ProfileEntry *ProfileSection::find(std::string_view key) const {
  for (const auto &entry : entries)
    if (entry.key == key)
      return &entry;
  return nullptr;
}

uint64_t ProfileSection::number(std::string_view key, uint64_t fallback) const {
  const ProfileEntry *entry = find(key);
  // There is no type check; the caller must ask for the type the rule declared.
  return entry ? entry->value.number : fallback;
}

bool ProfileSection::flag(std::string_view key, bool fallback) const {
  const ProfileEntry *entry = find(key);
  return entry ? entry->value.flag : fallback;
}

std::string ProfileSection::text(std::string_view key, std::string fallback) const {
  const ProfileEntry *entry = find(key);
  return entry ? entry->value.text : fallback;
}

std::vector<uint8_t> ProfileSection::bytes(std::string_view key) const {
  const ProfileEntry *entry = find(key);
  return entry ? entry->value.bytes : std::vector<uint8_t>{};
}

std::optional<PciAddress> ProfileSection::bdf(std::string_view key) const {
  const ProfileEntry *entry = find(key);
  return entry ? std::optional(entry->value.bdf) : std::nullopt;
}

std::vector<std::string> ProfileSection::words(std::string_view key, std::vector<std::string> fallback) const {
  const ProfileEntry *entry = find(key);
  return entry ? entry->value.words : fallback;
}

// prefix is compared with the rule name, so every spelling of an index is listed, in file order.
std::vector<const ProfileEntry *> ProfileSection::indexed(std::string_view prefix) const {
  std::vector<const ProfileEntry *> list;
  for (const auto &entry : entries)
    if (entry.indexed && entry.ruleName == prefix)
      list.push_back(&entry);
  return list;
}

int ProfileSection::lineOf(std::string_view key) const {
  const ProfileEntry *entry = find(key);
  // An absent key falls back to the section header line.
  return entry ? entry->line : line;
}

void ProfileSection::fail(std::string_view key, std::string problem) const {
  throw ProfileError(file, lineOf(key), std::string(key), std::move(problem));
}

} // namespace vp
