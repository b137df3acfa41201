/*
 * Keeps device factories in a map with transparent comparison, so find takes a string_view without
 * building a string. The global registry is a function-local static created on first use.
 */
#include "VirtualPlatform/Machine/Device.h"

#include <stdexcept>

namespace vp {

void DeviceRegistry::add(std::string section, DeviceFactory factory) {
  if (!factories_.emplace(section, std::move(factory)).second)
    throw std::invalid_argument("a device factory for [" + section + "] is already registered");
}

const DeviceFactory *DeviceRegistry::find(std::string_view section) const {
  auto it = factories_.find(section);
  return it == factories_.end() ? nullptr : &it->second;
}

DeviceRegistry &globalDeviceRegistry() {
  static DeviceRegistry registry;
  return registry;
}

} // namespace vp
