/*
 * Implements the text output and text input protocols for firmware running on the platform.
 * ConsoleOut keeps a character-cell grid for the current mode, with the cursor and attribute in
 * the protocol's mode structure. Every string is also appended to a UTF-8 transcript and, when a
 * mirror callback is set, sent to a terminal with ANSI escape sequences for colour, clearing and
 * cursor moves. ConsoleIn serves keys from a queue filled by key scripts or polled from a live
 * terminal. On each empty read it advances the machine clock, and it ends the run with a RunFault
 * once input is judged to have run dry. The static EFIAPI entry points recover the owning object
 * from the protocol pointer through the self pointer set in each constructor.
 */
#include "VirtualPlatform/Services/Console.h"

#include <cstdio>
#include <stdexcept>

#include "VirtualPlatform/Machine/Clock.h"
#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Services/Text.h"

namespace vp {

namespace {
constexpr uint8_t defaultAttribute = 0x07;
// Box-drawing and block characters are on every text console firmware draws.
bool printable(char16_t ch) {
  // Only control characters below 0x20 are dropped, and the few that put handles are dealt with
  // before this check.
  return ch >= 0x20;
}

// The text colours of the console attribute in the terminal's colour order.
constexpr uint8_t ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint8_t brightForeground = 0x08;

// "{" begins a key name in a script, so a literal brace is written {LBRACE}.
const std::pair<std::string_view, ScriptedKey> keyNames[] = {
    {"ESC", {SCAN_ESC, 0}},      {"UP", {SCAN_UP, 0}},          {"DOWN", {SCAN_DOWN, 0}}, {"LEFT", {SCAN_LEFT, 0}},
    {"RIGHT", {SCAN_RIGHT, 0}},  {"HOME", {SCAN_HOME, 0}},      {"END", {SCAN_END, 0}},   {"DEL", {SCAN_DELETE, 0}},
    {"PGUP", {SCAN_PAGE_UP, 0}}, {"PGDN", {SCAN_PAGE_DOWN, 0}}, {"ENTER", {0, u'\r'}},    {"BS", {0, u'\b'}},
    {"TAB", {0, u'\t'}},         {"F1", {SCAN_F1, 0}},          {"F2", {SCAN_F2, 0}},     {"F3", {0x000D, 0}},
    {"F4", {0x000E, 0}},         {"F5", {0x000F, 0}},           {"F6", {0x0010, 0}},      {"F7", {0x0011, 0}},
    {"F8", {0x0012, 0}},         {"F9", {0x0013, 0}},           {"F10", {SCAN_F10, 0}},   {"F11", {0x0015, 0}},
    {"F12", {0x0016, 0}},        {"LBRACE", {0, u'{'}},
};
} // namespace

// A linear, case-sensitive lookup of the exact name between the braces.
std::optional<ScriptedKey> namedKey(std::string_view name) {
  for (const auto &[keyName, key] : keyNames) {
    if (keyName == name) {
      return key;
    }
  }
  return std::nullopt;
}

// Firmware-facing entry points of the two protocols.
EFI_STATUS EFIAPI ConsoleOut::OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN) {
  return from(This).reset();
}
EFI_STATUS EFIAPI ConsoleOut::OutString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *s) {
  return from(This).output(s);
}
EFI_STATUS EFIAPI ConsoleOut::OutTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *s) {
  return from(This).test(s);
}
EFI_STATUS EFIAPI ConsoleOut::OutQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN m, UINTN *c, UINTN *r) {
  return from(This).queryMode(m, c, r);
}
EFI_STATUS EFIAPI ConsoleOut::OutSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN m) {
  return from(This).setMode(m);
}
EFI_STATUS EFIAPI ConsoleOut::OutSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN a) {
  return from(This).setAttribute(a);
}
EFI_STATUS EFIAPI ConsoleOut::OutClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  return from(This).clear();
}
EFI_STATUS EFIAPI ConsoleOut::OutSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN c, UINTN r) {
  return from(This).setCursor(c, r);
}
EFI_STATUS EFIAPI ConsoleOut::OutEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN v) {
  return from(This).enableCursor(v != 0);
}
EFI_STATUS EFIAPI ConsoleIn::InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, BOOLEAN) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ConsoleIn::InReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *key) {
  return from(This).read(key);
}

ConsoleOut::ConsoleOut(std::vector<TextMode> modes) : modes_(std::move(modes)) {
  protocol_.self = this;
  auto &api = protocol_.api;
  api.Reset = &OutReset;
  api.OutputString = &OutString;
  api.TestString = &OutTestString;
  api.QueryMode = &OutQueryMode;
  api.SetMode = &OutSetMode;
  api.SetAttribute = &OutSetAttribute;
  api.ClearScreen = &OutClearScreen;
  api.SetCursorPosition = &OutSetCursorPosition;
  api.EnableCursor = &OutEnableCursor;
  api.Mode = &mode_;
  mode_.MaxMode = static_cast<INT32>(modes_.size());
  mode_.Attribute = defaultAttribute;
  mode_.CursorVisible = TRUE;
  // Every cell starts as a space in the default attribute, so rowText of an untouched row is
  // empty.
  grid_.assign(columns() * rows(), Cell{u' ', defaultAttribute});
}

