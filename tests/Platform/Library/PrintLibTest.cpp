// PrintLib: every conversion with its flags, buffer limits in both output
// widths, and the single-value converters.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include <Uefi.h>
#include <Library/PrintLib.h>

#include "LibraryTestSupport.h"

namespace platform::test {
namespace {

// Room for every expected string in formatCases, terminator included.
constexpr UINTN kBufferChars = 128;

struct FormatCase {
  const char *expected;
  const char *call; // the call as written, for failure messages
  std::function<UINTN(CHAR8 *, UINTN)> print;
};

// #__VA_ARGS__ turns the format and its arguments into text for SCOPED_TRACE, while the
// capture-free lambda forwards them to AsciiSPrint with the buffer and size the test supplies.
#define FORMAT_CASE(expected, ...)                                                                                     \
  FormatCase {                                                                                                         \
    expected, #__VA_ARGS__, [](CHAR8 *b, UINTN n) { return AsciiSPrint(b, n, __VA_ARGS__); }                           \
  }

// %g prints this GUID in lowercase, with its fields in order and its last 8 bytes split 2 and 6.
const GUID sampleGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
// %t prints this as month/day/year, two spaces, then hours:minutes; the seconds are dropped.
const EFI_TIME sampleTime = {2024, 3, 7, 9, 5, 59, 0, 0, 0, 0, 0};

// Without l or L, an integer is read as 32 bits: %u of -1 gives 4294967295, and %d of 0x100000005
// keeps only the low half, 5. %*d takes its width from the arguments, and a negative width such as
// -3 left-justifies. %r of a status with no name prints the raw error as 16 hex digits and the
// warning as 8. %S turns a non-ASCII unit into '?'.
const FormatCase formatCases[] = {
    FORMAT_CASE("42", "%d", 42),
    FORMAT_CASE("-42", "%i", -42),
    FORMAT_CASE("   42|", "%5d|", 42),
    FORMAT_CASE("42   |", "%-5d|", 42),
    FORMAT_CASE("-0042", "%05d", -42),
    FORMAT_CASE("+5 5", "%+d% d", 5, 5),
    FORMAT_CASE("1,234,567 -1,000", "%,d %,d", 1234567, -1000),
    FORMAT_CASE("007||", "%.3d|%.0d|", 7, 0),
    FORMAT_CASE("   7|7  |7  |", "%*d|%-*d|%*d|", 4, 7, 3, 7, -3, 7),
    FORMAT_CASE("4294967295", "%u", -1),
    FORMAT_CASE("5", "%d", 0x100000005ULL),
    FORMAT_CASE("-9223372036854775808", "%ld", -MAX_INT64 - 1),
    FORMAT_CASE("18446744073709551615", "%Lu", MAX_UINT64),
    FORMAT_CASE("abcd ABCD", "%x %X", 0xABCD, 0xabcd),
    FORMAT_CASE("ffffffff ffffffffffffffff", "%x %lx", -1, -1LL),
    FORMAT_CASE("000000AB 000000ab     ab", "%8X %08x %6x", 0xAB, 0xAB, 0xAB),
    FORMAT_CASE("deadbeefcafe", "%Lx", 0xDEADBEEFCAFEULL),
    FORMAT_CASE("0000000000001234", "%p", reinterpret_cast<void *>(0x1234)),
    FORMAT_CASE("A  z", "%c%3c", 'A', 'z'),
    FORMAT_CASE("hi|    hi|hi    |", "%a|%6a|%-6a|", "hi", "hi", "hi"),
    FORMAT_CASE("abc", "%.3a", "abcdef"),
    FORMAT_CASE("ab", "%.*a", 2, "abcdef"),
    FORMAT_CASE("narrow wide", "%s %S", "narrow", u"wide"),
    FORMAT_CASE("<null string>|<null string>", "%a|%S", static_cast<const CHAR8 *>(nullptr),
                static_cast<const CHAR16 *>(nullptr)),
    FORMAT_CASE("100%", "100%%"),
    FORMAT_CASE("8be4df61-93ca-11d2-aa0d-00e098032b8c", "%g", &sampleGuid),
    FORMAT_CASE("<null guid>", "%g", static_cast<const GUID *>(nullptr)),
    FORMAT_CASE("03/07/2024  09:05", "%t", &sampleTime),
    FORMAT_CASE("Success", "%r", EFI_SUCCESS),
    FORMAT_CASE("Invalid Parameter|Buffer Too Small|Time out", "%r|%r|%r", EFI_INVALID_PARAMETER, EFI_BUFFER_TOO_SMALL,
                EFI_TIMEOUT),
    FORMAT_CASE("Media changed|HTTP Error", "%r|%r", EFI_MEDIA_CHANGED, EFI_HTTP_ERROR),
    FORMAT_CASE("Warning Stale Data", "%r", EFI_WARN_STALE_DATA),
    FORMAT_CASE("800000000000001D|00000042", "%r|%r", ENCODE_ERROR(29), ENCODE_WARNING(0x42)),
    FORMAT_CASE("   Success|", "%10r|", EFI_SUCCESS),
    FORMAT_CASE("a?", "%S", u"a\u4e2d"),
};

TEST(PrintFormatTest, ConversionsMatchTable) {
  for (const auto &c : formatCases) {
    SCOPED_TRACE(c.call);
    std::array<CHAR8, kBufferChars> buffer;
    // The '#' fill leaves no zero byte, so output left unterminated makes the string comparison
    // read on and fail.
    buffer.fill('#');
    const UINTN count = c.print(buffer.data(), buffer.size());
    EXPECT_STREQ(buffer.data(), c.expected);
    // The returned count excludes the terminator.
    EXPECT_EQ(count, std::string(c.expected).size());
  }
}

TEST(PrintFormatTest, PercentSFollowsOutputWidth) {
  std::array<CHAR16, kBufferChars> wideOut{};
  // Unicode buffer sizes are in bytes, hence sizeof. In UnicodeSPrint, %s takes a CHAR16 string
  // and %a an ASCII one, and 13 is the number of characters written.
  EXPECT_EQ(UnicodeSPrint(wideOut.data(), sizeof(wideOut), u"%s|%a|%c", u"wide", "narrow", u'Z'), 13u);
  EXPECT_EQ(std::u16string(wideOut.data()), u"wide|narrow|Z");

  // The format is ASCII but the output is wide, and %s still follows the output width, so here it
  // takes a CHAR16 string.
  EXPECT_EQ(UnicodeSPrintAsciiFormat(wideOut.data(), sizeof(wideOut), "%s=%d", u"key", 3), 5u);
  EXPECT_EQ(std::u16string(wideOut.data()), u"key=3");

  std::array<CHAR8, kBufferChars> narrowOut{};
  // With narrow output, %s takes an ASCII string and %S takes a CHAR16 one.
  EXPECT_EQ(AsciiSPrintUnicodeFormat(narrowOut.data(), sizeof(narrowOut), u"%s=%S", "key", u"value"), 9u);
  EXPECT_STREQ(narrowOut.data(), "key=value");
}

// Each format takes the single argument kLimitArgument.
struct LimitCase {
  UINTN chars; // characters of room, terminator included
  const char *format;
  const char *expected;
};

constexpr UINTN kLimitArgument = 12345;

// At most chars - 1 characters fit. With 5, %10d writes 4 of its padding spaces and none of the
// digits. With 4, %08x of 12345 (00003039) keeps 000. With 9, [12,345] fills exactly 8 characters
// plus the terminator.
const LimitCase limitCases[] = {
    {4, "abcdef", "abc"}, {7, "abcdef", "abcdef"}, {1, "abcdef", ""},        {3, "%d", "12"},
    {5, "%10d", "    "},  {6, "%-10d|", "12345"},  {9, "[%,d]", "[12,345]"}, {4, "%08x", "000"},
};

// Runs each case through the ASCII and the UTF-16 printer with the same room.
TEST(PrintLimitTest, NeverWritesPastBufferAndAlwaysTerminates) {
  for (const auto &c : limitCases) {
    SCOPED_TRACE(testing::Message() << c.format << " in " << c.chars << " chars");
    const std::string expected = c.expected;

    std::array<CHAR8, 16> narrowOut;
    narrowOut.fill('#');
    // The count is what was written after cutting, not the full length of the formatted text.
    EXPECT_EQ(AsciiSPrint(narrowOut.data(), c.chars, c.format, kLimitArgument), expected.size());
    EXPECT_EQ(std::string(narrowOut.data()), expected);
    // Index chars lies just past the room given, so it must still hold the fill.
    EXPECT_EQ(narrowOut[c.chars], '#');

    std::array<CHAR16, 16> wideOut;
    wideOut.fill(u'#');
    // Unicode buffer sizes are in bytes; an odd byte count rounds down.
    const UINTN bytes = c.chars * sizeof(CHAR16) + 1;
    EXPECT_EQ(UnicodeSPrint(wideOut.data(), bytes, wide(c.format).c_str(), kLimitArgument), expected.size());
    EXPECT_EQ(narrow(wideOut.data()), expected);
    // The same index, counted in CHAR16 units, must stay untouched in the wide buffer too.
    EXPECT_EQ(wideOut[c.chars], u'#');
  }
}

TEST(PrintLimitTest, BufferWithoutRoomForTerminatorIsLeftAlone) {
  CHAR16 wideOut[2] = {u'#', u'#'};
  // One byte cannot hold a CHAR16 terminator, so nothing is written and 0 is returned.
  EXPECT_EQ(UnicodeSPrint(wideOut, 1, u"abc"), 0u);
  EXPECT_EQ(wideOut[0], u'#');
  CHAR8 narrowOut[2] = {'#', '#'};
  // Zero room, and on the next line a null buffer, both return 0 without writing.
  EXPECT_EQ(AsciiSPrint(narrowOut, 0, "abc"), 0u);
  EXPECT_EQ(narrowOut[0], '#');
  EXPECT_EQ(AsciiSPrint(nullptr, 10, "abc"), 0u);
}

struct ValueCase {
  UINTN flags;
  INT64 value;
  UINTN width;
  const char *expected;
};

// Width pads only with PREFIX_ZERO: 42 at width 6 stays 42 without it, and adding LEFT_JUSTIFY
// drops the zeros rather than padding on the right. The sign comes before the zeros (-00042),
// COMMA_TYPE gets no zero padding, and hex is upper case with -1 taken as 64 bits.
const ValueCase valueCases[] = {
    {0, 0, 0, "0"},
    {0, -1234, 0, "-1234"},
    {PREFIX_ZERO, 42, 6, "000042"},
    {PREFIX_ZERO, -42, 6, "-00042"},
    {0, 42, 6, "42"},
    {PREFIX_ZERO | LEFT_JUSTIFY, 42, 6, "42"},
    {COMMA_TYPE, 1234567, 0, "1,234,567"},
    {COMMA_TYPE | PREFIX_ZERO, 1234, 8, "1,234"},
    {RADIX_HEX, 0xBEEF, 0, "BEEF"},
    {RADIX_HEX | PREFIX_ZERO, 0xBEEF, 8, "0000BEEF"},
    {RADIX_HEX, -1, 0, "FFFFFFFFFFFFFFFF"},
};

TEST(ValueToStringTest, ConvertsInBothWidths) {
  for (const auto &c : valueCases) {
    SCOPED_TRACE(c.expected);
    std::array<CHAR8, MAXIMUM_VALUE_CHARACTERS> narrowOut{};
    // The narrow size is given in characters and the wide one in bytes, as sizeof gives.
    EXPECT_EQ(AsciiValueToStringS(narrowOut.data(), narrowOut.size(), c.flags, c.value, c.width), RETURN_SUCCESS);
    EXPECT_STREQ(narrowOut.data(), c.expected);
    std::array<CHAR16, MAXIMUM_VALUE_CHARACTERS> wideOut{};
    EXPECT_EQ(UnicodeValueToStringS(wideOut.data(), sizeof(wideOut), c.flags, c.value, c.width), RETURN_SUCCESS);
    EXPECT_EQ(narrow(wideOut.data()), c.expected);
  }
}

TEST(ValueToStringTest, RejectsBadArgumentsWithoutWriting) {
  CHAR8 out[8] = "keep";
  // 12345 needs 6 characters with its terminator, so a size of 5 fails and leaves out untouched
  // while 6 succeeds.
  EXPECT_EQ(AsciiValueToStringS(out, 5, 0, 12345, 0), RETURN_BUFFER_TOO_SMALL);
  EXPECT_STREQ(out, "keep");
  EXPECT_EQ(AsciiValueToStringS(out, 6, 0, 12345, 0), RETURN_SUCCESS);
  // Commas are refused together with hex; so are flag value 0x4000 and a width equal to
  // MAXIMUM_VALUE_CHARACTERS.
  EXPECT_EQ(AsciiValueToStringS(out, sizeof out, COMMA_TYPE | RADIX_HEX, 1, 0), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(AsciiValueToStringS(out, sizeof out, 0x4000, 1, 0), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(AsciiValueToStringS(out, sizeof out, 0, 1, MAXIMUM_VALUE_CHARACTERS), RETURN_INVALID_PARAMETER);
  EXPECT_EQ(AsciiValueToStringS(nullptr, 8, 0, 1, 0), RETURN_INVALID_PARAMETER);
  CHAR16 wideOut[4] = u"abc";
  // -123 needs 5 units with its terminator, so 4 units fail and abc is kept.
  EXPECT_EQ(UnicodeValueToStringS(wideOut, 4 * sizeof(CHAR16), 0, -123, 0), RETURN_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(wideOut), u"abc");
}

} // namespace
} // namespace platform::test
