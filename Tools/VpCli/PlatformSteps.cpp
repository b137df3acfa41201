/*
 * Performs one named platform step between drivers and appends a line about its outcome to the
 * log. Names are matched whole, prefix included. An unknown name changes nothing and returns
 * false, so the caller can report it.
 */
#include "Tools/VpCli/PlatformSteps.h"

#include "VirtualPlatform/Services/BootScript.h"
#include "VirtualPlatform/Services/Hii/SetupConsole.h"
#include "VirtualPlatform/Services/PciEnumeration.h"

namespace vp::cli {

bool runPlatformStep(Firmware &firmware, const std::string &step, std::string &log) {
  if (step == "@pci-enumeration") {
    finishPciEnumeration(firmware);
    log += "pci enumeration complete\n";
    return true;
  }
  if (step == "@s3-resume") {
    auto entries = simulateS3Resume(firmware);
    // An empty replay list is reported as the machine having no boot script.
    if (entries.empty()) {
      log += "s3 resume: no boot script\n";
    } else {
      log += "s3 resume: replayed " + std::to_string(entries.size()) + " boot-script entries\n";
      for (const auto &entry : entries)
        log += "  " + entry.describe() + "\n";
    }
    return true;
  }
  if (step == "@setup") {
    runSetupConsole(firmware, log);
    return true;
  }
  if (step == "@ready-to-boot") {
    static const EFI_GUID readyToBoot = {0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};
    firmware.run([&] { firmware.events().signalGroup(readyToBoot); });
    log += "ready to boot signalled\n";
    return true;
  }
  return false;
}

} // namespace vp::cli
