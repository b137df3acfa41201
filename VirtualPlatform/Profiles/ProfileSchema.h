#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "VirtualPlatform/Machine/PciAddress.h"

namespace vp {

// Any problem with a profile. what() reads "FILE:LINE: key 'KEY': PROBLEM"
// (no key part for section-level problems, no line for whole-file ones).
class ProfileError : public std::runtime_error {
public:
  ProfileError(std::string file, int line, std::string key, std::string problem);

  const std::string &file() const { return file_; }
  int line() const { return line_; }
  const std::string &key() const { return key_; }
  const std::string &problem() const { return problem_; }

private:
  std::string file_;
  int line_;
  std::string key_;
  std::string problem_;
};

enum class ValueType {
  Number, // decimal or 0x hex, optional K/M/G suffix (x1024^n)
  Bool,   // yes/no, true/false, on/off, 1/0
  String, // bare or "quoted" (\" and \\ escapes)
  Choice, // one word out of KeyRule::choices
  Bytes,  // hex bytes, "01 02 ff" or "0102ff"
  Bdf,    // PCI bus:device.function, "00:14.3"
  Words,  // words from KeyRule::choices, separated by spaces or commas
};

// One accepted key of a section.
struct KeyRule {
  std::string name; // the key, or the prefix of an indexed key
  ValueType type = ValueType::Number;
  // Number: value range. String/Bytes: length range.
  uint64_t min = 0;
  uint64_t max = std::numeric_limits<uint64_t>::max();
  std::vector<std::string> choices;
  bool mandatory = false;
  // Indexed keys are the prefix followed by a number: "reg.0xA0" for prefix
  // "reg.", or a bare "0x0E" for an empty prefix.
  bool indexed = false;
  uint64_t indexMax = std::numeric_limits<uint64_t>::max();

  static KeyRule number(std::string name, uint64_t min = 0, uint64_t max = std::numeric_limits<uint64_t>::max());
  static KeyRule flag(std::string name);
  static KeyRule string(std::string name, uint64_t minLength = 0, uint64_t maxLength = 4096);
  static KeyRule choice(std::string name, std::vector<std::string> choices);
  static KeyRule words(std::string name, std::vector<std::string> choices);
  static KeyRule bytes(std::string name, uint64_t maxLength = 1 << 20);
  static KeyRule bdf(std::string name);

  KeyRule required() const;
  KeyRule indexedUpTo(uint64_t maximum) const;
};

// Address spaces in which profile values claim ranges; overlaps are errors.
enum class ClaimSpace {
  Io,        // I/O ports
  RamRegion, // a region that must lie inside RAM
  Mmio,      // a window that must lie outside RAM
};

// A range claimed by every instance of a section that sets `baseKey`; the
// size comes from `sizeKey` if named, else is `size`.
struct ClaimRule {
  ClaimSpace space = ClaimSpace::Io;
  std::string baseKey;
  std::string sizeKey;
  uint64_t size = 0;
};

struct SectionRule {
  std::string name;
  bool repeatable = false;
  std::vector<KeyRule> keys;
  std::vector<ClaimRule> claims;

  // Finds the rule for a written key; `index` receives an indexed key's
  // number.
  const KeyRule *find(std::string_view key, uint64_t &index) const;
};

struct FixedClaim {
  ClaimSpace space;
  uint64_t base;
  uint64_t size;
  std::string label;
};

// The sections a profile may contain. Components built later declare their
// own sections here (keys, types, claimed ranges) without touching the
// parser.
class ProfileSchema {
public:
  // The sections this layer understands itself.
  static ProfileSchema core();

  // Throws std::invalid_argument if the section is already declared.
  void declare(SectionRule section);
  const SectionRule *find(std::string_view name) const;
  // Every declared section, in declaration order.
  const std::vector<SectionRule> &sections() const { return sections_; }
  // A range some component always occupies, checked against the profile's
  // claims (e.g. a port a model decodes whatever the profile says).
  void addFixedClaim(FixedClaim claim) { fixed_.push_back(std::move(claim)); }
  const std::vector<FixedClaim> &fixedClaims() const { return fixed_; }

private:
  std::vector<SectionRule> sections_;
  std::vector<FixedClaim> fixed_;
};

// The process-wide schema that the load functions use by default: the core
// sections plus whatever components declared at start-up.
ProfileSchema &globalProfileSchema();

struct ProfileValue {
  ValueType type = ValueType::Number;
  uint64_t number = 0;
  bool flag = false;
  std::string text; // String and Choice
  std::vector<uint8_t> bytes;
  PciAddress bdf;
  std::vector<std::string> words;
};

struct ProfileEntry {
  std::string key;      // as written
  std::string ruleName; // the KeyRule name (prefix for indexed keys)
  bool indexed = false;
  uint64_t index = 0;
  ProfileValue value;
  int line = 0;
};

// One [section] of a profile, as parsed and type-checked.
struct ProfileSection {
  std::string name;
  std::string file;
  int line = 0;
  std::vector<ProfileEntry> entries;

  const ProfileEntry *find(std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != nullptr; }
  uint64_t number(std::string_view key, uint64_t fallback = 0) const;
  bool flag(std::string_view key, bool fallback = false) const;
  std::string text(std::string_view key, std::string fallback = {}) const;
  std::vector<uint8_t> bytes(std::string_view key) const;
  std::optional<PciAddress> bdf(std::string_view key) const;
  std::vector<std::string> words(std::string_view key, std::vector<std::string> fallback = {}) const;
  // Entries of the indexed key with this prefix, in file order.
  std::vector<const ProfileEntry *> indexed(std::string_view prefix) const;

  // Line of the key if it is present, else of the section header.
  int lineOf(std::string_view key) const;
  // Throws ProfileError at lineOf(key).
  [[noreturn]] void fail(std::string_view key, std::string problem) const;
};

} // namespace vp
