// The end-of-boot report the tool prints: console, serial, how the boot
// ended, leaked allocations, service misuse, and optionally the trace.
#pragma once

#include <ostream>

#include "VirtualPlatform/Services/Firmware.h"

namespace vp::cli {

struct ReportOptions {
  bool screen = true;
  bool transcript = false;
  bool trace = false;
};

std::string describe(const BootOutcome &outcome);
void printReport(std::ostream &out, Firmware &firmware, const BootOutcome &outcome, const ReportOptions &options);

} // namespace vp::cli
