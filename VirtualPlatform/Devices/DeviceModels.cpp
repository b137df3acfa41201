/*
 * Single entry point that registers every device family's profile sections and factories with the
 * given schema and registry. A static guard makes sure the work happens only once per process.
 */
#include "VirtualPlatform/Devices/DeviceModels.h"

#include "VirtualPlatform/Devices/Engine/EngineSupport.h"
#include "VirtualPlatform/Devices/CardReader/CardReader.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaConfig.h"
#include "VirtualPlatform/Devices/I2c/I2cDevices.h"
#include "VirtualPlatform/Devices/Spi/SpiHostController.h"
#include "VirtualPlatform/Devices/PlatformIo/PlatformIo.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/BootScript.h"
#include "VirtualPlatform/Services/Hii/HiiServices.h"
#include "VirtualPlatform/Devices/SocSetup/SocSetupServices.h"

namespace vp {

void registerDeviceModels(ProfileSchema &schema, DeviceRegistry &registry) {
  // The flag is process-wide, not per schema. A second call with a different schema or registry
  // does nothing, so the first pair passed in holds every declaration.
  static bool done = false;
  if (done) {
    return;
  }
  done = true;
  // One line per device family: registerXxx(schema, registry);
  registerEngineSupport(schema, registry);
  registerCardReader(schema, registry);
  registerI2cDevices(schema, registry);
  registerSpi(schema, registry);
  qelsa::registerQelsa(schema, registry);
  registerPlatformIo(schema, registry);
  registerS3SaveState(schema, registry);
  registerHiiServices(schema, registry);
  registerSocSetupServices(schema, registry);
  (void)schema;
  (void)registry;
}

} // namespace vp
