// The end of PCI enumeration as the platform's PCI bus driver performs it:
// bridges on bus 0 that have no secondary bus yet get the next free bus
// number, then the PCI-enumeration-complete protocol is installed so that
// drivers waiting for it run.
#pragma once

#include <vector>

#include <Uefi.h>

#include "VirtualPlatform/Machine/PciAddress.h"

namespace vp {

class Firmware;
class Machine;

struct BusAssignment {
  PciAddress bridge;
  uint8_t secondaryBus = 0;
};

/// Gives every bridge on bus 0 without a secondary bus the next free number (untraced: the platform's own cycles).
std::vector<BusAssignment> assignBridgeBuses(Machine &machine);

/// Assigns the buses and installs the enumeration-complete protocol on a new handle; call inside Firmware::run,
/// since the notifications run driver code. Returns the new handle.
EFI_HANDLE finishPciEnumeration(Firmware &firmware);

} // namespace vp
