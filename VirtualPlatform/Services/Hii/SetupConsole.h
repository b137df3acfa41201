// The setup browser on the console cell grid, driven by the console's keys:
// Up/Down move, Enter follows a reference or steps a one-of to its next
// choice, '+'/'-' step a value up or down, F9 loads defaults, F10 saves, Esc
// goes back a form and leaves from the first. It leaves, too, when no key is
// left. What it did is noted in `log`.
#pragma once

#include <string>

namespace vp {

class Firmware;

/// Opens the first form set of the platform-setup class; false when there is none.
bool runSetupConsole(Firmware &firmware, std::string &log);

} // namespace vp
