// The card-reader controller and the PCI Express root port it sits behind.
// The controller answers configuration cycles at device 0, function 0 of the
// bridge's secondary bus, and only once that bus number is assigned (by PCI
// enumeration, see Services/PciEnumeration.h): until then it is unreachable.
//
// Profile section [cardreader] (at most one):
//   bridge = 00:01.3     root port (a PCI-to-PCI bridge, header type 1)
//   vendor, device       controller identity (0x1217, 0x8621)
//   class, revision      controller class code (0x080501) and revision
//   present = no         an empty slot: nothing behind the bridge
//   reg.OFFSET = dword   controller register value at power-on
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/PciBus.h"

namespace vp {

class ProfileSchema;

struct CardReaderConfig {
  PciAddress bridge{0, 1, 3};
  uint16_t vendor = 0x1217;
  uint16_t device = 0x8621;
  uint32_t classCode = 0x080501;
  uint8_t revision = 1;
  bool present = true;
  std::map<uint16_t, uint32_t> registers; // power-on values
};

class CardReader : public Device {
public:
  static constexpr const char *section = "cardreader";
  static constexpr uint16_t bridgeVendor = 0xC0DE;
  static constexpr uint16_t bridgeDevice = 0x1013;
  static constexpr uint32_t bridgeClass = 0x060400;
  static constexpr uint16_t secondaryBusRegister = 0x19;

  explicit CardReader(CardReaderConfig config);
  ~CardReader() override;

  void attach(Machine &machine) override;
  void reset() override;

  const CardReaderConfig &config() const { return config_; }
  // The bus the controller is reachable on; 0 while the bridge has none.
  uint8_t secondaryBus() const;
  // Untraced view of the controller's registers, for tests and reports.
  uint32_t controllerRegister(uint16_t offset) const;

private:
  class Bridge;
  class Controller;

  void route(uint8_t oldBus, uint8_t newBus);

  CardReaderConfig config_;
  PciBus *bus_ = nullptr;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<Controller> controller_;
};

void registerCardReader(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp
