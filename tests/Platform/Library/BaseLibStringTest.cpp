// String functions of BaseLib, run for both character widths from one table
// where the two share a contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <Base.h>
#include <Library/BaseLib.h>

#include "LibraryTestSupport.h"

namespace platform::test {
namespace {

// Selects which of the four bounded string functions a table row calls.
enum class SafeOp { copy, copyN, cat, catN };

struct SafeStringCase {
  const char *name;
  SafeOp op;
  const char *initial; // destination text before the call; nullptr passes a null destination
  // DestMax in characters of the active width; it exceeds the 16-character buffer only in the row
  // expected to be refused.
  UINTN destMax;
  const char *source; // nullptr passes a null source
  UINTN length;       // for the N variants
  // Status expected in both widths.
  RETURN_STATUS expected;
  const char *result; // destination text after the call
};

// Size of the test buffer; the guard check covers every element from the limit up to here.
constexpr UINTN kBufferChars = 16;

// Failure rows keep the destination's old text, e.g. copying "abc" with DestMax 3 needs 4
// characters with the terminator; "cat unterminated destination" has no terminator within its 4
// characters, so it reports a bad buffer size rather than a short one; copyN with Length 10 stops
// at the end of a 2-character source.
const SafeStringCase safeStringCases[] = {
    {"copy fits", SafeOp::copy, "zz", 8, "abc", 0, RETURN_SUCCESS, "abc"},
    {"copy exact fit", SafeOp::copy, "zz", 4, "abc", 0, RETURN_SUCCESS, "abc"},
    {"copy empty", SafeOp::copy, "zz", 1, "", 0, RETURN_SUCCESS, ""},
    {"copy too small keeps destination", SafeOp::copy, "zz", 3, "abc", 0, RETURN_BUFFER_TOO_SMALL, "zz"},
    {"copy null source", SafeOp::copy, "zz", 8, nullptr, 0, RETURN_INVALID_PARAMETER, "zz"},
    {"copy null destination", SafeOp::copy, nullptr, 8, "abc", 0, RETURN_INVALID_PARAMETER, nullptr},
    {"copy DestMax 0", SafeOp::copy, "zz", 0, "abc", 0, RETURN_INVALID_PARAMETER, "zz"},
    {"copy DestMax absurd", SafeOp::copy, "zz", MAX_UINTN / 4, "abc", 0, RETURN_INVALID_PARAMETER, "zz"},
    {"copyN takes Length chars", SafeOp::copyN, "zz", 3, "abcdef", 2, RETURN_SUCCESS, "ab"},
    {"copyN Length fills DestMax", SafeOp::copyN, "zz", 3, "abcdef", 3, RETURN_BUFFER_TOO_SMALL, "zz"},
    {"copyN short source", SafeOp::copyN, "zz", 4, "ab", 10, RETURN_SUCCESS, "ab"},
    {"copyN null source", SafeOp::copyN, "zz", 4, nullptr, 1, RETURN_INVALID_PARAMETER, "zz"},
    {"cat fits", SafeOp::cat, "ab", 8, "cd", 0, RETURN_SUCCESS, "abcd"},
    {"cat exact fit", SafeOp::cat, "ab", 6, "cde", 0, RETURN_SUCCESS, "abcde"},
    {"cat too small keeps destination", SafeOp::cat, "ab", 5, "cde", 0, RETURN_BUFFER_TOO_SMALL, "ab"},
    {"cat unterminated destination", SafeOp::cat, "abcd", 4, "e", 0, RETURN_BAD_BUFFER_SIZE, "abcd"},
    {"cat DestMax 0", SafeOp::cat, "ab", 0, "c", 0, RETURN_INVALID_PARAMETER, "ab"},
    {"cat null source", SafeOp::cat, "ab", 8, nullptr, 0, RETURN_INVALID_PARAMETER, "ab"},
    {"catN takes Length chars", SafeOp::catN, "ab", 8, "cdef", 2, RETURN_SUCCESS, "abcd"},
    {"catN Length fills DestMax", SafeOp::catN, "ab", 4, "cdef", 2, RETURN_BUFFER_TOO_SMALL, "ab"},
};

// Calls the function for `op` in the given width; nullopt where the width has no such function.
std::optional<RETURN_STATUS> callSafe(SafeOp op, CHAR16 *dest, UINTN destMax, const CHAR16 *source, UINTN length) {
  // The UTF-16 width has all four functions.
  switch (op) {
  case SafeOp::copy:
    return StrCpyS(dest, destMax, source);
  case SafeOp::copyN:
    return StrnCpyS(dest, destMax, source, length);
  case SafeOp::cat:
    return StrCatS(dest, destMax, source);
  case SafeOp::catN:
    return StrnCatS(dest, destMax, source, length);
  }
  // Reached only for a value outside the enum.
  return std::nullopt;
}

std::optional<RETURN_STATUS> callSafe(SafeOp op, CHAR8 *dest, UINTN destMax, const CHAR8 *source, UINTN length) {
  switch (op) {
  case SafeOp::copy:
    return AsciiStrCpyS(dest, destMax, source);
  case SafeOp::copyN:
    return AsciiStrnCpyS(dest, destMax, source, length);
  case SafeOp::cat:
    return AsciiStrCatS(dest, destMax, source);
  case SafeOp::catN:
    // The catN rows are therefore checked in UTF-16 only.
    return std::nullopt;
  }
  return std::nullopt;
}

// Widens each char by value into CharT, with no encoding conversion.
template <typename CharT> std::basic_string<CharT> convert(const char *text) {
  return std::basic_string<CharT>(text, text + std::char_traits<char>::length(text));
}

// Runs one case in one width; checks status, text, and that nothing past DestMax was touched.
template <typename CharT> void runSafeCase(const SafeStringCase &c) {
  // Fills the whole buffer so any write outside the call's allowance shows.
  constexpr CharT sentinel = static_cast<CharT>('#');
  std::array<CharT, kBufferChars> buffer;
  buffer.fill(sentinel);
  // The guard begins at DestMax, e.g. 3 for "copy too small keeps destination".
  UINTN guardStart = c.destMax; // first element the call must not touch
  if (c.initial != nullptr) {
    const auto initial = convert<CharT>(c.initial);
    std::copy(initial.begin(), initial.end(), buffer.begin());
    // Terminates the initial text as the functions expect; sentinels stay after it.
    buffer[initial.size()] = 0;
    // The initial text and its terminator are written by the test, so the guard starts after them:
    // "cat unterminated destination" puts its terminator at index 4, equal to DestMax, and guards
    // from 5.
    guardStart = std::max<UINTN>(guardStart, initial.size() + 1);
  }
  // An empty optional stands for a null source.
  const auto source = c.source ? std::optional(convert<CharT>(c.source)) : std::nullopt;

  // A null initial passes a null destination; the status check still runs.
  const auto status =
      callSafe(c.op, c.initial ? buffer.data() : nullptr, c.destMax, source ? source->c_str() : nullptr, c.length);
  // No function exists for this op in this width.
  if (!status)
    return;
  EXPECT_EQ(*status, c.expected);
  // Only the null-destination row has no result, as it has no buffer to check.
  if (c.result != nullptr) {
    const auto expected = convert<CharT>(c.result);
    // Compares only as many characters as the expected text has, so "copy empty" checks no text
    // and the following terminator is never compared.
    EXPECT_EQ(std::basic_string<CharT>(buffer.data(), expected.size()), expected);
  }
  // A DestMax at or above 16, as in the absurd row, leaves nothing to guard.
  for (UINTN i = guardStart; i < kBufferChars; ++i)
    EXPECT_EQ(buffer[i], sentinel) << "write past DestMax at " << i;
}

TEST(SafeStringTest, FollowsContractInBothWidths) {
  for (const auto &c : safeStringCases) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("UTF-16");
      runSafeCase<CHAR16>(c);
    }
    {
      SCOPED_TRACE("ASCII");
      runSafeCase<CHAR8>(c);
    }
  }
}

