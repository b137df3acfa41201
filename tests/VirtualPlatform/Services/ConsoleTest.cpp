/*
 * Tests the console services reached through the fixture's system table. ConOut draws into an
 * 80x25 cell screen with a transcript and an optional ANSI mirror. ConIn reads from a key script
 * and then from an optional live KeySource. The parsers turn key scripts and raw terminal bytes
 * into ScriptedKey lists. Tests that may block call ConIn inside firmware_->run, which turns an
 * endless wait into a Fault outcome with a reason instead of hanging.
 */
#include "ServicesFixture.h"

#include <stdexcept>

#include "VirtualPlatform/Services/Console.h"
#include "VirtualPlatform/Services/TerminalKeys.h"

namespace vp::test {
namespace {

using Console = ServicesTest;

TEST_F(Console, TextLandsInCellsWithAttributesAndWraps) {
  auto *out = st_->ConOut;
  // 0x4F colours "Hi"; the later 0x0F applies to the x's, so cell (79, 1) carries it.
  ASSERT_EQ(out->SetAttribute(out, 0x4F), EFI_SUCCESS);
  ASSERT_EQ(out->OutputString(out, const_cast<CHAR16 *>(u"Hi\r\n")), EFI_SUCCESS);
  ASSERT_EQ(out->SetAttribute(out, 0x0F), EFI_SUCCESS);
  // After "Hi\r\n" the cursor is at row 1, column 0: 80 x's fill row 1, the last 5 wrap to row 2,
  // and the cursor ends at column 5.
  std::u16string longLine(85, u'x');
  ASSERT_EQ(out->OutputString(out, longLine.data()), EFI_SUCCESS);
  auto &screen = firmware_->conOut();
  EXPECT_EQ(screen.cell(0, 0).ch, u'H');
  EXPECT_EQ(screen.cell(0, 0).attribute, 0x4F);
  EXPECT_EQ(screen.cell(79, 1).attribute, 0x0F);
  EXPECT_EQ(screen.rowText(2), "xxxxx"); // wrapped after 80 columns
  EXPECT_EQ(screen.cursorRow(), 2u);
  EXPECT_EQ(screen.cursorColumn(), 5u);
  // The transcript keeps the raw text with its CR LF, apart from the cell grid.
  EXPECT_EQ(screen.transcript().substr(0, 4), "Hi\r\n");
}

TEST_F(Console, ModesCursorAndClear) {
  auto *out = st_->ConOut;
  UINTN columns = 0, rows = 0;
  ASSERT_EQ(out->QueryMode(out, 0, &columns, &rows), EFI_SUCCESS);
  EXPECT_EQ(columns, 80u);
  EXPECT_EQ(rows, 25u);
  // MaxMode is one past the last mode number, so querying it is refused.
  EXPECT_EQ(out->QueryMode(out, out->Mode->MaxMode, &columns, &rows), EFI_UNSUPPORTED);
  // Columns run 0..79, so column 80 is out of range.
  EXPECT_EQ(out->SetCursorPosition(out, 80, 0), EFI_UNSUPPORTED);
  // "bottom" fills columns 10..15 of the last row; the line break there scrolls the screen up, so
  // that text ends on row 23 and "next" starts row 24.
  ASSERT_EQ(out->SetCursorPosition(out, 10, 24), EFI_SUCCESS);
  ASSERT_EQ(out->OutputString(out, const_cast<CHAR16 *>(u"bottom\r\nnext")), EFI_SUCCESS);
  // The last row scrolled up by one.
  EXPECT_EQ(firmware_->conOut().rowText(23), "          bottom");
  EXPECT_EQ(firmware_->conOut().rowText(24), "next");
  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  // rowText and screenText drop trailing blanks, so a cleared screen reads back empty.
  EXPECT_EQ(firmware_->conOut().screenText(), "");
  EXPECT_EQ(out->Mode->CursorRow, 0);
}

TEST(KeyScript, NamedKeysAndCharacters) {
  // Plain characters give a unicode value; brace names give either a character (ENTER gives '\r')
  // or a scan code (ESC, F10). An unknown name or an unclosed brace throws.
  auto keys = parseKeyScript("y{ENTER}{ESC}{F10}");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].unicode, u'y');
  EXPECT_EQ(keys[1].unicode, u'\r');
  EXPECT_EQ(keys[2].scanCode, SCAN_ESC);
  EXPECT_EQ(keys[3].scanCode, SCAN_F10);
  EXPECT_THROW(parseKeyScript("{NOPE}"), std::invalid_argument);
  EXPECT_THROW(parseKeyScript("{ESC"), std::invalid_argument);
}

