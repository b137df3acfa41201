// Profile sections of the family:
//
//   [i2c.master]   (repeatable) an I2C bus controller
//     base = 0xFEDC4000        memory-mapped address in its device path
//     path = memmap | pci      pci: a PCI node comes before the memory-mapped one
//
//   [i2cdev]       the updatable device (see I2cFlashDevice.h)
//     bus, page.address (0x47), register.address (0x43),
//     firmware = running | blank, version = "01 03 05",
//     status.running (0xF0), status.early = "00 ...",
//     event, event.delay_us, event.spurious, drop.after, stuck.byte,
//     erase.us, program.us, status.us, read.us, status.slow_write, status.slow_us,
//     gpio.address (required: the input register with the event line), gpio.bits,
//     control (power-on value of the control register)
//
//   [ec]           the embedded controller's command interface
//     command.port, data.port (required), pending = "..", reply.0xC8 = "..", stuck
//
//   [fv]           (repeatable) a firmware volume
//     volume = GUID, file = GUID, section = 0x19, data = "..."
//
//   [pcd]          (repeatable) a dynamic PCD value
//     guid = GUID, token, size = 1|2|4|8, value
//
//   [mmio.byte]    (repeatable) a memory-mapped platform byte
//     address (required), value (0xFF), name
#include "VirtualPlatform/Devices/I2c/I2cDevices.h"

#include <memory>

#include "VirtualPlatform/Devices/I2c/EmbeddedController.h"
#include "VirtualPlatform/Devices/I2c/FirmwareVolumeModel.h"
#include "VirtualPlatform/Devices/I2c/I2cFlashDevice.h"
#include "VirtualPlatform/Devices/I2c/I2cMaster.h"
#include "VirtualPlatform/Devices/I2c/MmioByte.h"
#include "VirtualPlatform/Devices/I2c/PcdModel.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/Guid.h"

