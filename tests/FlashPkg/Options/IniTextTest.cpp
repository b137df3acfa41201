// The configuration text: its normal form and the readers' lookup rules.
#include "OptionsFixture.h"

namespace options::test {
namespace {

// One normalisation case: the input bytes and the exact bytes expected after NormalizeIniText.
struct NormalizeCase {
  const char *label;
  std::string input;
  std::string expected;
};

void PrintTo(const NormalizeCase &c, std::ostream *out) {
  *out << c.label;
}

class NormalizeTest : public OptionsTest, public ::testing::WithParamInterface<NormalizeCase> {};

// NormalizeIniText rewrites the buffer in place and may shrink length; the assertion checks it
// never grows before the bytes are compared.
TEST_P(NormalizeTest, RewritesInPlaceNeverLonger) {
  const NormalizeCase &c = GetParam();
  std::vector<CHAR8> buffer(c.input.begin(), c.input.end());
  UINT32 length = static_cast<UINT32>(buffer.size());
  // An empty vector passes nullptr, so the empty case runs with a null buffer and length 0.
  NormalizeIniText(buffer.empty() ? nullptr : buffer.data(), &length);
  ASSERT_LE(length, c.input.size());
  EXPECT_EQ(std::string(buffer.data(), length), c.expected);
}

// Only spaces are trimmed; tabs stay. A carriage return before a line feed is dropped, embedded
// NUL bytes pass through because the length is explicit, and a section name is lowered even
// without its closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTest,
    ::testing::Values(NormalizeCase{"KeyLineTrimmedAndLowered", "[AC_Adapter]\n  Flag = 1  \n",
                                    "[ac_adapter]\nflag=1\n"},
                      NormalizeCase{"ValueKeepsCase", "[UI]\nMsg=Hello World\n", "[ui]\nmsg=Hello World\n"},
                      NormalizeCase{"CommentsAndEmptyLinesDropped", ";top\n\n[A]\n;x=1\nk=v\n\n", "[a]\nk=v\n"},
                      NormalizeCase{"CarriageReturnsBelongToTheLineEnd", "[A]\r\nk = v \r\n", "[a]\nk=v\n"},
                      NormalizeCase{"LastLineWithoutLineFeedStaysWithout", "[A]\nk=v", "[a]\nk=v"},
                      NormalizeCase{"OnlyFirstEqualSplitsKey", "[A]\n Msg = a=b \n", "[a]\nmsg=a=b\n"},
                      NormalizeCase{"TabsAreNotTrimmed", "[A]\n\tk=v\t\n", "[a]\n\tk=v\t\n"},
                      NormalizeCase{"EmptyText", "", ""}, NormalizeCase{"OnlyComments", ";a\n;b", ""},
                      NormalizeCase{"BinaryBytesPassThrough", std::string("[A]\nK=\x01\xff\x00z\n", 11),
                                    std::string("[a]\nk=\x01\xff\x00z\n", 11)},
                      NormalizeCase{"SectionWithoutBracketIsLowered", "[UI\nK=1\n", "[ui\nk=1\n"}),
    [](const auto &info) { return std::string(info.param.label); });

// Expected results of the integer and string readers for one key; the integer reader is passed -7
// as its default.
struct ReaderCase {
  const char *label;
  const char *text;
  const char *section;
  const char *key;
  INT32 expectedInteger;      // default passed: -7
  const char *expectedString; // nullptr: not found
};

void PrintTo(const ReaderCase &c, std::ostream *out) {
  *out << c.label;
}

class ReaderTest : public OptionsTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTest, FindsValueBySubstringMatch) {
  const ReaderCase &c = GetParam();
  keep(c.text);
  EXPECT_EQ(ReadIniInteger(c.section, c.key, -7), c.expectedInteger);
  // Prefilled so a failed lookup is seen to leave the buffer untouched.
  CHAR8 value[WFLASH_INI_STRING_SIZE] = "unchanged";
  BOOLEAN found = ReadIniString(c.section, c.key, value);
  if (c.expectedString == nullptr) {
    EXPECT_FALSE(found);
    EXPECT_STREQ(value, "unchanged");
  } else {
    EXPECT_TRUE(found);
    EXPECT_STREQ(value, c.expectedString);
  }
}

