// Every device family of the platform declares its profile sections and its
// factory here, once, before a profile is read or a machine is built.
#pragma once

namespace vp {

class ProfileSchema;
class DeviceRegistry;

/// Declares the sections and factories of all device models (idempotent).
void registerDeviceModels(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp
