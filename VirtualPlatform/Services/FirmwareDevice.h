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
};

} // namespace vp