// A lookup for Flag matches the earlier MyFlag line, a '[' inside a value ends the section's
// range, and the string reader stops at the next '='. Decimal reads stop at the first non-digit,
// so "-5" and "abc" give 0, and overflow saturates to 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderTest,
    ::testing::Values(
        ReaderCase{"SpacesAroundEqual", "[AC_Adapter]\nFlag = 1\n", "AC_Adapter", "Flag", 1, "1"},
        ReaderCase{"NamesIgnoreCase", "[ac_adapter]\nFLAG=1\n", "AC_Adapter", "Flag", 1, "1"},
        ReaderCase{"KeyOnlyInLaterSection", "[A]\nx=1\n[B]\nflag=5\n", "A", "flag", -7, nullptr},
        ReaderCase{"KeyInLaterSectionFound", "[A]\nx=1\n[B]\nflag=5\n", "B", "flag", 5, "5"},
        ReaderCase{"SemicolonEndsNumber", "[FlashComplete]\nAction=2;reboot\n", "FlashComplete", "Action", 2,
                   "2;reboot"},
        ReaderCase{"ValueEndsAtNextEqual", "[M]\nmessagestring1=Hello=World\n", "M", "messagestring1", 0, "Hello"},
        ReaderCase{"LongerKeyEndingInNameMatchesFirst", "[UpdateEC]\nMyFlag=9\nFlag=1\n", "UpdateEC", "Flag", 9, "9"},
        ReaderCase{"EmptyValueIsAbsent", "[A]\nk=\n", "A", "k", -7, nullptr},
        ReaderCase{"KeyWithoutEqualIsAbsent", "[A]\nk\n", "A", "k", -7, nullptr},
        ReaderCase{"MissingSection", "[A]\nk=1\n", "B", "k", -7, nullptr},
        ReaderCase{"SectionWithoutClosingBracket", "[A\nk=1\n", "A", "k", -7, nullptr},
        ReaderCase{"NoLeadingDigitsReadsZero", "[A]\nk=abc\n", "A", "k", 0, "abc"},
        ReaderCase{"DecimalOverflowSaturates", "[A]\nk=99999999999\n", "A", "k", 2147483647, "99999999999"},
        ReaderCase{"SignIsNotADigit", "[A]\nk=-5\n", "A", "k", 0, "-5"},
        ReaderCase{"BracketInValueEndsSectionRange", "[A]\nm=x[y\nk=1\n", "A", "k", -7, nullptr},
        ReaderCase{"LastLineWithoutLineFeed", "[A]\nk=42", "A", "k", 42, "42"},
        ReaderCase{"CarriageReturnEndsValue", "[A]\r\nk=42 \r\n", "A", "k", 42, "42"}),
    [](const auto &info) { return std::string(info.param.label); });

// Hex values take 0x, 0X or no prefix. 123456789 needs more than 32 bits and saturates to all
// ones, no hex digits reads 0, and a missing key returns the default.
TEST_F(OptionsTest, HexReaderTakesOptionalPrefixAndSaturates) {
  keep("[A]\na=0x1F\nb=0X1f\nc=1f\nd=123456789\ne=zz\n");
  EXPECT_EQ(ReadIniHex("A", "a", -1), 0x1F);
  EXPECT_EQ(ReadIniHex("A", "b", -1), 0x1F);
  EXPECT_EQ(ReadIniHex("A", "c", -1), 0x1F);
  EXPECT_EQ(static_cast<UINT32>(ReadIniHex("A", "d", -1)), 0xFFFFFFFFu);
  EXPECT_EQ(ReadIniHex("A", "e", -1), 0);
  EXPECT_EQ(ReadIniHex("A", "missing", -1), -1);
}

// The copy stops at WFLASH_INI_STRING_SIZE - 1 characters plus a terminator; the 0x5A filler
// beyond it exposes any byte written too far.
TEST_F(OptionsTest, OverlongValueIsCutToTheStringBuffer) {
  std::string longValue(1000, 'v');
  keep("[A]\nk=" + longValue + "\n");
  CHAR8 value[WFLASH_INI_STRING_SIZE + 16];
  SetMem(value, sizeof(value), 0x5A);
  ASSERT_TRUE(ReadIniString("A", "k", value));
  EXPECT_EQ(std::string(value), std::string(WFLASH_INI_STRING_SIZE - 1, 'v'));
  EXPECT_EQ(value[WFLASH_INI_STRING_SIZE], 0x5A) << "wrote past the 256-byte value buffer";
}

// The whole header name must match, ignoring case; a prefix of it or an empty name is not found.
TEST_F(OptionsTest, SectionPresenceOnlyLooksForTheHeader) {
  keep("[CommonFlash]\n[other]\nx=1\n");
  EXPECT_TRUE(HasIniSection("COMMONFLASH"));
  EXPECT_FALSE(HasIniSection("Common"));
  EXPECT_FALSE(HasIniSection(""));
}

// Each keep replaces the kept copy. The second text needs more room than the first, and k=2 must
// be found past a 5000-character comment line. The shorter third text must then be read in place
// of the second.
TEST_F(OptionsTest, KeptTextGrowsWhenALongerTextIsLoaded) {
  keep("[A]\nk=1\n");
  std::string longer = "[A]\n" + std::string(5000, ';') + "\nk=2\n" + std::string(3000, 'x') + "=3\n";
  keep(longer);
  EXPECT_EQ(ReadIniInteger("A", "k", -1), 2);
  keep("[A]\nk=3\n");
  EXPECT_EQ(ReadIniInteger("A", "k", -1), 3);
}

} // namespace
} // namespace options::test
