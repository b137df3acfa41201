/*
 * Models a PCI Express root port and the card-reader controller behind it as two configuration
 * spaces. Only the bridge goes on the PCI bus at attach. The bridge watches every configuration
 * write and, when the secondary bus byte changes, calls route to move the controller to device 0,
 * function 0 of the new bus. Reset first unroutes the controller, then restores both spaces to
 * their power-on bytes. The destructor unroutes the controller and removes the bridge.
 */
#include "VirtualPlatform/Devices/CardReader/CardReader.h"

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"

namespace vp {

namespace {
constexpr uint8_t headerTypeBridge = 0x01;
// Highest dword-aligned offset in the 4 KiB PCI Express configuration space; it bounds the
// reg.OFFSET keys.
constexpr uint16_t lastDwordRegister = 0xFFC;
} // namespace

// The root port: plain configuration storage, except that a new secondary
// bus number moves the controller behind it.
class CardReader::Bridge : public PciConfigSpace {
public:
  explicit Bridge(CardReader &owner)
      : PciConfigSpace(bridgeVendor, bridgeDevice, bridgeClass, 0, headerTypeBridge), owner_(owner) {}

  void cfgWrite(uint16_t offset, int width, uint32_t value) override {
    // Compares the secondary bus byte around every write instead of checking the offset, so a
    // dword write covering it is caught too. Writing 0x00020100 at 0x18 changes byte 0x19 from 0
    // to 1 and routes the controller to bus 1.
    auto before = static_cast<uint8_t>(get(secondaryBusRegister, 1));
    PciConfigSpace::cfgWrite(offset, width, value);
    auto after = static_cast<uint8_t>(get(secondaryBusRegister, 1));
    if (before != after)
      owner_.route(before, after);
  }

  // Uses the standard header layout: with bridgeClass 0x060400, byte 0x09 gets 0x00 and the word
  // at 0x0A gets 0x0604. Zeroing also clears the secondary bus, so reset must unroute before
  // calling this.
  void powerOn() {
    bytes_.fill(0);
    set16(0x00, bridgeVendor);
    set16(0x02, bridgeDevice);
    set8(0x09, static_cast<uint8_t>(bridgeClass));
    set16(0x0A, static_cast<uint16_t>(bridgeClass >> 8));
    set8(0x0E, headerTypeBridge);
  }

private:
  CardReader &owner_;
};

class CardReader::Controller : public PciConfigSpace {
public:
  explicit Controller(const CardReaderConfig &config)
      : PciConfigSpace(config.vendor, config.device, config.classCode, config.revision), config_(config) {
    // Called here because only powerOn applies the reg.* values; the base constructor receives
    // just the identity.
    powerOn();
  }

  void powerOn() {
    bytes_.fill(0);
    set16(0x00, config_.vendor);
    set16(0x02, config_.device);
    set8(0x08, config_.revision);
    set8(0x09, static_cast<uint8_t>(config_.classCode));
    set16(0x0A, static_cast<uint16_t>(config_.classCode >> 8));
    // reg.* values are written after the identity, so a reg.0 entry overrides vendor and device.
    for (const auto &[offset, value] : config_.registers)
      set32(offset, value);
  }

private:
  // Refers to the owning CardReader's config_, which outlives the controller because both belong
  // to the same object.
  const CardReaderConfig &config_;
};

CardReader::CardReader(CardReaderConfig config) : Device(section), config_(std::move(config)) {}

CardReader::~CardReader() {
  if (bus_ != nullptr) {
    // Unroutes before removing the bridge, so the bus keeps no entry pointing at the controller
    // about to be destroyed.
    route(secondaryBus(), 0);
    bus_->remove(config_.bridge);
  }
}

void CardReader::attach(Machine &machine) {
  bridge_ = std::make_unique<Bridge>(*this);
  controller_ = std::make_unique<Controller>(config_);
  // The controller is not added here; it stays unreachable until a secondary bus number is written
  // to the bridge.
  machine.pci().add(config_.bridge, *bridge_);
  bus_ = &machine.pci();
}

void CardReader::reset() {
  route(secondaryBus(), 0);
  bridge_->powerOn();
  controller_->powerOn();
}

uint8_t CardReader::secondaryBus() const {
  // Returns 0 before attach, when no bridge exists yet.
  return bridge_ ? static_cast<uint8_t>(bridge_->get(secondaryBusRegister, 1)) : 0;
}

uint32_t CardReader::controllerRegister(uint16_t offset) const {
  // Requires attach, which creates controller_.
  return controller_->get(offset, 4);
}

void CardReader::route(uint8_t oldBus, uint8_t newBus) {
  // With present = no the controller is never put on the bus, which leaves the slot behind the
  // bridge empty.
  if (bus_ == nullptr || !config_.present)
    return;
  // Bus 0 is the bridge's own (primary) bus: nothing behind the bridge shows up there.
  if (oldBus != 0 && bus_->find(PciAddress{oldBus, 0, 0}) == controller_.get())
    bus_->remove(PciAddress{oldBus, 0, 0});
  // Adds only to a free address; if another device already sits at newBus:00.0, the controller
  // stays unreachable.
  if (newBus != 0 && bus_->find(PciAddress{newBus, 0, 0}) == nullptr)
    bus_->add(PciAddress{newBus, 0, 0}, *controller_);
}

void registerCardReader(ProfileSchema &schema, DeviceRegistry &registry) {
  schema.declare({CardReader::section,
                  false,
                  {KeyRule::bdf("bridge"), KeyRule::number("vendor", 0, 0xFFFF), KeyRule::number("device", 0, 0xFFFF),
                   KeyRule::number("class", 0, 0xFFFFFF), KeyRule::number("revision", 0, 0xFF),
                   KeyRule::flag("present"), KeyRule::number("reg.", 0, 0xFFFFFFFF).indexedUpTo(lastDwordRegister)},
                  {}});
  registry.add(CardReader::section, [](const ProfileSection &s, Machine &) {
    CardReaderConfig config;
    // Keys that are missing keep the CardReaderConfig defaults; present defaults to yes.
    config.bridge = s.bdf("bridge").value_or(config.bridge);
    config.vendor = static_cast<uint16_t>(s.number("vendor", config.vendor));
    config.device = static_cast<uint16_t>(s.number("device", config.device));
    config.classCode = static_cast<uint32_t>(s.number("class", config.classCode));
    config.revision = static_cast<uint8_t>(s.number("revision", config.revision));
    config.present = s.flag("present", true);
    for (const auto *entry : s.indexed("reg.")) {
      // A non-aligned offset such as reg.6 is rejected through s.fail.
      if (entry->index % 4 != 0)
        s.fail(entry->key, "register offset must be dword aligned");
      config.registers[static_cast<uint16_t>(entry->index)] = static_cast<uint32_t>(entry->value.number);
    }
    return std::make_unique<CardReader>(std::move(config));
  });
}

} // namespace vp