// Source and destination ranges overlap in each call, which must refuse with access denied and
// leave the text as it was.
TEST(SafeStringTest, RefusesOverlappingBuffers) {
  CHAR16 wideText[16] = u"abcdef";
  // The 15 destination characters from index 1 cover most of the source.
  EXPECT_EQ(StrCpyS(wideText + 1, 15, wideText), RETURN_ACCESS_DENIED);
  EXPECT_EQ(StrCatS(wideText, 16, wideText + 2), RETURN_ACCESS_DENIED);
  EXPECT_EQ(std::u16string(wideText), u"abcdef");

  CHAR8 asciiText[16] = "abcdef";
  EXPECT_EQ(AsciiStrCpyS(asciiText, 16, asciiText + 1), RETURN_ACCESS_DENIED);
  EXPECT_EQ(std::string(asciiText), "abcdef");
}

TEST(SafeStringTest, ConvertsBetweenWidths) {
  CHAR8 ascii[8] = "keep";
  // DestMax 4 holds "abc" and its terminator.
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"abc", ascii, 4), RETURN_SUCCESS);
  EXPECT_STREQ(ascii, "abc");
  // "abcd" plus terminator needs 5.
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"abcd", ascii, 4), RETURN_BUFFER_TOO_SMALL);
  // A character that has no 8-bit form is refused, not truncated.
  EXPECT_EQ(UnicodeStrToAsciiStrS(u"a\u4e2d", ascii, 8), RETURN_INVALID_PARAMETER);
  // The refused calls left the earlier "abc" in place.
  EXPECT_STREQ(ascii, "abc");

  CHAR16 unicode[8] = u"keep";
  // Each 8-bit character becomes the 16-bit code of the same value, so 0xE9 maps to U+00E9.
  EXPECT_EQ(AsciiStrToUnicodeStrS("\xE9t\xE9", unicode, 4), RETURN_SUCCESS);
  EXPECT_EQ(std::u16string(unicode), u"\u00e9t\u00e9");
  // DestMax 0 is refused as invalid.
  EXPECT_EQ(AsciiStrToUnicodeStrS("abc", unicode, 0), RETURN_INVALID_PARAMETER);
}

