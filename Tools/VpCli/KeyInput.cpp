/*
 * Picks where a boot's keys come from and undoes that choice on destruction. A script is pushed
 * once and nothing else is attached. A terminal on standard input becomes the live key source, and
 * console output is mirrored to out. With neither, no source is attached, so a wait for a key
 * starves.
 */
#include "Tools/VpCli/KeyInput.h"

#include <unistd.h>

namespace vp::cli {

namespace {
constexpr const char *plainAttributes = "\x1b[0m";
}

KeyInput::KeyInput(Firmware &firmware, const std::optional<std::string> &script, std::ostream &out)
    : firmware_(firmware), out_(out) {
  if (script) {
    firmware.conIn().push(*script);
    return;
  }
  if (isatty(STDIN_FILENO) == 0) {
    return;
  }
  terminal_ = std::make_unique<TerminalKeys>(STDIN_FILENO);
  firmware.conIn().setLiveSource(terminal_.get());
  firmware.conOut().setMirror(
      [this](std::string_view text) { out_.write(text.data(), static_cast<std::streamsize>(text.size())).flush(); });
}

KeyInput::~KeyInput() {
  // Only the terminal path attached anything. It is detached here in the body, before terminal_ is
  // destroyed, so the input never points at a freed source. The attributes are then reset and the
  // line is ended.
  if (terminal_) {
    firmware_.conIn().setLiveSource(nullptr);
    firmware_.conOut().setMirror(nullptr);
    out_ << plainAttributes << "\n";
    out_.flush();
  }
}

void explainKeyWait(Firmware &firmware, std::ostream &err) {
  if (firmware.conIn().starvedAtTerminal()) {
    err << "vp: the program waited for a key and none was typed; type the answer sooner, or give the keys with "
           "--keys\n";
  } else if (firmware.conIn().starved()) {
    err << "vp: the program waited for a key that no one can type: give the keys with --keys, or run vp in a "
           "terminal to type them\n";
  }
}

} // namespace vp::cli
