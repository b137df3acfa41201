#include "VirtualPlatform/Services/StatusText.h"

#include <cstdio>

#include "Platform/Library/BasePrintLib/PrintLibInternal.h"

namespace vp {

std::string statusText(EFI_STATUS status) {
  // The same names as the firmware's %r, so vp and driver output agree.
  if (const char *name = InternalStatusName(status)) {
    return name;
  }
  char hex[2 + 16 + 1];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(status));
  return hex;
}

} // namespace vp