TEST(StringLengthTest, BoundedAndUnbounded) {
  EXPECT_EQ(StrLen(u"abc"), 3u);
  // Sizes count bytes including the terminator: (3 + 1) × 2 = 8.
  EXPECT_EQ(StrSize(u"abc"), 8u);
  EXPECT_EQ(StrnLenS(u"abc", 2), 2u);
  // A null string has length 0.
  EXPECT_EQ(StrnLenS(nullptr, 5), 0u);
  // Two characters plus terminator in 16-bit units: (2 + 1) × 2 = 6.
  EXPECT_EQ(StrnSizeS(u"abc", 2), 6u);
  EXPECT_EQ(AsciiStrSize("abc"), 4u);
  EXPECT_EQ(AsciiStrnLenS("abc", 10), 3u);
}

struct CompareCase {
  const char *first;
  const char *second;
  UINTN length; // for the N variants
  int full;     // sign of StrCmp / AsciiStrCmp
  int bounded;  // sign of StrnCmp / AsciiStrnCmp with `length`
  int caseless; // sign of AsciiStriCmp
};

// "abcX" and "abcY" differ only at the fourth character, so the bounded compare over 3 gives 0;
// "\x80" sorts after "a" because codes compare unsigned, 0x80 above 0x61; in "a[" versus "A{" the
// full compare sees 0x61 above 0x41, while the caseless one treats the letters as equal and '['
// 0x5B below '{' 0x7B decides.
const CompareCase compareCases[] = {
    {"abc", "abc", 3, 0, 0, 0},   {"abc", "abd", 3, -1, -1, -1}, {"abd", "abc", 3, 1, 1, 1},
    {"ab", "abc", 3, -1, -1, -1}, {"abc", "ab", 3, 1, 1, 1},     {"abcX", "abcY", 3, -1, 0, -1},
    {"ABC", "abc", 3, -1, -1, 0}, {"\x80", "a", 1, 1, 1, 1},     {"", "", 0, 0, 0, 0},
    {"a[", "A{", 2, 1, 1, -1},
};

// Reduces a result to -1, 0 or 1, so only the sign of each result is checked, not its size.
int sign(INTN value) {
  return (value > 0) - (value < 0);
}

TEST(StringCompareTest, OrdersByUnsignedCharacterCode) {
  for (const auto &c : compareCases) {
    SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
    const auto first = wide(c.first), second = wide(c.second);
    EXPECT_EQ(sign(StrCmp(first.c_str(), second.c_str())), c.full);
    EXPECT_EQ(sign(AsciiStrCmp(c.first, c.second)), c.full);
    EXPECT_EQ(sign(StrnCmp(first.c_str(), second.c_str(), c.length)), c.bounded);
    EXPECT_EQ(sign(AsciiStrnCmp(c.first, c.second, c.length)), c.bounded);
    EXPECT_EQ(sign(AsciiStriCmp(c.first, c.second)), c.caseless);
  }
}