ConsoleOut &ConsoleOut::from(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *api) {
  return *reinterpret_cast<Wrapper *>(api)->self;
}

EFI_STATUS ConsoleOut::reset() {
  mode_.Attribute = defaultAttribute;
  return clear();
}

void ConsoleOut::scroll() {
  uint32_t width = columns();
  std::copy(grid_.begin() + width, grid_.end(), grid_.begin());
  // The freed bottom row takes the current attribute, not the default.
  std::fill(grid_.end() - width, grid_.end(), Cell{u' ', attribute()});
}

void ConsoleOut::newLine() {
  // On the last row the grid scrolls and the cursor row stays at rows() - 1.
  if (mode_.CursorRow + 1 >= static_cast<INT32>(rows())) {
    scroll();
  } else {
    ++mode_.CursorRow;
  }
}

void ConsoleOut::put(char16_t ch) {
  switch (ch) {
  case u'\r':
    // A carriage return only moves to column 0, and a line feed only moves down a row. Text needs
    // both to start a fresh line.
    mode_.CursorColumn = 0;
    return;
  case u'\n':
    newLine();
    return;
  case u'\b':
    if (mode_.CursorColumn > 0) {
      --mode_.CursorColumn;
    }
    return;
  default:
    break;
  }
  if (!printable(ch)) {
    return;
  }
  grid_[mode_.CursorRow * columns() + mode_.CursorColumn] = Cell{ch, attribute()};
  // Writing into the last column wraps. On an 80-column mode, a character at column 79 leaves the
  // cursor at column 0 of the next row, or on the last row after a scroll.
  if (++mode_.CursorColumn >= static_cast<INT32>(columns())) {
    mode_.CursorColumn = 0;
    newLine();
  }
}

void ConsoleOut::mirror(std::string_view text) const {
  if (mirror_) {
    mirror_(text);
  }
}

void ConsoleOut::mirrorAttribute() const {
  if (!mirror_) {
    return;
  }
  uint8_t value = attribute();
  char sgr[32];
  // Bright foregrounds use the 90-series codes. For example, attribute 0x1F gives foreground 90 +
  // 7 = 97 and background 40 + ansiColour[1] = 44, so the sequence is ESC[0;97;44m.
  std::snprintf(sgr, sizeof sgr, "\x1b[0;%d;%dm", ((value & brightForeground) ? 90 : 30) + ansiColour[value & 7],
                40 + ansiColour[(value >> 4) & 7]);
  mirror_(sgr);
}

