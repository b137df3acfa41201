// The runtime library's print engine, console print and debug trace.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/DebugLib.h>
#include <Z4KPrint.h>

// The table libraries assert through the debug library; the test is its instance.
VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description) {
  // A library assertion becomes a test failure and execution continues, instead of halting the
  // run.
  ADD_FAILURE() << FileName << ":" << LineNumber << ": " << Description;
}

namespace {

using Formatter = std::function<UINTN(char *buffer, UINTN size)>;

struct Case {
  const char *label;
  std::string expected;
  // Writes into the given buffer of the given size and returns the engine's character count.
  Formatter format;
};

// Builds a %f argument: bit 63 is the sign, the integer part starts at bit 30, and the fraction in
// the low 30 bits is read as nine decimal digits. For example, (false, 1, 500000000) prints
// "1.500000000"; a fraction of 1000000000 is out of range and prints the marker string instead.
constexpr UINT64 fixed(bool negative, UINT64 integer, UINT64 fraction) {
  return (negative ? 0x8000000000000000ull : 0) | integer << 30 | fraction;
}

TEST(PrintEngine, FormatsTheDirectives) {
  static const GUID guid = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  static const EFI_TIME time = {2026, 12, 31, 23, 59, 58, 0, 0, 0, 0, 0};
  // Only the l modifier keeps 64 bits for %x, and %p always prints 16 digits. %s is UTF-16 in the
  // engine, a comma drops zero fill, an unknown conversion prints its letter, a directive cut off
  // at the end prints nothing, and a bare "\n" or "\n\r" comes out as "\r\n".
  const Case cases[] = {
      {"width", "  -42", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%5d", -42); }},
      {"left justify", "-42  |", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%-5d|", -42); }},
      {"zero fill after sign", "-0042", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%05d", -42); }},
      {"comma", "1,200,000", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%,d", 1200000); }},
      {"comma negative", "-1,234", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%,d", -1234); }},
      {"comma stops zero fill", "    1,234", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%0,9d", 1234); }},
      {"sign", "+5", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%+d", 5); }},
      {"blank", " 5", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "% d", 5); }},
      {"32-bit minimum", "-2147483648", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%d", INT32_MIN); }},
      {"long negative", "-81985529216486895",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%ld", -0x123456789ABCDEFll); }},
      {"hex 32-bit", "FFFFFFFF", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%x", 0xFFFFFFFFu); }},
      {"hex truncated to 32 bits", "FFFFFFFF",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%x", 0x1FFFFFFFFull); }},
      {"hex long", "1FFFFFFFF", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%lx", 0x1FFFFFFFFull); }},
      {"X zero fill", "0000001A", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%08X", 0x1A); }},
      {"x blank fill, digits upper case", "      1A", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%8x", 0x1A); }},
      {"pointer", "00000000DEADBEEF", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%p", 0xDEADBEEFull); }},
      {"width argument", "   7|", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%*d|", 4, 7); }},
      {"negative width argument justifies left", "7   |",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%*d|", -4, 7); }},
      {"sign on hex", "+1A", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%+x", 0x1A); }},
      {"blank on hex", " 1A", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "% x", 0x1A); }},
      {"pointer drops the sign", "00000000DEADBEEF",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%+p", 0xDEADBEEFull); }},
      {"8-bit string", "abc", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%a", "abc"); }},
      {"null string", "<null string>",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%a", (const char *)nullptr); }},
      {"precision", "abc", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%.3a", "abcdef"); }},
      {"string field", "ab   |", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%-5a|", "ab"); }},
      {"UTF-16 string", "wide", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%s", u"wide"); }},
      {"character", "A", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%c", u'A'); }},
      {"guid", "12345678-9ABC-DEF0-0123-456789ABCDEF",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%g", &guid); }},
      {"null guid", "<null guid>", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%g", (GUID *)nullptr); }},
      {"time", "12/31/2026  23:59", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%t", &time); }},
      {"null time", "<null time>", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%t", (EFI_TIME *)nullptr); }},
      {"fixed one and a half", "1.500000000",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%f", fixed(false, 1, 500000000)); }},
      {"fixed small fraction", "0.000000005",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%f", fixed(false, 0, 5)); }},
      {"fixed negative", "-12.250000000",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%f", fixed(true, 12, 250000000)); }},
      {"fixed bad fraction", "<OrvaneDouble>",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%f", fixed(false, 1, 1000000000)); }},
      {"line feed", "a\r\nb", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "a\nb"); }},
      {"line feed then return", "a\r\nb", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "a\n\rb"); }},
      {"return then line feed", "a\r\nb", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "a\r\nb"); }},
      {"lone return", "a\rb", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "a\rb"); }},
      {"percent", "100%", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "100%%"); }},
      {"unknown conversion", "q", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "%q"); }},
      {"format ends in a directive", "x", [](char *b, UINTN n) { return Z4KSPrint(b, n, 0, "x%5"); }},
      {"wide format", "7 ok",
       [](char *b, UINTN n) { return Z4KSPrint(b, n, Z4K_PRINT_FORMAT_WIDE, u"%d %a", 7, "ok"); }},
  };
  for (const auto &c : cases) {
    char buffer[128];
    // The 0x55 fill makes a missing terminator show up as a wrong string rather than a lucky
    // match.
    std::memset(buffer, 0x55, sizeof buffer);
    UINTN count = c.format(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.label;
    // The count excludes the terminator.
    EXPECT_EQ(count, c.expected.size()) << c.label;
  }
}

TEST(PrintEngine, BufferLimitsAndCounting) {
  char small[4];
  std::memset(small, 0x55, sizeof small);
  // A 4-byte buffer keeps 3 characters plus the terminator, and the return counts what was
  // written, not what the format wanted.
  EXPECT_EQ(Z4KSPrint(small, sizeof small, 0, "abcdef"), 3u);
  EXPECT_EQ(std::string(small), "abc");

  char untouched[4] = {'x', 'y', 'z', 0};
  // A zero size writes nothing, not even a terminator.
  EXPECT_EQ(Z4KSPrint(untouched, 0, 0, "abc"), 0u);
  EXPECT_EQ(std::string(untouched), "xyz");

  // Count-only mode needs no buffer: "%5d\n" is 5 field characters plus "\r\n" = 7.
  EXPECT_EQ(Z4KSPrint(nullptr, 0, Z4K_PRINT_COUNT_ONLY, "%5d\n", 1), 7u);
  // The most negative width taken from the arguments: a bounded field, not four billion fill characters.
  EXPECT_EQ(Z4KSPrint(nullptr, 0, Z4K_PRINT_COUNT_ONLY, "%*d", INT32_MIN, 1), 4096u);

  CHAR16 wide[8];
  // For wide output both the size and the count are in CHAR16 units; a size of 3 keeps 2
  // characters plus the terminator.
  EXPECT_EQ(Z4KSPrint(wide, 8, Z4K_PRINT_OUTPUT_WIDE, "%a=%d", "n", 42), 4u);
  EXPECT_EQ(std::u16string(wide), u"n=42");
  EXPECT_EQ(Z4KSPrint(wide, 3, Z4K_PRINT_OUTPUT_WIDE, "abcdef"), 2u);
  EXPECT_EQ(std::u16string(wide), u"ab");
}

// A console that keeps what is written to it.
struct CapturedConsole {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol{};
  EFI_SYSTEM_TABLE table{};
  std::u16string text;
  bool fail = false;
  // The gST in place before construction, restored by the destructor.
  EFI_SYSTEM_TABLE *saved = nullptr;

  // The callback reaches the instance through this static, so only one instance may exist at a
  // time; the destructor clears it.
  static CapturedConsole *live;
  static EFI_STATUS EFIAPI output(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *string) {
    if (live->fail) {
      return EFI_DEVICE_ERROR;
    }
    live->text += string;
    return EFI_SUCCESS;
  }
  // Installs a system table whose only non-zero field is ConOut, so code under test that reads any
  // other field sees zeros.
  CapturedConsole() {
    live = this;
    protocol.OutputString = output;
    table.ConOut = &protocol;
    saved = gST;
    gST = &table;
  }
  ~CapturedConsole() {
    gST = saved;
    live = nullptr;
  }
};
CapturedConsole *CapturedConsole::live = nullptr;

TEST(ConsolePrint, LineEndsAndNarrowStrings) {
  struct PrintCase {
    const char *label;
    std::u16string expected;
    // Prints through the console and returns the library's count, which the loop compares against
    // the captured text length.
    std::function<UINTN()> print;
  };
  // Unlike the engine, Z4KPrintf takes %s as 8-bit text and prints %u as signed; the count
  // includes the "\r" inserted before "\n".
  const PrintCase cases[] = {
      {"line feed gets its return", u"done\r\n", [] { return Z4KPrintf("done\n"); }},
      {"return and line feed stay", u"done\r\n", [] { return Z4KPrintf("done\r\n"); }},
      {"%s takes 8-bit text", u"[file:7] fn() ", [] { return Z4KPrintf("[%s:%d] %s() ", "file", 7, "fn"); }},
      {"%u prints as %d", u"-1", [] { return Z4KPrintf("%u", -1); }},
      {"debug print is the same", u"x\r\n", [] { return Z4KDebugPrintf("x\n"); }},
  };
  for (const auto &c : cases) {
    CapturedConsole console;
    UINTN count = c.print();
    EXPECT_EQ(console.text, c.expected) << c.label;
    EXPECT_EQ(count, c.expected.size()) << c.label;
  }
  CapturedConsole refusing;
  refusing.fail = true;
  // When the console's output fails, the count is 0.
  EXPECT_EQ(Z4KPrintf("text"), 0u);
}

TEST(ConsolePrint, StringPrintRewritesDirectives) {
  char buffer[4096];
  // %s and %S both take 8-bit text, and %p prints 0x10 as "10" with no padding, unlike the
  // engine's %p; that gives "a|b|10", 6 characters.
  EXPECT_EQ(Z4KSPrintf(buffer, "%s|%S|%p", "a", "b", 0x10u), 6u);
  EXPECT_EQ(std::string(buffer), "a|b|10");
}

TEST(ConsolePrint, HexDumpRows) {
  CapturedConsole console;
  // Rows of 16 hex bytes, then their characters, with '.' for 0x00, 0x7F and the control bytes;
  // 0x20 stays a space. The 2-byte last row is padded with 14 × 3 blanks so its text column lines
  // up.
  const UINT8 bytes[18] = {'H', 'i', 0, 0x7F, 0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 'Z', '~'};
  Z4KHexDump(bytes, sizeof bytes);
  std::u16string expected = u"48 69 00 7F 20 01 02 03 04 05 06 07 08 09 0A 0B Hi.. ...........\r\n"
                            u"5A 7E " +
                            std::u16string(14 * 3, u' ') + u"Z~\r\n";
  EXPECT_EQ(console.text, expected);
}

class DebugTrace : public ::testing::Test {
protected:
  // The level and the enable flag are shared state, so they are reset both before and after each
  // test.
  void SetUp() override {
    Z4KSetDebugLevel(0);
    Z4KEnableDebug(FALSE);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(DebugTrace, LevelAndCategoryMask) {
  struct Step {
    INT32 set;
    UINT32 mask;
  };
  Z4KEnableDebug(TRUE);
  // The low nibble of a positive value replaces the level and the higher bits add categories; a
  // negative value removes its categories, and 0 clears both.
  const Step steps[] = {
      {0x43, 0x43},   // level 3 and the time-stamp category
      {5, 0x45},      // the level nibble is replaced
      {0x100, 0x145}, // a category is added
      {-0x40, 0x105}, // a category is removed
      {0, 0},         // everything cleared
  };
  for (const auto &step : steps) {
    Z4KSetDebugLevel(step.set);
    EXPECT_EQ(Z4KDebugMask(), step.mask) << step.set;
  }
  EXPECT_FALSE(Z4KDebugEnabled()); // an all-zero mask turns the trace off

  Z4KEnableDebug(TRUE);
  Z4KSetDebugLevel(0x43);
  struct Query {
    UINT32 level;
    bool enabled;
  };
  // A query passes when its low nibble does not exceed level 3 and all its category bits are in
  // the mask: 0x43 passes, while 0x44 fails on level 4 and 0x80 fails on its category.
  for (const auto &q : {Query{3, true}, Query{4, false}, Query{1, true}, Query{0x40, true}, Query{0x80, false},
                        Query{0x43, true}, Query{0x44, false}}) {
    EXPECT_EQ(Z4KDebugLevelEnabled(q.level) != 0, q.enabled) << q.level;
  }
  Z4KEnableDebug(FALSE);
  EXPECT_FALSE(Z4KDebugLevelEnabled(3)); // the effective mask is 0 while the trace is off
}

TEST_F(DebugTrace, LinesNameFileLineAndFunction) {
  CapturedConsole console;
  Z4KEnableDebug(TRUE);
  Z4KSetDebugLevel(3);
  // The prefix keeps only the file's base name, without its directory (backslash or slash) or
  // extension; a level-4 trace stays hidden at level 3, and %x prints upper case.
  Z4KDebugTrace(3, "LibZ4KPkg\\src\\generic\\stdlib\\shell\\ShlOrvaneMem.c", 38, "Z4KFree",
                "ERROR:Try to free the null pointer.\n");
  Z4KDebugTrace(4, "a/b/Detail.cpp", 1, "Hidden", "not shown\n");
  Z4KDebugTrace(3, "src/generic/smi/smi.cpp", 12, "QelsaInit", "value %s=%x\n", "port", 0xB2);
  EXPECT_EQ(console.text, u"[ShlOrvaneMem:38] Z4KFree() ERROR:Try to free the null pointer.\r\n"
                          u"[smi:12] QelsaInit() value port=B2\r\n");

  console.text.clear();
  Z4KSetDebugLevel(0);
  // At level 0 even a level-1 trace prints nothing.
  Z4KDebugTrace(1, "x.c", 1, "f", "gone\n");
  EXPECT_TRUE(console.text.empty());
}

} // namespace
