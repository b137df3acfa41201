/*
 * Builds a text profile for the virtual platform from a MachineSetup, boots it, and runs the
 * driver module inside the firmware. boot replaces the whole platform and must come before any
 * accessor, because each accessor looks its device up through the stored firmware; reboot boots
 * the same platform again. The image helpers make test payloads and the flash region expected
 * after writing them. writesTo, readsOf and programCommands filter the device's register log.
 */
#include "I2cDevUpdateFixture.h"

#include <cstdio>

namespace i2ctest {

namespace {

// Produces quoted lowercase hex with two digits per byte, the form the profile's data line takes;
// for example {0x01, 0xAB} becomes "01ab" in quotes.
std::string hexText(const Bytes &bytes) {
  std::string text;
  text.reserve(bytes.size() * 2 + 2);
  char pair[3];
  text += '"';
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    text += pair;
  }
  text += '"';
  return text;
}

} // namespace

// Fills a repeating pattern, puts the three version bytes at 0x100 when the image is long enough,
// and turns any 0xFF in the last 16 bytes into 0x5A. The tail therefore never matches the 0xFF
// filler that expectedRegion leaves where it copies nothing. With seed 0, byte 0 is 3 and byte 1
// is 10.
Bytes makeImage(size_t size, Version version, uint8_t seed) {
  Bytes image(size);
  for (size_t i = 0; i < size; ++i) {
    image[i] = static_cast<uint8_t>(i * 7u + seed * 13u + 3u);
  }
  for (size_t i = 0; i < 3 && 0x100 + i < size; ++i) {
    image[0x100 + i] = version[i];
  }
  for (size_t i = size >= 16 ? size - 16 : 0; i < size; ++i) {
    if (image[i] == 0xFF) {
      image[i] = 0x5A;
    }
  }
  return image;
}

// Expects whole 32-byte blocks in place, plus 16 more bytes when the last partial block holds more
// than 16, and the image's final 16 bytes at the region's end. For 0x1000 bytes, 128 blocks with
// tail 0 become 127 blocks with tail 32, so 4080 bytes are in place. The image needs at least 16
// bytes and must fit the region.
Bytes expectedRegion(const Bytes &image) {
  Bytes region(regionEnd - regionBase, 0xFF);
  size_t blocks = image.size() / 32;
  size_t tail = image.size() % 32;
  if (tail == 0 && blocks > 0) {
    --blocks;
    tail = 32;
  }
  size_t inPlace = blocks * 32 + (tail > 16 ? 16 : 0);
  std::copy(image.begin(), image.begin() + inPlace, region.begin());
  std::copy(image.end() - 16, image.end(), region.end() - 16);
  return region;
}

std::string profileText(const MachineSetup &setup) {
  std::string text = R"(# I2C device update machine
[machine]
tsc.frequency = 1800000000

# P-state 0: FID 0x5A, DID 0x0A = 1800 MHz, as the virtual TSC runs.
[msr]
address = 0xC0010063
value = 0
[msr]
address = 0xC0010064
value = 0x0A5A

# Another controller, and one whose path starts with a PCI node: both skipped.
[i2c.master]
base = 0xFEDC5000
[i2c.master]
base = 0xFEDC4000
path = pci
[i2c.master]
base = 0xFEDC4000

[i2cdev]
gpio.address = 0xFED81668
)";
  // The setup's device lines follow the [i2cdev] key, so they land in that section.
  text += setup.device;
  text += "\n[ec]\ncommand.port = 0x6C\ndata.port = 0x68\n" + setup.ec;
  text += "\n# A volume without the file, then the one with it.\n[fv]\nvolume = "
          "11111111-2222-3333-4444-555555555555\n";
  if (setup.image) {
    text += "\n[fv]\nvolume = 66666666-2222-3333-4444-555555555555\n"
            "file = 7BDDEF2B-2C80-4413-9497-1B98F6D63233\nsection = 0x19\ndata = " +
            hexText(*setup.image) + "\n";
  }
  // 160 bytes hold the fixed PCD text plus the inhibit value printed as an unsigned number.
  char pcd[160];
  std::snprintf(pcd, sizeof pcd,
                "\n[pcd]\nguid = FFD4675E-FF47-46D9-AC24-8B331F937737\ntoken = 0x20000001\nsize = 1\nvalue = %u\n",
                setup.inhibit);
  text += pcd;
  // The checkpoint byte starts at 0xFF in every platform built from this profile.
  text += "\n[mmio.byte]\naddress = 0xFE700363\nvalue = 0xFF\nname = checkpoint byte\n";
  text += "\n[trace]\nkinds = io, mmio, note\nlimit = 4M\n";
  return text;
}

void I2cDevUpdateTest::boot(const MachineSetup &setup) {
  platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("i2c-test", profileText(setup)));
  firmware_ = &platform_->boot();
}

void I2cDevUpdateTest::reboot() {
  firmware_ = &platform_->boot();
}

// The module is loaded and started inside fw().run, so a stop is captured as the outcome.
// run.status keeps its default if the load assertion fails, and any firmware diagnostic fails the
// test.
DriverRun I2cDevUpdateTest::runDriver() {
  DriverRun run;
  run.outcome = fw().run([&] {
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(fw().loadModule("I2cDevUpdateDxe", &image), EFI_SUCCESS);
    EFI_STATUS exit = EFI_NOT_STARTED;
    fw().startImage(image, &exit);
    run.status = exit;
  });
  EXPECT_TRUE(fw().diagnostics().empty()) << fw().diagnostics().front();
  return run;
}

vp::I2cFlashDevice &I2cDevUpdateTest::device() {
  return *fw().machine().findDevice<vp::I2cFlashDevice>();
}
vp::EmbeddedController &I2cDevUpdateTest::ec() {
  return *fw().machine().findDevice<vp::EmbeddedController>();
}
vp::PcdEntry &I2cDevUpdateTest::inhibitPcd() {
  return *fw().machine().findDevice<vp::PcdEntry>();
}
vp::MmioByte &I2cDevUpdateTest::checkpointByte() {
  return *fw().machine().findDevice<vp::MmioByte>();
}
std::vector<vp::I2cMasterModel *> I2cDevUpdateTest::masters() {
  return fw().machine().findDevices<vp::I2cMasterModel>();
}
// Takes the last master that findDevices returns.
vp::I2cMasterModel &I2cDevUpdateTest::deviceMaster() {
  return *masters().back();
}

Bytes I2cDevUpdateTest::region() {
  auto flash = device().flash();
  return Bytes(flash.begin() + regionBase, flash.begin() + regionEnd);
}

std::vector<vp::I2cRegisterAccess> I2cDevUpdateTest::writesTo(uint8_t page, uint8_t reg) {
  std::vector<vp::I2cRegisterAccess> out;
  for (const auto &access : device().registerLog()) {
    if (access.write && access.page == page && access.reg == reg) {
      out.push_back(access);
    }
  }
  return out;
}

std::vector<vp::I2cRegisterAccess> I2cDevUpdateTest::readsOf(uint8_t page, uint8_t reg) {
  std::vector<vp::I2cRegisterAccess> out;
  for (const auto &access : device().registerLog()) {
    if (!access.write && access.page == page && access.reg == reg) {
      out.push_back(access);
    }
  }
  return out;
}

// Counts writes of exactly 0x01 to main-page register 0x33 and ignores other values written there.
size_t I2cDevUpdateTest::programCommands() {
  size_t count = 0;
  for (const auto &access : writesTo(0x01, 0x33)) {
    count += access.value == 0x01 ? 1 : 0;
  }
  return count;
}

} // namespace i2ctest