// Lets expected keys be written as key scripts and compared with the decoder's output.
std::vector<ScriptedKey> script(std::string_view text) {
  return parseKeyScript(text);
}

// What a terminal sends for each key becomes the key the script names.
TEST(TerminalKeys, BytesBecomeTheKeysScriptsName) {
  struct Case {
    std::string bytes;
    std::string keys; // as a key script
  };
  // Covers DEL and BS both as backspace, CSI and SS3 arrows, a modifier parameter that is ignored,
  // numbered "~" codes, and unknown sequences that are consumed without a key.
  const Case cases[] = {
      {"y\r", "y{ENTER}"},
      {"\r\n", "{ENTER}"}, // CR LF from one Enter
      {"\n", "{ENTER}"},
      {"a\x7f\b", "a{BS}{BS}"},
      {"\t", "{TAB}"},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "{UP}{DOWN}{RIGHT}{LEFT}"},
      {"\x1bOA\x1bOD", "{UP}{LEFT}"}, // application cursor mode
      {"\x1b[1;5A", "{UP}"},          // with a modifier
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", "{HOME}{END}{HOME}{END}"},
      {"\x1b[3~\x1b[5~\x1b[6~", "{DEL}{PGUP}{PGDN}"},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", "{F1}{F2}{F3}{F4}"},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[24~", "{F1}{F5}{F6}{F10}{F12}"},
      {"\x1b[99~\x1b[Zx", "x"},   // unknown sequences are dropped
      {"\x1bx", "{ESC}x"},        // Esc, then a key
      {"\xc3\xa9", "\xc3\xa9"},   // UTF-8
      {"\xf0\x9f\x98\x80z", "z"}, // beyond one UTF-16 unit: dropped
      {"\x01\x03", ""},           // other control bytes
  };
  for (const auto &c : cases) {
    std::string pending = c.bytes;
    // false means more bytes may follow; every case is complete, so pending must be left empty.
    EXPECT_EQ(decodeTerminalKeys(pending, false), script(c.keys)) << c.keys;
    EXPECT_EQ(pending, "") << c.keys;
  }
}

// A sequence cut between two reads waits for its rest, unless no more is coming: then ESC is Esc.
TEST(TerminalKeys, CutSequencesWaitForTheirRest) {
  // Each cut is the start of a longer escape sequence or UTF-8 character. The "a" before it is
  // decoded and the cut stays in pending.
  for (std::string cut : {"\x1b", "\x1b[", "\x1b[1", "\x1bO", "\xc3"}) {
    std::string pending = "a" + cut;
    EXPECT_EQ(decodeTerminalKeys(pending, false), script("a"));
    EXPECT_EQ(pending, cut);
  }
  // The rest is appended to what was kept, so the decoder sees "\x1b[15~" whole.
  std::string pending = "\x1b[1";
  pending += "5~";
  EXPECT_EQ(decodeTerminalKeys(pending, false), script("{F5}"));
  pending = "\x1b";
  // true means input has ended, so a lone ESC is taken as the Esc key.
  EXPECT_EQ(decodeTerminalKeys(pending, true), script("{ESC}"));
  EXPECT_EQ(pending, "");
}

/// Keys a person types: after `delay` polls, `typed` arrive; then the terminal closes when `closes`.
class FakeTerminal : public KeySource {
public:
  FakeTerminal(int delay, std::string typed, bool closes) : delay_(delay), typed_(std::move(typed)), closes_(closes) {}
  // Counts every poll and, apart from those, the polls allowed to wait. The typed keys arrive on
  // exactly the delay-th poll. Once a closing terminal is past its delay, poll returns false.
  bool poll(std::deque<ScriptedKey> &keys, int waitMs) override {
    waits_ += waitMs > 0 ? 1 : 0;
    if (++polls_ == delay_) {
      for (auto key : parseKeyScript(typed_))
        keys.push_back(key);
    }
    return !(closes_ && polls_ > delay_);
  }
  // Public so the test can compare waiting polls with all polls.
  int polls_ = 0, waits_ = 0;

private:
  int delay_;
  std::string typed_;
  bool closes_;
};

