// Device family of the I2C device firmware update: the I2C bus controllers,
// the updatable device, the embedded controller's command interface, the
// firmware volumes with the device's image, PCD values and single platform
// bytes.
#pragma once

namespace vp {

class ProfileSchema;
class DeviceRegistry;

void registerI2cDevices(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp
