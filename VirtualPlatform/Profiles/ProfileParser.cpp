/*
 * Turns profile text into ProfileSection records, checking each line against a ProfileSchema.
 * parseSections reads line by line: a header line picks the SectionRule, and each key = value line
 * resolves a KeyRule, which may be an indexed one. readValue then strips quotes or a trailing
 * comment, and convert types the value and checks its range. Mandatory keys are checked when a
 * section ends. Every problem is thrown as a ProfileError carrying the file, line and key.
 * parseUnsigned is also used by SectionRule::find to read key indexes.
 */
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <set>

#include "VirtualPlatform/Profiles/ProfileText.h"

namespace vp::detail {

namespace {

// The unsigned char cast keeps isspace defined for negative chars. The trim also removes a
// trailing '\r' from CRLF text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// For example, 255 gives "0xff". Twenty-four chars fit "0x", sixteen digits and the terminator.
std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

// Returns -1 for any non-hex char. parseUnsigned also rejects digits that are not below its base.
int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Where a value is read from one line: the file, line and key for errors.
struct Place {
  // This is a reference to the caller's file name, so a Place must not outlive it.
  const std::string &file;
  int line;
  std::string key;

  // Because fail never returns, callers need no code after it.
  [[noreturn]] void fail(std::string problem) const { throw ProfileError(file, line, key, std::move(problem)); }
};

// A value as written: quoted strings lose their quotes and escapes; bare
// values lose a trailing " # comment".
struct RawValue {
  std::string text;
  bool quoted = false;
};

RawValue readValue(std::string_view text, const Place &place) {
  text = trim(text);
  RawValue raw;
  if (!text.empty() && text.front() == '"') {
    raw.quoted = true;
    size_t i = 1;
    // A backslash escapes only '"' or '\\'. Any other backslash is kept, so "a\"b" gives a"b and
    // "a\nb" keeps the backslash.
    for (; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
        ++i;
      raw.text += text[i];
    }
    // The loop reached the end without finding a closing quote.
    if (i == text.size())
      place.fail("missing closing '\"'");
    auto rest = trim(text.substr(i + 1));
    // Only a comment may follow the closing quote.
    if (!rest.empty() && rest.front() != '#')
      place.fail("unexpected text after quoted value");
    return raw;
  }
  // A '#' starts a comment only at the start or after whitespace. So "ab#cd" stays whole, while
  // "ab # cd" becomes "ab".
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
      text = trim(text.substr(0, i));
      break;
    }
  raw.text = std::string(text);
  return raw;
}

// The match is exact and case-sensitive, so "Yes" is rejected.
bool parseBool(std::string_view text, bool &value) {
  static const std::pair<std::string_view, bool> words[] = {{"yes", true},    {"no", false}, {"true", true},
                                                            {"false", false}, {"on", true},  {"off", false},
                                                            {"1", true},      {"0", false}};
  for (const auto &[word, meaning] : words)
    if (text == word) {
      value = meaning;
      return true;
    }
  return false;
}

// Reads pairs of hex digits and appends them to bytes. Whitespace and commas may appear only
// between bytes. "de ad,be" gives {0xde, 0xad, 0xbe}, while "d e" fails, and an odd digit count
// fails at the final check.
bool parseBytes(std::string_view text, std::vector<uint8_t> &bytes) {
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      if (high >= 0)
        return false; // a byte split by a separator
      continue;
    }
    int digit = hexDigit(c);
    if (digit < 0)
      return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return high < 0;
}

// Runs of separators make no empty words, so "io,, mmio" gives two words.
std::vector<std::string> splitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      if (!word.empty())
        words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty())
    words.push_back(std::move(word));
  return words;
}

std::string joined(const std::vector<std::string> &choices) {
  std::string text;
  for (const auto &choice : choices)
    text += (text.empty() ? "" : ", ") + choice;
  return text;
}