namespace vp {

namespace {

// Upper limits used by the schema rules below: one byte, 16 bits and 32 bits.
constexpr uint64_t byteMax = 0xFF;
constexpr uint64_t wordMax = 0xFFFF;
constexpr uint64_t dwordMax = 0xFFFFFFFF;
// The 7-bit I2C addresses outside the reserved groups at either end. Both device addresses are
// held to this range.
constexpr uint64_t sevenBitFirst = 0x08;
constexpr uint64_t sevenBitLast = 0x77;

// Parses the key's text as a GUID. Text that does not parse is reported against that key through
// section.fail.
EFI_GUID guidOf(const ProfileSection &section, std::string_view key) {
  EFI_GUID guid{};
  if (!parseGuid(section.text(key), guid)) {
    section.fail(key, "not a GUID");
  }
  return guid;
}

// A path of "pci" puts a PCI node before the memory-mapped one; any other value gives the
// memory-mapped path alone. The schema already limits path to these two values. The name carries
// the section's line, so several masters get distinct names.
std::unique_ptr<Device> makeMaster(const ProfileSection &section, Machine &) {
  auto start = section.text("path", "memmap") == "pci" ? I2cMasterModel::PathStart::Pci
                                                       : I2cMasterModel::PathStart::MemoryMapped;
  return std::make_unique<I2cMasterModel>("i2c.master@" + std::to_string(section.line), section.number("base"), start);
}

// Each optional key is read with the config field as its default, so an absent key keeps the value
// from I2cFlashDeviceConfig.
std::unique_ptr<Device> makeFlashDevice(const ProfileSection &section, Machine &) {
  I2cFlashDeviceConfig config;
  config.bus = section.number("bus", config.bus);
  config.pageAddress = static_cast<uint8_t>(section.number("page.address", config.pageAddress));
  config.registerAddress = static_cast<uint8_t>(section.number("register.address", config.registerAddress));
  // transfer checks the page address first. With equal addresses, every register request would be
  // taken as a page select.
  if (config.pageAddress == config.registerAddress) {
    section.fail("register.address", "must differ from page.address");
  }
  // Any firmware value other than blank means running, which leaves the factory program in place
  // on first power-on.
  config.blank = section.text("firmware", "running") == "blank";
  if (section.has("version")) {
    // The given bytes overwrite the leading version bytes; if fewer than three are given, the rest
    // keep their defaults.
    auto version = section.bytes("version");
    std::copy(version.begin(), version.end(), config.version.begin());
  }
  config.runningStatus = static_cast<uint8_t>(section.number("status.running", config.runningStatus));
  config.earlyStatus = section.bytes("status.early");
  config.event = section.flag("event");
  config.eventDelayUs = section.number("event.delay_us", 0);
  config.spuriousEvent = section.flag("event.spurious");
  config.dropAfter = section.number("drop.after", 0);
  // Set only when the key is present, because an empty optional means no byte is stuck.
  if (section.has("stuck.byte")) {
    config.stuckByte = static_cast<uint32_t>(section.number("stuck.byte"));
  }
  config.eraseUs = section.number("erase.us", config.eraseUs);
  config.programUs = section.number("program.us", config.programUs);
  config.statusUs = section.number("status.us", config.statusUs);
  config.readUs = section.number("read.us", config.readUs);
  config.slowStatusWrite = section.number("status.slow_write", 0);
  config.slowStatusUs = section.number("status.slow_us", config.slowStatusUs);
  // Has no default because the schema marks gpio.address as required.
  config.gpioAddress = section.number("gpio.address");
  config.gpioOtherBits = static_cast<uint32_t>(section.number("gpio.bits", 0));
  config.control = static_cast<uint8_t>(section.number("control", config.control));
  return std::make_unique<I2cFlashDevice>("i2cdev", std::move(config));
}

// Reads the two ports, the pending bytes and the replies. Each reply.N key stores its bytes under
// command byte N, so reply.0xC8 lands under 0xC8.
std::unique_ptr<Device> makeEmbeddedController(const ProfileSection &section, Machine &) {
  EmbeddedControllerConfig config;
  config.commandPort = static_cast<uint16_t>(section.number("command.port"));
  config.dataPort = static_cast<uint16_t>(section.number("data.port"));
  config.pending = section.bytes("pending");
  config.stuck = section.flag("stuck");
  for (const auto *entry : section.indexed("reply.")) {
    config.replies[static_cast<uint8_t>(entry->index)] = entry->value.bytes;
  }
  return std::make_unique<EmbeddedController>("ec", std::move(config));
}

// volume and file are parsed only when present. An absent file leaves the optional empty, and the
// volume then holds no file.
std::unique_ptr<Device> makeFirmwareVolume(const ProfileSection &section, Machine &) {
  FirmwareVolumeConfig config;
  if (section.has("volume")) {
    config.volume = guidOf(section, "volume");
  }
  if (section.has("file")) {
    config.file = guidOf(section, "file");
  }
  config.sectionType = static_cast<uint8_t>(section.number("section", EFI_SECTION_RAW));
  config.data = section.bytes("data");
  return std::make_unique<FirmwareVolumeModel>("fv@" + std::to_string(section.line), std::move(config));
}

// The schema only bounds size to 1..8; the check below also rejects 3, 5, 6 and 7.
std::unique_ptr<Device> makePcd(const ProfileSection &section, Machine &) {
  PcdConfig config;
  config.tokenSpace = guidOf(section, "guid");
  config.token = section.number("token");
  config.size = static_cast<unsigned>(section.number("size", 1));
  if (config.size != 1 && config.size != 2 && config.size != 4 && config.size != 8) {
    section.fail("size", "must be 1, 2, 4 or 8");
  }
  config.value = section.number("value", 0);
  return std::make_unique<PcdEntry>("pcd@" + std::to_string(section.line), config);
}

// The default name is mmio.byte@ followed by the section's line, and the default value is 0xFF.
std::unique_ptr<Device> makeMmioByte(const ProfileSection &section, Machine &) {
  return std::make_unique<MmioByte>(section.text("name", "mmio.byte@" + std::to_string(section.line)),
                                    section.number("address"), static_cast<uint8_t>(section.number("value", 0xFF)));
}

} // namespace

// Declares each section's key rules and address claims, then binds each section name to its
// factory. The boolean after the name is true for the sections that may repeat.
void registerI2cDevices(ProfileSchema &schema, DeviceRegistry &registry) {
  schema.declare(
      {"i2c.master", true, {KeyRule::number("base").required(), KeyRule::choice("path", {"memmap", "pci"})}, {}});
  // The trailing claim reserves 4 bytes of MMIO at gpio.address, the same width attach claims for
  // the event-line register.
  schema.declare({"i2cdev",
                  false,
                  {KeyRule::number("bus"),
                   KeyRule::number("page.address", sevenBitFirst, sevenBitLast),
                   KeyRule::number("register.address", sevenBitFirst, sevenBitLast),
                   KeyRule::choice("firmware", {"running", "blank"}),
                   KeyRule::bytes("version", 3),
                   KeyRule::number("status.running", 0, byteMax),
                   KeyRule::bytes("status.early", 64),
                   KeyRule::flag("event"),
                   KeyRule::number("event.delay_us"),
                   KeyRule::flag("event.spurious"),
                   KeyRule::number("drop.after"),
                   KeyRule::number("stuck.byte", 0, I2cFlashDevice::flashSize - 1),
                   KeyRule::number("erase.us"),
                   KeyRule::number("program.us"),
                   KeyRule::number("status.us"),
                   KeyRule::number("read.us"),
                   KeyRule::number("status.slow_write"),
                   KeyRule::number("status.slow_us"),
                   KeyRule::number("gpio.address").required(),
                   KeyRule::number("gpio.bits", 0, dwordMax),
                   KeyRule::number("control", 0, byteMax)},
                  {{ClaimSpace::Mmio, "gpio.address", "", 4}}});
  // Both ports are required, and each claims one byte of I/O space. reply. is an indexed key with
  // indexes up to 0xFF and a byte limit of 256.
  schema.declare(
      {"ec",
       false,
       {KeyRule::number("command.port", 0, wordMax).required(), KeyRule::number("data.port", 0, wordMax).required(),
        KeyRule::bytes("pending", 256), KeyRule::bytes("reply.", 256).indexedUpTo(byteMax), KeyRule::flag("stuck")},
       {{ClaimSpace::Io, "command.port", "", 1}, {ClaimSpace::Io, "data.port", "", 1}}});
  // The GUID keys are only checked here as 36-character strings; guidOf parses them later.
  schema.declare({"fv",
                  true,
                  {KeyRule::string("volume", 36, 36), KeyRule::string("file", 36, 36),
                   KeyRule::number("section", 0, byteMax), KeyRule::bytes("data")},
                  {}});
  // The size rule here only bounds the value to 1..8; makePcd narrows it further to 1, 2, 4 or 8.
  schema.declare({"pcd",
                  true,
                  {KeyRule::string("guid", 36, 36).required(), KeyRule::number("token").required(),
                   KeyRule::number("size", 1, 8), KeyRule::number("value")},
                  {}});
  // Each byte claims one byte of MMIO at its address.
  schema.declare(
      {"mmio.byte",
       true,
       {KeyRule::number("address").required(), KeyRule::number("value", 0, byteMax), KeyRule::string("name", 1, 64)},
       {{ClaimSpace::Mmio, "address", "", 1}}});

  // The factories use the same names as the sections declared above.
  registry.add("i2c.master", makeMaster);
  registry.add("i2cdev", makeFlashDevice);
  registry.add("ec", makeEmbeddedController);
  registry.add("fv", makeFirmwareVolume);
  registry.add("pcd", makePcd);
  registry.add("mmio.byte", makeMmioByte);
}

} // namespace vp
