// Where a boot's keys come from: the --keys script when given; otherwise the
// terminal vp runs in (a person answers the prompts and sees the console as
// it is drawn); otherwise none, so a wait for a key ends the run.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/TerminalKeys.h"

namespace vp::cli {

class KeyInput {
public:
  /// Pushes the script or attaches the terminal; throws std::invalid_argument on a bad script.
  KeyInput(Firmware &firmware, const std::optional<std::string> &script, std::ostream &out);
  /// Detaches the terminal and puts its settings back.
  ~KeyInput();
  KeyInput(const KeyInput &) = delete;
  KeyInput &operator=(const KeyInput &) = delete;

  bool interactive() const { return terminal_ != nullptr; }

private:
  Firmware &firmware_;
  std::ostream &out_;
  std::unique_ptr<TerminalKeys> terminal_;
};

/// After a run that ended waiting for a key: says how to give one.
void explainKeyWait(Firmware &firmware, std::ostream &err);

} // namespace vp::cli
