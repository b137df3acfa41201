// Text console: an output cell grid with attributes, cursor and a transcript,
// and an input queue fed from a key script.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <Uefi.h>

namespace vp {

class Clock;

struct Cell {
  char16_t ch = u' ';
  uint8_t attribute = 0x07;
};

struct TextMode {
  uint32_t columns;
  uint32_t rows;
};

class ConsoleOut {
public:
  explicit ConsoleOut(std::vector<TextMode> modes = {{80, 25}, {80, 50}, {100, 31}});

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol() { return &protocol_.api; }

  EFI_STATUS reset();
  EFI_STATUS output(const char16_t *text);
  EFI_STATUS test(const char16_t *text) const;
  EFI_STATUS queryMode(UINTN mode, UINTN *columns, UINTN *rows) const;
  EFI_STATUS setMode(UINTN mode);
  EFI_STATUS setAttribute(UINTN attribute);
  EFI_STATUS clear();
  EFI_STATUS setCursor(UINTN column, UINTN row);
  EFI_STATUS enableCursor(bool visible);

  uint32_t columns() const { return modes_[mode_.Mode].columns; }
  uint32_t rows() const { return modes_[mode_.Mode].rows; }
  const Cell &cell(uint32_t column, uint32_t row) const { return grid_[row * columns() + column]; }
  /// One row's characters, trailing spaces removed, as UTF-8.
  std::string rowText(uint32_t row) const;
  /// The whole screen, one line per row, trailing blank rows removed.
  std::string screenText() const;
  /// Everything written since boot, in order, as UTF-8 (control characters kept).
  const std::string &transcript() const { return transcript_; }
  uint32_t cursorColumn() const { return static_cast<uint32_t>(mode_.CursorColumn); }
  uint32_t cursorRow() const { return static_cast<uint32_t>(mode_.CursorRow); }
  uint8_t attribute() const { return static_cast<uint8_t>(mode_.Attribute); }

  /// Receives what a person at a terminal would see, as VT100 text (strings, cursor moves, clears, colours).
  void setMirror(std::function<void(std::string_view)> mirror) { mirror_ = std::move(mirror); }

private:
  struct Wrapper {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL api;
    ConsoleOut *self;
  };
  static ConsoleOut &from(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *api);
  static EFI_STATUS EFIAPI OutReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI OutString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI OutTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String);
  static EFI_STATUS EFIAPI OutQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode, UINTN *Columns, UINTN *Rows);
  static EFI_STATUS EFIAPI OutSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Mode);
  static EFI_STATUS EFIAPI OutSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute);
  static EFI_STATUS EFIAPI OutClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI OutSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row);
  static EFI_STATUS EFIAPI OutEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible);
  void put(char16_t ch);
  void newLine();
  void scroll();
  void mirror(std::string_view text) const;
  void mirrorAttribute() const;

  std::vector<TextMode> modes_;
  std::vector<Cell> grid_;
  EFI_SIMPLE_TEXT_OUTPUT_MODE mode_{};
  Wrapper protocol_{};
  std::string transcript_;
  std::function<void(std::string_view)> mirror_;
};

struct ScriptedKey {
  uint16_t scanCode = 0;
  char16_t unicode = 0;
  bool operator==(const ScriptedKey &) const = default;
};

/// The key a key-script name stands for ("ENTER", "F5", "PGDN", ...).
std::optional<ScriptedKey> namedKey(std::string_view name);

/// Keys typed live (a person at a terminal), read once the key script has run out.
class KeySource {
public:
  virtual ~KeySource() = default;
  /// Waits up to `waitMs` of real time for typed keys and appends them; false once the source has closed.
  virtual bool poll(std::deque<ScriptedKey> &keys, int waitMs) = 0;
};

class ConsoleIn {
public:
  ConsoleIn();

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *protocol() { return &protocol_.api; }
  /// Creates the WaitForKey event; done once the event service exists.
  void setWaitEvent(EFI_EVENT event) { protocol_.api.WaitForKey = event; }

  /// Key script: plain characters, "\r", "\n", and {ESC} {UP} {DOWN} {LEFT} {RIGHT} {F1}..{F12} {ENTER} {BS}.
  void push(std::string_view script);
  void push(ScriptedKey key) { keys_.push_back(key); }
  bool empty() const { return keys_.empty(); }
  size_t pending() const { return keys_.size(); }
  EFI_STATUS read(EFI_INPUT_KEY *key);
  uint64_t emptyReads() const { return emptyReads_; }

  /// The clock an empty poll moves, and what ends the run when a wait for a key can never be met.
  void connect(Clock &clock, std::function<void(const std::string &)> onStarved);
  /// Keys typed at a terminal, read after the script (not owned; null detaches).
  void setLiveSource(KeySource *source) { live_ = source; }
  /// A live source is attached and still open.
  bool live() const { return live_ != nullptr && liveOpen_; }
  /// A key is waiting, after asking the live source (waiting up to `waitMs` of real time).
  bool keyReady(int waitMs = 0);
  /// The run ended because a key was awaited that neither the script nor a terminal could give.
  bool starved() const { return starved_; }
  /// ... and it was a terminal that nobody typed at.
  bool starvedAtTerminal() const { return starvedAtTerminal_; }
  /// The terminal has been waited on for `liveIdleLimit` since its last key: nobody is typing.
  bool liveIdleOver() const { return live() && liveIdle_ >= liveIdleLimit; }
  /// Ends the run: `wait` (e.g. "WaitForEvent on ConIn.WaitForKey") waits for a key nothing gives.
  [[noreturn]] void starve(const std::string &wait);

  /// Consecutive reads from an empty script after which the run ends (a tool waiting for a key).
  static constexpr uint64_t maxEmptyReads = 100000;
  /// Virtual time one read that finds no key costs, so that a polling loop moves the clock.
  static constexpr uint64_t emptyReadNs = 10'000;
  /// Empty reads in a row after which a poll of the live source waits, so a waiting loop spares the CPU.
  static constexpr uint64_t liveBusyReads = 64;
  static constexpr int liveWaitMs = 10;
  /// Real time a terminal may be waited on without a key before the run ends: a wait never hangs.
  static constexpr std::chrono::seconds liveIdleLimit{15};

private:
  struct Wrapper {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL api;
    ConsoleIn *self;
  };
  static ConsoleIn &from(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *api);
  static EFI_STATUS EFIAPI InReset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN Extended);
  static EFI_STATUS EFIAPI InReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);

  Wrapper protocol_{};
  std::deque<ScriptedKey> keys_;
  uint64_t emptyReads_ = 0;
  Clock *clock_ = nullptr;
  std::function<void(const std::string &)> onStarved_;
  KeySource *live_ = nullptr;
  bool liveOpen_ = true;
  /// Real time spent waiting on the terminal since its last key.
  std::chrono::steady_clock::duration liveIdle_{};
  bool starved_ = false;
  bool starvedAtTerminal_ = false;
};

/// Parses a key script; throws std::invalid_argument on an unknown {NAME}.
std::vector<ScriptedKey> parseKeyScript(std::string_view script);

} // namespace vp
