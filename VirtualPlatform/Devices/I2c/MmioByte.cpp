/*
 * Maps the byte's single address onto the machine's MMIO bus when attached.
 */
#include "VirtualPlatform/Devices/I2c/MmioByte.h"

#include "VirtualPlatform/Machine/Machine.h"

namespace vp {

void MmioByte::attach(Machine &machine) {
  machine.mmio().claim(address_, 1, *this, MmioClaimOptions{name(), true});
}

} // namespace vp
