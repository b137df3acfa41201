#pragma once

#include <string>

namespace vp {

enum class ResetType { Cold, Warm, Shutdown, PlatformSpecific };

// Thrown (by value) when the platform resets or powers off; the boot loop
// catches it and decides whether to start the next boot.
struct BootEnded {
  ResetType type;
  std::string reason;
};

// Thrown (by value) when the run must stop loudly: an access outside RAM, an
// undefined MSR, the virtual-time watchdog, ...
struct RunFault {
  std::string diagnostic;
};

} // namespace vp
