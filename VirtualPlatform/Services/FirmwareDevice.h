// A device model with a firmware side: protocols that the platform firmware
// would install for it (a bus controller's protocol, a firmware volume, ...).
// Each boot's Firmware calls install() once for every device of its Machine
// that implements this interface, after its own tables and protocols exist.
#pragma once

namespace vp {

class Firmware;

struct FirmwareDevice {
  virtual ~FirmwareDevice() = default;
  virtual void install(Firmware &firmware) = 0;
  // The boot's work has returned to the firmware (the application or tool it
  // ran has ended). A device that was asked to reset or power off the board
  // when that happens ends the boot here by throwing BootEnded.
  virtual void returnedToFirmware() {}
};

} // namespace vp
