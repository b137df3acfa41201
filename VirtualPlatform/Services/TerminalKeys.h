// Keys typed by a person at a terminal: the terminal's bytes (VT100 escape
// sequences for arrows and function keys) become the keys a key script names.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <termios.h>

#include "VirtualPlatform/Services/Console.h"

namespace vp {

/// Decodes the terminal bytes in `pending` into keys and removes what it used. An escape sequence
/// cut short stays in `pending` for the next read, unless `flush` says no more bytes are coming
/// (a lone ESC is then the Esc key). Unknown sequences and other control bytes are dropped.
std::vector<ScriptedKey> decodeTerminalKeys(std::string &pending, bool flush);

/// A terminal put into raw mode (no echo, no line editing; Ctrl-C still interrupts) for as long
/// as the object lives; its settings come back on destruction and on SIGINT, SIGTERM or SIGHUP.
class TerminalKeys : public KeySource {
public:
  explicit TerminalKeys(int fd);
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys &) = delete;
  TerminalKeys &operator=(const TerminalKeys &) = delete;

  bool poll(std::deque<ScriptedKey> &keys, int waitMs) override;

  /// How long the rest of an escape sequence may take to arrive before a lone ESC counts as Esc.
  static constexpr int escapeWaitMs = 30;

private:
  bool readAvailable(int waitMs);

  int fd_;
  termios saved_{};
  bool open_ = true;
  std::string pending_;
};

} // namespace vp