TEST(StringSearchTest, FindsFirstOccurrence) {
  const CHAR16 *text = u"abcabcd";
  EXPECT_EQ(StrStr(text, u"bcd"), text + 4);
  // An empty pattern matches at the start.
  EXPECT_EQ(StrStr(text, u""), text);
  EXPECT_EQ(StrStr(text, u"abcde"), nullptr);
  const CHAR8 *ascii = "xxyxyz";
  EXPECT_EQ(AsciiStrStr(ascii, "xyz"), ascii + 3);
  EXPECT_EQ(AsciiStrStr(ascii, "zz"), nullptr);
  EXPECT_EQ(CharToUpper(u'q'), u'Q');
  // '{' is 0x7B, just past 'z', and stays unchanged.
  EXPECT_EQ(CharToUpper(u'{'), u'{');
  EXPECT_EQ(AsciiCharToUpper('z'), 'Z');
}

struct ParseCase {
  const char *text;
  UINT64 decimal;
  UINT64 hex;
};

// Parsing skips leading blanks and stops at the first invalid character, so "0x1F" reads as
// decimal 0 and "42x" as 42, while hex also accepts a 0x or 0X prefix; a minus sign yields 0;
// "18446744073709551615" is exactly MAX_UINT64 and one more saturates to it; "10000000000000000"
// fits as decimal but as hex needs 17 digits and saturates.
const ParseCase parseCases[] = {
    {"123", 123, 0x123},
    {"  \t42x", 42, 0x42},
    {"0x1F", 0, 0x1F},
    {" 0X10", 0, 0x10},
    {"ffff", 0, 0xFFFF},
    {"00012", 12, 0x12},
    {"", 0, 0},
    {"-5", 0, 0},
    {"18446744073709551615", MAX_UINT64, MAX_UINT64},
    {"18446744073709551616", MAX_UINT64, MAX_UINT64},
    {"FFFFFFFFFFFFFFFF", 0, MAX_UINT64},
    {"10000000000000000", 10000000000000000ULL, MAX_UINT64},
};

TEST(StringParseTest, StopsAtNonDigitAndSaturates) {
  for (const auto &c : parseCases) {
    SCOPED_TRACE(c.text);
    const auto text = wide(c.text);
    // The UINTN forms share the UINT64 expected values, which holds where UINTN is 64 bits.
    EXPECT_EQ(StrDecimalToUintn(text.c_str()), c.decimal);
    EXPECT_EQ(StrDecimalToUint64(text.c_str()), c.decimal);
    EXPECT_EQ(AsciiStrDecimalToUintn(c.text), c.decimal);
    EXPECT_EQ(StrHexToUintn(text.c_str()), c.hex);
    EXPECT_EQ(StrHexToUint64(text.c_str()), c.hex);
    EXPECT_EQ(AsciiStrHexToUintn(c.text), c.hex);
    EXPECT_EQ(AsciiStrHexToUint64(c.text), c.hex);
  }
}

TEST(StringParseTest, CheckedFormsReportEndAndOverflow) {
  const CHAR16 *text = u" 123abc";
  CHAR16 *end = nullptr;
  UINTN value = 0;
  EXPECT_EQ(StrDecimalToUintnS(text, &end, &value), RETURN_SUCCESS);
  EXPECT_EQ(value, 123u);
  // Decimal parsing ends at 'a', index 4 after the blank and three digits.
  EXPECT_EQ(end, text + 4);

  EXPECT_EQ(StrHexToUintnS(text, &end, &value), RETURN_SUCCESS);
  EXPECT_EQ(value, 0x123ABCu);
  // Hex also takes "abc" and ends at the terminator, index 7.
  EXPECT_EQ(end, text + 7);

  const CHAR16 *huge = u"99999999999999999999";
  // The overflowing decimal reports unsupported and leaves the value saturated at MAX_UINTN.
  EXPECT_EQ(StrDecimalToUintnS(huge, &end, &value), RETURN_UNSUPPORTED);
  EXPECT_EQ(value, MAX_UINTN);

  EXPECT_EQ(StrDecimalToUintnS(nullptr, &end, &value), RETURN_INVALID_PARAMETER);
  // A null result pointer is refused.
  EXPECT_EQ(StrHexToUintnS(text, &end, nullptr), RETURN_INVALID_PARAMETER);
  // The unchecked form returns 0 for null.
  EXPECT_EQ(StrDecimalToUintn(nullptr), 0u);
}

} // namespace
} // namespace platform::test
