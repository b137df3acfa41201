#include "VirtualPlatform/Devices/DeviceModels.h"

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"

namespace vp {

void registerDeviceModels(ProfileSchema &schema, DeviceRegistry &registry) {
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  // One line per device family: registerXxx(schema, registry);
  (void)schema;
  (void)registry;
}

} // namespace vp
