// A reader of HII form and string packages, written from the
// package formats alone: it walks IFR opcodes with their scopes and keeps
// what the browser and the tests look at.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp::hii {

// Assembles width bytes little-endian; for example, bytes 34 12 with width 2 give 0x1234.
inline uint32_t le(const uint8_t *p, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= uint32_t{p[i]} << (8 * i);
  return value;
}

// One choice of a one-of question: its label string id, its value and its flags byte.
struct IfrChoice {
  uint16_t label = 0;
  uint32_t value = 0;
  uint8_t flags = 0;
};

// A condition paired with its single test, which compares a question's stored value with value.
struct IfrCondition {
  uint8_t op = 0; // 0x0A suppress-if, 0x19 gray-out-if
  uint16_t question = 0;
  uint16_t value = 0;
};

// target is used only for reference questions; minimum and maximum are used only for one-of and
// numeric questions.
struct IfrQuestion {
  uint8_t op = 0; // 0x05 one-of, 0x07 numeric, 0x0F reference
  uint16_t form = 0;
  uint16_t prompt = 0, help = 0, id = 0, varStore = 0, offset = 0;
  uint8_t flags = 0, sizeFlags = 0;
  uint32_t minimum = 0, maximum = 0;
  std::vector<IfrChoice> choices;
  std::optional<uint32_t> numericDefault;
  std::vector<IfrCondition> conditions;
  uint16_t target = 0;
  // The storage width comes from the low two bits: 0, 1, 2 and 3 give 1, 2, 4 and 8 bytes.
  unsigned width() const { return 1u << (sizeFlags & 3); }
};

struct IfrForm {
  uint16_t id = 0, title = 0;
};

struct IfrFormSet {
  uint8_t guid[16]{};
  uint16_t title = 0, help = 0;
  std::vector<std::vector<uint8_t>> classGuids;
  std::vector<std::pair<uint8_t, uint16_t>> extensions; // extended opcode, value
  std::vector<uint16_t> defaultStores;
  struct {
    uint8_t guid[16]{};
    uint16_t id = 0, size = 0;
    std::string name;
  } varStore;
  std::vector<IfrForm> forms;
  std::vector<IfrQuestion> questions; // stored questions and references, in package order
  std::vector<uint16_t> texts;        // prompt of each text statement
  // Counts of suppress-if and gray-out-if opcodes across the whole package.
  size_t suppressIf = 0, grayOutIf = 0;
};

