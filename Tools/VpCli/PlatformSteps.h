// Platform events a `vp run` driver list can contain between drivers, written
// "@name": "@pci-enumeration" finishes PCI enumeration (bridges get their
// buses, drivers waiting for enumeration run), "@s3-resume" suspends and
// resumes the machine, replaying the S3 boot script, "@setup" opens firmware
// setup's browser on the console (keys from --keys), "@ready-to-boot" signals
// the ReadyToBoot event group.
#pragma once

#include <ostream>
#include <string>

#include "VirtualPlatform/Services/Firmware.h"

namespace vp::cli {

inline constexpr char platformStepPrefix = '@';

/// Performs the step named after the prefix; notes what happened in `log`. False if the step is unknown.
bool runPlatformStep(Firmware &firmware, const std::string &step, std::string &log);

} // namespace vp::cli