ProfileValue convert(const KeyRule &rule, const RawValue &raw, const Place &place) {
  ProfileValue value;
  value.type = rule.type;
  // An empty value is an error unless it is a quoted string: "" passes here and then meets the
  // length check.
  if (raw.text.empty() && !(raw.quoted && rule.type == ValueType::String))
    place.fail("missing value");
  switch (rule.type) {
  case ValueType::Number:
    // Quoted numbers are rejected. A K, M or G suffix is allowed.
    if (raw.quoted || !parseUnsigned(raw.text, value.number, true))
      place.fail("bad number '" + raw.text + "'");
    if (value.number < rule.min || value.number > rule.max)
      place.fail("value " + hex(value.number) + " out of range " + hex(rule.min) + ".." + hex(rule.max));
    break;
  case ValueType::Bool:
    if (!parseBool(raw.text, value.flag))
      place.fail("bad yes/no value '" + raw.text + "'");
    break;
  case ValueType::String:
    value.text = raw.text;
    // For strings, rule.min and rule.max bound the length, not the value.
    if (value.text.size() < rule.min || value.text.size() > rule.max)
      place.fail("length " + std::to_string(value.text.size()) + " of '" + value.text + "' out of range " +
                 std::to_string(rule.min) + ".." + std::to_string(rule.max));
    break;
  case ValueType::Choice:
    if (std::find(rule.choices.begin(), rule.choices.end(), raw.text) == rule.choices.end())
      place.fail("'" + raw.text + "' is not one of " + joined(rule.choices));
    value.text = raw.text;
    break;
  case ValueType::Bytes:
    if (!parseBytes(raw.text, value.bytes))
      place.fail("bad hex bytes '" + raw.text + "'");
    // For bytes, only rule.max is used, as the largest byte count.
    if (value.bytes.size() > rule.max)
      place.fail(std::to_string(value.bytes.size()) + " bytes, at most " + std::to_string(rule.max) + " allowed");
    break;
  case ValueType::Bdf: {
    auto address = PciAddress::parse(raw.text);
    if (!address)
      place.fail("bad PCI address '" + raw.text + "' (want BB:DD.F)");
    value.bdf = *address;
    break;
  }
  case ValueType::Words:
    value.words = splitWords(raw.text);
    // Every word must be one of the choices. An empty list cannot occur, because empty text
    // already failed.
    for (const auto &word : value.words)
      if (std::find(rule.choices.begin(), rule.choices.end(), word) == rule.choices.end())
        place.fail("'" + word + "' is not one of " + joined(rule.choices));
    break;
  }
  return value;
}

// Throws at the section header line, naming the first mandatory key that is absent.
void checkRequired(const ProfileSection &section, const SectionRule &rule) {
  for (const auto &key : rule.keys)
    if (key.mandatory && !section.has(key.name))
      throw ProfileError(section.file, section.line, key.name, "missing from [" + section.name + "]");
}

} // namespace

// Strips an optional K/M/G suffix (powers of 1024), then an optional 0x prefix, then reads digits
// with overflow checks. For example, "0x10K" gives 16 * 1024 = 16384. On failure, value is left
// untouched.
bool parseUnsigned(std::string_view text, uint64_t &value, bool allowSuffix) {
  uint64_t multiplier = 1;
  if (allowSuffix && !text.empty()) {
    switch (text.back()) {
    case 'K':
    case 'k':
      multiplier = uint64_t{1} << 10;
      break;
    case 'M':
    case 'm':
      multiplier = uint64_t{1} << 20;
      break;
    case 'G':
    case 'g':
      multiplier = uint64_t{1} << 30;
      break;
    default:
      break;
    }
    if (multiplier != 1)
      text.remove_suffix(1);
  }
  unsigned base = 10;
  // A plain "0x" fails the size test and is read as decimal, so the 'x' then fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty())
    return false;
  uint64_t result = 0;
  for (char c : text) {
    int digit = hexDigit(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base)
      return false;
    // Checks for overflow before the multiply-add, so values that wrap are rejected instead of
    // truncated.
    if (result > (UINT64_MAX - static_cast<unsigned>(digit)) / base)
      return false;
    result = result * base + static_cast<unsigned>(digit);
  }
  // "16G" fits, but any digits above 2^34 - 1 with a G suffix fail here.
  if (result > UINT64_MAX / multiplier)
    return false;
  value = result * multiplier;
  return true;
}