/// Parses one form package (after the 4-byte array length).
inline IfrFormSet readFormPackage(const uint8_t *package) {
  // Top byte is the type, and the low 24 bits are the length including this word; opcodes start
  // right after it.
  uint32_t header = le(package, 4);
  if ((header >> 24) != 0x02)
    throw std::runtime_error("not a form package");
  uint32_t length = header & 0xFFFFFF;
  IfrFormSet set;
  // scopes holds the opcode of each open scope. conditions and conditionDepth are parallel stacks,
  // and a condition closes at the END that brings scopes back to the depth it was opened at.
  std::vector<uint8_t> scopes;
  std::vector<IfrCondition> conditions; // open conditions with their test
  std::vector<size_t> conditionDepth;
  uint16_t form = 0;
  IfrQuestion *open = nullptr;
  // A condition's expression, as a form browser reads it: an unscoped first
  // opcode is the whole expression; a scoped one runs to its END.
  bool expressionNext = false;
  // The scope depth a scoped expression closes at; none open while SIZE_MAX (a plain value: g++ -O2 misreads
  // an optional here as used uninitialised).
  constexpr size_t noExpression = SIZE_MAX;
  size_t expressionDepth = noExpression;
  size_t at = 4;
  while (at < length) {
    const uint8_t *op = package + at;
    uint8_t code = op[0], size = op[1] & 0x7F;
    bool scope = op[1] & 0x80;
    if (size < 2 || at + size > length)
      throw std::runtime_error("bad opcode length at " + std::to_string(at));
    // The two expression opcodes are allowed only as a condition's first opcode or inside a scoped
    // expression that is still open.
    bool expressionOp = code == 0x12 || code == 0x17;
    if (expressionOp && !expressionNext && expressionDepth == noExpression)
      throw std::runtime_error("expression opcode outside an expression at " + std::to_string(at));
    // The depth is recorded before this opcode's scope is pushed, so the END matching it pops back
    // to exactly this depth.
    if (expressionNext && expressionOp && scope)
      expressionDepth = scopes.size();
    expressionNext = false;
    switch (code) {
    case 0x0E:
      std::memcpy(set.guid, op + 2, 16);
      set.title = le(op + 18, 2);
      set.help = le(op + 20, 2);
      // The low two bits of byte 22 give how many 16-byte class GUIDs follow it.
      for (unsigned i = 0; i < (op[22] & 3u); ++i)
        set.classGuids.emplace_back(op + 23 + 16 * i, op + 39 + 16 * i);
      break;
    case 0x5F:
      set.extensions.emplace_back(op[18], le(op + 19, 2));
      break;
    case 0x5C:
      set.defaultStores.push_back(le(op + 4, 2));
      break;
    case 0x24:
      std::memcpy(set.varStore.guid, op + 2, 16);
      set.varStore.id = le(op + 18, 2);
      set.varStore.size = le(op + 20, 2);
      // The name is read as a NUL-terminated string starting at offset 22.
      set.varStore.name = reinterpret_cast<const char *>(op + 22);
      break;
    case 0x01:
      // Questions that follow are tagged with this form id until the next form opcode.
      form = le(op + 2, 2);
      set.forms.push_back({form, static_cast<uint16_t>(le(op + 4, 2))});
      break;
    case 0x0A:
    case 0x19:
      (code == 0x0A ? set.suppressIf : set.grayOutIf)++;
      conditions.push_back({code, 0, 0});
      conditionDepth.push_back(scopes.size());
      expressionNext = true;
      break;
    case 0x12:
      if (conditions.empty())
        throw std::runtime_error("test outside a condition");
      // A test fills the innermost open condition.
      conditions.back().question = le(op + 2, 2);
      conditions.back().value = le(op + 4, 2);
      break;
    case 0x03:
      set.texts.push_back(le(op + 2, 2));
      break;
    case 0x05:
    case 0x07:
    case 0x0F: {
      IfrQuestion q;
      q.op = code;
      q.form = form;
      q.prompt = le(op + 2, 2);
      q.help = le(op + 4, 2);
      q.id = le(op + 6, 2);
      q.varStore = le(op + 8, 2);
      q.offset = le(op + 10, 2);
      q.flags = op[12];
      if (code == 0x0F) {
        q.target = le(op + 13, 2);
      } else {
        q.sizeFlags = op[13];
        unsigned w = q.width();
        // The length must be 14 plus three fields of width w, of which only the first two are
        // read; width 1 gives 17 and width 4 gives 26.
        if (size != 14 + 3 * w)
          throw std::runtime_error("question length");
        q.minimum = le(op + 14, w);
        q.maximum = le(op + 14 + w, w);
      }
      // A copy of every condition open at this point, outermost first.
      q.conditions = conditions;
      set.questions.push_back(q);
      // Options and defaults that follow attach to this question until an END closes a one-of or
      // numeric scope.
      open = &set.questions.back();
      break;
    }
    case 0x09:
      if (open == nullptr)
        throw std::runtime_error("option outside a one-of");
      // The choice value fills the rest of the opcode after offset 6, so it is size-6 bytes wide.
      open->choices.push_back({static_cast<uint16_t>(le(op + 2, 2)), le(op + 6, size - 6), op[4]});
      break;
    case 0x5B:
      // Only defaults for default store 0 are accepted.
      if (open == nullptr || le(op + 2, 2) != 0)
        throw std::runtime_error("default outside a question");
      open->numericDefault = le(op + 5, size - 5);
      break;
    case 0x29:
      if (scopes.empty())
        throw std::runtime_error("end without scope");
      // The scope being closed is checked before it is popped.
      if (scopes.back() == 0x05 || scopes.back() == 0x07)
        open = nullptr;
      scopes.pop_back();
      if (expressionDepth == scopes.size())
        expressionDepth = noExpression;
      // Only the innermost condition is checked, so one END closes at most one condition.
      if (!conditionDepth.empty() && conditionDepth.back() == scopes.size()) {
        conditions.pop_back();
        conditionDepth.pop_back();
      }
      break;
    default:
      break;
    }
    // The push comes after the switch, so each case sees the depth from before its own scope
    // opens.
    if (scope)
      scopes.push_back(code);
    at += size;
  }
  // Every scope must be closed and the last opcode must end exactly at the package length.
  if (!scopes.empty() || at != length)
    throw std::runtime_error("unbalanced scopes");
  return set;
}

struct StringPackage {
  std::string language;
  uint16_t languageName = 0;
  // ids start at 1, so id n is at index n-1.
  std::vector<std::u16string> strings; // index 0 is id 1
};

/// Parses the string packages of a length-prefixed array.
inline std::vector<StringPackage> readStringPackages(const uint8_t *array) {
  // The array starts with its total length, which includes these 4 bytes; packages follow back to
  // back.
  uint32_t total = le(array, 4);
  std::vector<StringPackage> packages;
  size_t at = 4;
  while (at < total) {
    const uint8_t *p = array + at;
    uint32_t header = le(p, 4);
    uint32_t length = header & 0xFFFFFF;
    if ((header >> 24) != 0x04 || length == 0 || at + length > total)
      throw std::runtime_error("not a string package");
    StringPackage package;
    uint32_t headerSize = le(p + 4, 4), infoOffset = le(p + 8, 4);
    package.languageName = le(p + 44, 2);
    package.language = reinterpret_cast<const char *>(p + 46);
    // The header must end exactly at the language's NUL.
    if (46 + package.language.size() + 1 != headerSize)
      throw std::runtime_error("header size");
    size_t b = infoOffset;
    // Same block rules as the database's own parser, but failures throw instead of returning
    // false.
    while (p[b] != 0x00) {
      if (p[b] != 0x14)
        throw std::runtime_error("unexpected string block");
      std::u16string s;
      for (b += 1; le(p + b, 2) != 0; b += 2)
        s.push_back(static_cast<char16_t>(le(p + b, 2)));
      b += 2;
      package.strings.push_back(s);
    }
    // The end block must be the package's last byte.
    if (b + 1 != length)
      throw std::runtime_error("package length");
    packages.push_back(package);
    at += length;
  }
  return packages;
}

// Characters outside ASCII become '?'.
inline std::string narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text)
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

} // namespace vp::hii
