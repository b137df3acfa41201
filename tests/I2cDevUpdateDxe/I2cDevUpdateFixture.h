// A machine with the I2C device, its controllers, the embedded controller,
// the firmware volumes with the device's image, the update-inhibit PCD and
// the checkpoint byte; and helpers to run the driver and look at the device.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VirtualPlatform/Devices/I2c/EmbeddedController.h"
#include "VirtualPlatform/Devices/I2c/I2cFlashDevice.h"
#include "VirtualPlatform/Devices/I2c/I2cMaster.h"
#include "VirtualPlatform/Devices/I2c/MmioByte.h"
#include "VirtualPlatform/Devices/I2c/PcdModel.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace i2ctest {

using Bytes = std::vector<uint8_t>;
using Version = std::array<uint8_t, 3>;

constexpr uint32_t regionBase = 0x1000;
constexpr uint32_t regionEnd = 0x9000;
constexpr uint32_t finalBlock = 0x8FE0;

struct MachineSetup {
  // Lines of the [i2cdev] section besides the event line register.
  std::string device = "firmware = running\nversion = \"01 03 05\"\n";
  std::string ec;             // extra lines of [ec]
  std::optional<Bytes> image; // the image file in the second volume; none: no file at all
  uint8_t inhibit = 0;        // update-inhibit PCD
};

// An image of `size` bytes with `version` at 0x100 (when it fits) and a
// pattern elsewhere; never 0xFF in its last 16 bytes.
Bytes makeImage(size_t size, Version version, uint8_t seed = 1);
// Where the image lands in the device's flash: the region 0x1000..0x8FFF.
Bytes expectedRegion(const Bytes &image);
std::string profileText(const MachineSetup &setup);

struct DriverRun {
  vp::BootOutcome outcome;
  EFI_STATUS status = EFI_NOT_STARTED; // what the entry returned, when it returned
};

class I2cDevUpdateTest : public testing::Test {
protected:
  void boot(const MachineSetup &setup);
  void reboot();
  DriverRun runDriver();

  vp::Firmware &fw() { return *firmware_; }
  vp::I2cFlashDevice &device();
  vp::EmbeddedController &ec();
  vp::PcdEntry &inhibitPcd();
  vp::MmioByte &checkpointByte();
  std::vector<vp::I2cMasterModel *> masters();
  vp::I2cMasterModel &deviceMaster();
  Bytes region();

  // Register accesses of the device log, filtered.
  std::vector<vp::I2cRegisterAccess> writesTo(uint8_t page, uint8_t reg);
  std::vector<vp::I2cRegisterAccess> readsOf(uint8_t page, uint8_t reg);
  size_t programCommands();

  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

} // namespace i2ctest