std::vector<ProfileSection> parseSections(const std::string &file, std::string_view text, const ProfileSchema &schema) {
  std::vector<ProfileSection> sections;
  const SectionRule *rule = nullptr;
  // Holds the names of non-repeatable sections already seen. Repeatable sections skip this check.
  std::set<std::string, std::less<>> seenOnce;
  int lineNumber = 0;

  // rule is non-null only once a section has been pushed, so sections.back() is the section being
  // closed.
  auto closeSection = [&] {
    if (rule != nullptr)
      checkRequired(sections.back(), *rule);
  };

  while (!text.empty()) {
    ++lineNumber;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; npos then consumes the rest of the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    line = trim(line);
    if (line.empty() || line.front() == '#')
      continue;

    if (line.front() == '[') {
      closeSection();
      size_t close = line.find(']');
      if (close == std::string_view::npos)
        throw ProfileError(file, lineNumber, "", "missing ']' in section header");
      auto rest = trim(line.substr(close + 1));
      if (!rest.empty() && rest.front() != '#')
        throw ProfileError(file, lineNumber, "", "unexpected text after section header");
      // The name is trimmed, so "[ acpi ]" finds "acpi".
      std::string name(trim(line.substr(1, close - 1)));
      rule = schema.find(name);
      if (rule == nullptr)
        throw ProfileError(file, lineNumber, "", "unknown section [" + name + "]");
      if (!rule->repeatable && !seenOnce.insert(name).second)
        throw ProfileError(file, lineNumber, "", "section [" + name + "] appears twice");
      sections.push_back(ProfileSection{name, file, lineNumber, {}});
      continue;
    }

    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      throw ProfileError(file, lineNumber, "", "expected 'key = value'");
    Place place{file, lineNumber, std::string(trim(line.substr(0, equals)))};
    if (place.key.empty())
      place.fail("missing key before '='");
    // Keys before the first header have no section to go into.
    if (rule == nullptr)
      place.fail("outside any section");
    uint64_t index = 0;
    // For an indexed rule, find also sets index. For example, key "name12" against indexed rule
    // "name" gives index 12.
    const KeyRule *key = rule->find(place.key, index);
    if (key == nullptr)
      place.fail("unknown in section [" + rule->name + "]");
    if (key->indexed && index > key->indexMax)
      place.fail("index " + hex(index) + " out of range 0.." + hex(key->indexMax));
    auto &section = sections.back();
    // Indexed keys count as the same when the rule and index match, so "x10" and "x0xA" collide.
    // Plain keys must match in text.
    auto same = [&](const ProfileEntry &entry) {
      return key->indexed ? entry.indexed && entry.ruleName == key->name && entry.index == index
                          : entry.key == place.key;
    };
    auto earlier = std::find_if(section.entries.begin(), section.entries.end(), same);
    if (earlier != section.entries.end())
      place.fail("set twice in [" + rule->name + "] (first on line " + std::to_string(earlier->line) + ")");
    // The entry keeps the key as written, the matched rule name, the index and the line, so later
    // lookups and errors can refer back to it.
    section.entries.push_back(ProfileEntry{place.key, key->name, key->indexed, index,
                                           convert(*key, readValue(line.substr(equals + 1), place), place),
                                           lineNumber});
  }
  // The last section has no following header, so it is closed here.
  closeSection();
  return sections;
}

} // namespace vp::detail