TEST_F(Console, AnEmptyPollCostsVirtualTimeAndAnEndlessOneEndsTheRun) {
  auto *in = st_->ConIn;
  uint64_t before = firmware_->machine().clock().now();
  EFI_INPUT_KEY key{};
  // With no key and no live source, the read fails at once but still advances the clock by
  // emptyReadNs.
  EXPECT_EQ(in->ReadKeyStroke(in, &key), EFI_NOT_READY);
  EXPECT_EQ(firmware_->machine().clock().now() - before, ConsoleIn::emptyReadNs);
  // The busy loop never gets a key; run stops it as a Fault whose reason quotes the poll count.
  auto outcome = firmware_->run([&] {
    while (in->ReadKeyStroke(in, &key) == EFI_NOT_READY) {
    }
    ADD_FAILURE() << "a key came from nowhere";
  });
  EXPECT_EQ(outcome.kind, BootOutcome::Kind::Fault);
  EXPECT_EQ(outcome.reason, "ConIn.ReadKeyStroke polled 100000 times: waiting for a key that the key script does "
                            "not hold");
  EXPECT_TRUE(firmware_->conIn().starved());
  EXPECT_GE(firmware_->machine().clock().now() - before, ConsoleIn::maxEmptyReads * ConsoleIn::emptyReadNs);
}

TEST_F(Console, KeysTypedAtATerminalFollowTheScriptWhicheverWayTheyAreAwaited) {
  // The typed keys arrive only after 3 * liveBusyReads polls, so the busy loop must keep polling
  // the terminal; "b" and F5 arrive together.
  FakeTerminal terminal(3 * ConsoleIn::liveBusyReads, "b{F5}", false);
  firmware_->conIn().push("a");
  firmware_->conIn().setLiveSource(&terminal);
  auto *in = st_->ConIn;
  EFI_INPUT_KEY key{};
  UINTN index = 9;
  auto outcome = firmware_->run([&] {
    // The scripted "a" is read before anything from the live source.
    ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
    EXPECT_EQ(key.UnicodeChar, u'a');
    while (in->ReadKeyStroke(in, &key) == EFI_NOT_READY) {
    }
    EXPECT_EQ(key.UnicodeChar, u'b');
    // F5 is already queued, so the wait returns at once with index 0, the only event.
    ASSERT_EQ(bs_->WaitForEvent(1, &in->WaitForKey, &index), EFI_SUCCESS);
    ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
    EXPECT_EQ(key.ScanCode, 0x000F);
  });
  EXPECT_EQ(outcome.kind, BootOutcome::Kind::Returned) << outcome.reason;
  EXPECT_EQ(index, 0u);
  // A loop that keeps finding nothing lets the terminal wait in real time instead of spinning.
  EXPECT_GT(terminal.waits_, 0);
  // Some polls were allowed to wait, but not all of them.
  EXPECT_LT(terminal.waits_, terminal.polls_);
}

TEST_F(Console, AClosedTerminalEndsTheWaitLikeAnEmptyScript) {
  // Closes after 2 polls with nothing typed.
  FakeTerminal terminal(2, "", true);
  firmware_->conIn().setLiveSource(&terminal);
  UINTN index = 0;
  // The wait's return value is not checked: the run ends in a Fault instead.
  auto outcome = firmware_->run([&] { bs_->WaitForEvent(1, &st_->ConIn->WaitForKey, &index); });
  EXPECT_EQ(outcome.kind, BootOutcome::Kind::Fault);
  EXPECT_EQ(outcome.reason, "WaitForEvent on ConIn.WaitForKey: waiting for a key that the key script does not hold");
}

TEST_F(Console, TheMirrorDrawsWhatAPersonWouldSee) {
  std::string drawn;
  firmware_->conOut().setMirror([&](std::string_view text) { drawn += text; });
  auto *out = st_->ConOut;
  out->ClearScreen(out);
  out->SetAttribute(out, 0x4F);
  out->SetCursorPosition(out, 3, 1);
  out->OutputString(out, const_cast<CHAR16 *>(u"Y/N\r\n"));
  // Clear and home first; 0x4F becomes reset, bright white on red; ANSI positions count from 1, so
  // column 3, row 1 becomes 2;4.
  EXPECT_EQ(drawn, "\x1b[2J\x1b[H\x1b[0;97;41m\x1b[2;4HY/N\r\n");
}

} // namespace
} // namespace vp::test
