// Status codes as a person reads them in vp's own output.
#pragma once

#include <string>

#include <Uefi.h>

namespace vp {

/// The name the firmware's print library gives the status ("Not Found"), or its hexadecimal value.
std::string statusText(EFI_STATUS status);

} // namespace vp
