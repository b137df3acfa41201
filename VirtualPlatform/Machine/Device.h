#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vp {

class Machine;
struct ProfileSection;

// A device model added to a Machine after its built-in parts.
class Device {
public:
  explicit Device(std::string name) : name_(std::move(name)) {}
  virtual ~Device() = default;
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;

  const std::string &name() const { return name_; }

  // Claim ports, MMIO windows, PCI functions, MSR hooks. Called once, by
  // Machine::addDevice.
  virtual void attach(Machine &machine) = 0;
  // Back to power-on register state. Called right after attach, and again by
  // Machine::resetDevices.
  virtual void reset() {}

private:
  std::string name_;
};

// Builds a device from one instance of its profile section.
using DeviceFactory = std::function<std::unique_ptr<Device>(const ProfileSection &, Machine &)>;

// Profile section name -> factory. A Machine creates one device for every
// instance of a section that has a factory, in profile order. Declare the
// section in the ProfileSchema too so the parser accepts it.
class DeviceRegistry {
public:
  // Throws std::invalid_argument if the section already has a factory.
  void add(std::string section, DeviceFactory factory);
  const DeviceFactory *find(std::string_view section) const;

private:
  std::map<std::string, DeviceFactory, std::less<>> factories_;
};

// The registry a Machine uses unless given another.
DeviceRegistry &globalDeviceRegistry();

} // namespace vp