EFI_STATUS ConsoleOut::output(const char16_t *text) {
  if (text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto string = readCString16(text);
  auto utf8 = toUtf8(string);
  // The mirror and the transcript get the string as written, control characters included, while
  // the grid applies them through put.
  mirror(utf8);
  transcript_ += utf8;
  for (char16_t ch : string) {
    put(ch);
  }
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::test(const char16_t *text) const {
  // Any non-null string is accepted, because put silently drops what it cannot show.
  return text == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::queryMode(UINTN mode, UINTN *columns, UINTN *rows) const {
  if (columns == nullptr || rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (mode >= modes_.size()) {
    return EFI_UNSUPPORTED;
  }
  *columns = modes_[mode].columns;
  *rows = modes_[mode].rows;
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::setMode(UINTN mode) {
  if (mode >= modes_.size()) {
    return EFI_UNSUPPORTED;
  }
  mode_.Mode = static_cast<INT32>(mode);
  grid_.assign(columns() * rows(), Cell{u' ', attribute()});
  mode_.CursorColumn = 0;
  mode_.CursorRow = 0;
  mirror("\x1b[2J\x1b[H");
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::setAttribute(UINTN attribute) {
  // Values above 0x7F are refused, so the background is always one of eight colours.
  if (attribute > 0x7F) {
    return EFI_UNSUPPORTED;
  }
  mode_.Attribute = static_cast<INT32>(attribute);
  mirrorAttribute();
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::clear() {
  std::fill(grid_.begin(), grid_.end(), Cell{u' ', attribute()});
  mode_.CursorColumn = 0;
  mode_.CursorRow = 0;
  mirror("\x1b[2J\x1b[H");
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::setCursor(UINTN column, UINTN row) {
  if (column >= columns() || row >= rows()) {
    return EFI_UNSUPPORTED;
  }
  mode_.CursorColumn = static_cast<INT32>(column);
  mode_.CursorRow = static_cast<INT32>(row);
  if (mirror_) {
    char move[32];
    // ANSI positions are 1-based, so cursor (0,0) is sent as ESC[1;1H.
    std::snprintf(move, sizeof move, "\x1b[%u;%uH", static_cast<unsigned>(row + 1), static_cast<unsigned>(column + 1));
    mirror_(move);
  }
  return EFI_SUCCESS;
}

EFI_STATUS ConsoleOut::enableCursor(bool visible) {
  // Only the mode field changes; nothing is sent to the mirror.
  mode_.CursorVisible = visible ? TRUE : FALSE;
  return EFI_SUCCESS;
}

std::string ConsoleOut::rowText(uint32_t row) const {
  std::u16string text;
  for (uint32_t c = 0; c < columns(); ++c) {
    text.push_back(cell(c, row).ch);
  }
  // Trailing blanks are trimmed, so a row of spaces becomes an empty string.
  while (!text.empty() && text.back() == u' ') {
    text.pop_back();
  }
  return toUtf8(text);
}

std::string ConsoleOut::screenText() const {
  std::vector<std::string> lines;
  for (uint32_t r = 0; r < rows(); ++r) {
    lines.push_back(rowText(r));
  }
  // Trailing empty rows are dropped, and every row kept ends in a newline; a blank screen yields
  // "".
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  std::string out;
  for (auto &line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

ConsoleIn::ConsoleIn() {
  protocol_.self = this;
  protocol_.api.Reset = &InReset;
  protocol_.api.ReadKeyStroke = &InReadKeyStroke;
}

ConsoleIn &ConsoleIn::from(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *api) {
  return *reinterpret_cast<Wrapper *>(api)->self;
}

void ConsoleIn::push(std::string_view script) {
  // The whole script is parsed before anything is queued, so a script that throws adds no keys.
  for (auto key : parseKeyScript(script)) {
    keys_.push_back(key);
  }
}

void ConsoleIn::connect(Clock &clock, std::function<void(const std::string &)> onStarved) {
  clock_ = &clock;
  onStarved_ = std::move(onStarved);
}

bool ConsoleIn::keyReady(int waitMs) {
  // The live terminal is polled only when the script queue is empty.
  if (keys_.empty() && live()) {
    auto start = std::chrono::steady_clock::now();
    liveOpen_ = live_->poll(keys_, waitMs);
    // Idle time builds up across polls that bring nothing and drops to zero as soon as any key
    // arrives.
    liveIdle_ =
        keys_.empty() ? liveIdle_ + (std::chrono::steady_clock::now() - start) : std::chrono::steady_clock::duration{};
  }
  return !keys_.empty();
}

void ConsoleIn::starve(const std::string &wait) {
  std::string why =
      wait + (live() ? ": no key typed at the terminal for " + std::to_string(liveIdleLimit.count()) + " s"
                     : ": waiting for a key that the key script does not hold");
  starved_ = true;
  starvedAtTerminal_ = live();
  if (onStarved_) {
    onStarved_(why);
  }
  // Records why and where input ran dry, tells the callback, then throws, so this never returns.
  throw RunFault{why};
}

EFI_STATUS ConsoleIn::read(EFI_INPUT_KEY *key) {
  if (key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The first liveBusyReads empty reads poll without waiting. After that, each read waits up to
  // liveWaitMs, so a firmware busy-polling for a key does not spin the host.
  if (!keyReady(emptyReads_ >= liveBusyReads ? liveWaitMs : 0)) {
    ++emptyReads_;
    if (clock_ != nullptr) {
      // Each empty read moves modelled time forward, so firmware timeouts that poll for a key
      // still expire.
      clock_->advance(emptyReadNs);
    }
    // With a live terminal the limit is idle wall time; with scripts only, it is the number of
    // consecutive empty reads.
    if (live() ? liveIdleOver() : emptyReads_ >= maxEmptyReads) {
      starve(live() ? "ConIn.ReadKeyStroke" : "ConIn.ReadKeyStroke polled " + std::to_string(emptyReads_) + " times");
    }
    return EFI_NOT_READY;
  }
  // Any successful read resets the count of empty reads.
  emptyReads_ = 0;
  key->ScanCode = keys_.front().scanCode;
  key->UnicodeChar = keys_.front().unicode;
  keys_.pop_front();
  return EFI_SUCCESS;
}

std::vector<ScriptedKey> parseKeyScript(std::string_view script) {
  std::vector<ScriptedKey> keys;
  std::u16string text = toUtf16(script);
  for (size_t i = 0; i < text.size(); ++i) {
    // "{NAME}" becomes one named key, and an unknown name or a missing "}" throws
    // std::invalid_argument. A lone "}" is an ordinary character. For example, "ab{ENTER}" gives
    // 'a', 'b' and a carriage return.
    if (text[i] == u'{') {
      auto close = text.find(u'}', i);
      if (close == std::u16string::npos) {
        throw std::invalid_argument("key script: '{' without '}'");
      }
      std::string name = toUtf8(text.substr(i + 1, close - i - 1));
      auto key = namedKey(name);
      if (!key) {
        throw std::invalid_argument("key script: unknown key {" + name + "}");
      }
      keys.push_back(*key);
      i = close;
      continue;
    }
    // Every other UTF-16 code unit becomes a key with scan code 0 and that character.
    keys.push_back(ScriptedKey{0, text[i]});
  }
  return keys;
}

} // namespace vp
