// `vp profile keys`: every section and key a profile may hold, as the loader
// checks them (VirtualPlatform/Profiles/README.md says what each one does).
#include <cstdio>
#include <limits>

#include "Tools/VpCli/Verbs.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp::cli {

namespace {

constexpr const char *profileUsage =
    "usage: vp profile keys\n"
    "Lists every profile section the virtual platform accepts and, under it, each key with its\n"
    "type: [SECTION] (repeatable), then KEY TYPE. An indexed key is written PREFIX followed by N.\n";

// Joins the words with "|" between them, so {"a","b"} gives "a|b" and an empty list gives "".
std::string join(const std::vector<std::string> &words) {
  std::string text;
  for (const auto &word : words)
    text += (text.empty() ? "" : "|") + word;
  return text;
}

/// " 1..64", " length 4..4", " >= 1"; nothing when any value goes.
std::string range(const KeyRule &rule, const std::string &unit) {
  // The full uint64_t range means no limit, and nothing is printed. Otherwise min 1 and max 64
  // give " 1..64", min 1 with no max gives " >= 1", and a string rule of 4..4 gives " length
  // 4..4".
  if (rule.min == 0 && rule.max == std::numeric_limits<uint64_t>::max())
    return "";
  char text[96];
  if (rule.max == std::numeric_limits<uint64_t>::max())
    std::snprintf(text, sizeof text, ">= %llu", static_cast<unsigned long long>(rule.min));
  else
    std::snprintf(text, sizeof text, "%llu..%llu", static_cast<unsigned long long>(rule.min),
                  static_cast<unsigned long long>(rule.max));
  return " " + (unit.empty() ? "" : unit + " ") + text;
}

std::string describeType(const KeyRule &rule) {
  switch (rule.type) {
  case ValueType::Number:
    return "number" + range(rule, "");
  case ValueType::Bool:
    return "yes/no";
  case ValueType::String:
    return "string" + range(rule, "length");
  case ValueType::Choice:
    return "one of " + join(rule.choices);
  case ValueType::Bytes:
    return "hex bytes" + range(rule, "length");
  case ValueType::Bdf:
    return "PCI address BB:DD.F";
  case ValueType::Words:
    return "words of " + join(rule.choices);
  }
  // Reached only for a type value outside the listed cases.
  return "?";
}

int keys(std::ostream &out) {
  // Registration runs before the schema is read, and the listing is whatever the global schema
  // holds afterwards.
  registerPlatformComponents();
  for (const auto &section : globalProfileSchema().sections()) {
    out << "[" << section.name << "]" << (section.repeatable ? " (repeatable)" : "") << "\n";
    for (const auto &rule : section.keys) {
      // An indexed key named NAME prints as NAMEN; required keys are followed by ", required".
      out << "  " << rule.name << (rule.indexed ? "N" : "") << "  " << describeType(rule)
          << (rule.mandatory ? ", required" : "") << "\n";
    }
  }
  return 0;
}

// Only a single word is accepted: help or keys. Anything else, including no words, prints the
// usage to err and returns 2.
int profileVerb(const Args &args, std::ostream &out, std::ostream &err) {
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    out << profileUsage;
    return 0;
  }
  if (args.size() == 1 && args[0] == "keys") {
    return keys(out);
  }
  err << profileUsage;
  return 2;
}

} // namespace

// The extern declaration gives this const object external linkage, so other files can name it.
extern const Verb profileVerbEntry;
const Verb profileVerbEntry{"profile", "list the profile sections and keys the platform accepts", &profileVerb};

} // namespace vp::cli
