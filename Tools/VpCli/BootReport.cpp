/*
 * Writes the end-of-boot report in a fixed order: screen, console transcript, serial output,
 * trace, then how the boot ended, the allocations still held and the service misuse. The screen,
 * transcript and trace sections each appear only when their option is set, and serial only when
 * there is any. describe() turns an outcome into the one-line text that the flash verb also puts
 * in its JSON.
 */
#include "Tools/VpCli/BootReport.h"

#include <cstdio>

namespace vp::cli {

namespace {
const char *resetName(ResetType type) {
  switch (type) {
  case ResetType::Cold:
    return "cold reset";
  case ResetType::Warm:
    return "warm reset";
  case ResetType::Shutdown:
    return "shutdown";
  default:
    // Any reset type other than the three named ones lands here.
    return "platform-specific reset";
  }
}

std::string hex(uint64_t value) {
  char text[24];
  // Pads to at least eight hex digits, so 0x1000 prints as 0x00001000; wider values print in full.
  std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value));
  return text;
}
} // namespace

std::string describe(const BootOutcome &outcome) {
  switch (outcome.kind) {
  case BootOutcome::Kind::Reset:
    return std::string(resetName(outcome.reset)) + " (" + outcome.reason + ")";
  case BootOutcome::Kind::Fault:
    return "fault: " + outcome.reason;
  default:
    return "returned to the boot manager";
  }
}

void printReport(std::ostream &out, Firmware &firmware, const BootOutcome &outcome, const ReportOptions &options) {
  if (options.screen) {
    out << "== screen ==\n" << firmware.conOut().screenText();
  }
  if (options.transcript) {
    out << "== console transcript ==\n" << firmware.conOut().transcript() << "\n";
  }
  auto serial = firmware.serialOutput();
  if (!serial.empty()) {
    // Serial output that does not end in a newline gets one, so the next heading starts on its own
    // line.
    out << "== serial ==\n" << serial << (serial.back() == '\n' ? "" : "\n");
  }
  if (options.trace) {
    out << "== trace ==\n" << firmware.machine().trace().text();
  }
  out << "== end of boot ==\n";
  out << "boot ended: " << describe(outcome) << "\n";
  auto leaks = firmware.leaks();
  // A count of zero prints as "none" rather than 0.
  out << "allocations still held: " << (leaks.empty() ? "none" : std::to_string(leaks.size())) << "\n";
  for (const auto &leak : leaks) {
    out << "  " << hex(leak.address) << " " << leak.bytes << " bytes type " << leak.memoryType << " by " << leak.owner
        << (leak.pool ? " (pool)" : " (pages)") << "\n";
  }
  const auto &diagnostics = firmware.diagnostics();
  out << "service misuse: " << (diagnostics.empty() ? "none" : std::to_string(diagnostics.size())) << "\n";
  for (const auto &line : diagnostics) {
    out << "  " << line << "\n";
  }
}

} // namespace vp::cli
