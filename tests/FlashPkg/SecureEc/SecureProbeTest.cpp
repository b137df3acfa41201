// The secure flash's pieces called straight in a test-only driver against the
// reference firmware: the descriptors of the plain transport, and the
// in-memory secure update writing the image, refusing one over its file
// buffer and restoring the factory copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SecureProbe.h"
#include "Tools/ImageTool/ImageTool.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace secure_probe_test {
namespace {

constexpr uint32_t KiB = 1024;
constexpr uint32_t romSize = 0x40000;
const EFI_GUID probeGuid = SECURE_PROBE_PROTOCOL_GUID;
const std::string kSecure = "[qelsa.secure]\nkey = 0102\n";
const EFI_GUID varnGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};

std::vector<uint8_t> bios(const std::string &version, uint8_t fill) {
  imagetool::ImageDescription description;
  description.size = romSize;
  description.fill = fill;
  description.bvdtOffset = 0x10000;
  description.bvdt = imagetool::BvdtDescription{version, "KVO-DT1", {}, true, true};
  return imagetool::buildBios(description);
}

class SecureProbe : public ::testing::Test {
protected:
  void TearDown() override {
    probe_ = nullptr;
    platform_.reset();
  }

  void boot(const std::string &extra, const std::string &flash = "size = 256K\nblocks = 4K*64\n") {
    TearDown();
    std::string profile = "[qelsa]\nsession = yes\nlevels = 0x14\ncmdbuf.address = 0x0FA00000\ncmdbuf.size = 2M\n"
                          "model = \"KVO-DT1\"\nbios_version = \"KVO.DT1.0102\"\n"
                          "[qelsa.reply]\nfunction = 0x1C\nstatus = 0\necx = 0\n[qelsa.flash]\n" +
                          flash + extra;
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("secure-probe", profile));
    firmware_ = &platform_->boot();
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(firmware_->loadModule("SecureProbeDxe", &handle), EFI_SUCCESS);
    ASSERT_EQ(firmware_->startImage(handle), EFI_SUCCESS);
    ASSERT_EQ(bs()->LocateProtocol(const_cast<EFI_GUID *>(&probeGuid), nullptr, reinterpret_cast<void **>(&probe_)),
              EFI_SUCCESS);
    probe_->SetDefaultSettings(&probe_->Global->Settings);
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    model().clearCalls();
  }
  EFI_BOOT_SERVICES *bs() { return firmware_->systemTable()->BootServices; }
  vp::qelsa::QelsaFirmware &model() { return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>(); }
  uint8_t *guest(const std::vector<uint8_t> &bytes) {
    void *buffer = nullptr;
    EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, bytes.size(), &buffer), EFI_SUCCESS);
    std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t *>(buffer));
    return static_cast<uint8_t *>(buffer);
  }
  std::vector<uint8_t> rom(unsigned index) {
    auto bytes = model().flash(index).contents();
    return {bytes.begin(), bytes.end()};
  }
  /// The platform information the checks compare with, then what a run's configuration gives:
  /// retries and the tool's own platform check.
  void preparePlatform() {
    // The configuration's defaults, as a run resets them before reading platform.ini.
    probe_->ResetIniSettings();
    ASSERT_TRUE(probe_->InitGetPlatformInfo());
    WFLASH_SETTINGS &settings = probe_->Global->Settings;
    settings.SmiRetry = 5;
    settings.SmiRetryDelay = 100;
    settings.PlatformCheck = TRUE;
  }
  /// The engine's image buffers, as its entry would allocate them.
  void allocateImageBuffers() {
    void *image = nullptr;
    ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, WFLASH_NEW_IMAGE_BUFFER_SIZE, &image), EFI_SUCCESS);
    probe_->Global->m_pbyNewBiosImage = static_cast<uint8_t *>(image);
  }
  std::string screen() {
    auto text = firmware_->conOut().transcript();
    std::erase(text, '\r');
    return text;
  }

  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
  SECURE_PROBE_PROTOCOL *probe_ = nullptr;
};

// The image in place, cut into 64 KiB pieces; none through the ESP.
TEST_F(SecureProbe, DescriptorsOfThePlainTransport) {
  struct Case {
    uint32_t size;
    uint8_t viaEsp;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {{200 * KiB, 0, {64 * KiB, 64 * KiB, 64 * KiB, 8 * KiB}},
                        {128 * KiB, 0, {64 * KiB, 64 * KiB}},
                        {200 * KiB, 1, {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    boot(kSecure);
    uint8_t *image = guest(std::vector<uint8_t>(c.size, 0x5A));
    FuncSecureCapsule request{};
    request.Size = c.size;
    request.Image = image;
    request.ViaEsp = c.viaEsp;
    ASSERT_TRUE(probe_->FuncSecureCapsuleFlash(&request));
    auto calls = model().callsTo(0x48);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].in[2], c.size) << "the capsule's size goes in ECX";
    std::vector<uint32_t> pieces;
    for (const auto &access : calls[0].accesses) {
      auto address = reinterpret_cast<uintptr_t>(image);
      if (!access.write && access.address >= address && access.address < address + c.size) {
        EXPECT_EQ(access.address, address + 64 * KiB * pieces.size());
        pieces.push_back(access.length);
      }
    }
    EXPECT_EQ(pieces, c.pieces);
    TearDown();
  }
}

TEST_F(SecureProbe, SecureUpdateWritesTheImageAndCompletes) {
  boot(kSecure, "size = 256K\nblocks = 4K*64\nfill = erased\n");
  allocateImageBuffers();
  preparePlatform();
  // A Varn command left by an earlier run is taken (read and deleted) on the way.
  firmware_->variables().put(u"VarnCommandData", varnGuid, 7, std::vector<uint8_t>(8, 0));
  auto image = bios("KVO.DT1.0103", 0x11);
  EXPECT_TRUE(probe_->RunSecureUpdate(guest(image), romSize, nullptr, 0)) << screen();
  EXPECT_EQ(rom(0), image);
  EXPECT_EQ(firmware_->variables().lookup(u"VarnCommandData", varnGuid), nullptr);
  EXPECT_EQ(model().completions().size(), 1u);
  // The OEM notices around the write, the completion last.
  auto notices = model().callsTo(0x1A);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].in[2] & 0xFFFF, 0x0001u) << "before: phase 1, result 0";
  EXPECT_EQ(notices[1].in[2] & 0xFFFF, 0x0102u) << "after: phase 2, result 1";
  EXPECT_EQ(model().calls().back().function, 0x16);
}

// Dual ROM: both chips are written, chip 1 from the image's second half, and the ROM
// selected before the run (here chip 1) is selected again afterwards.
TEST_F(SecureProbe, DualRomWritesBothChips) {
  boot(kSecure, "size = 256K\nblocks = 4K*64\nfill = erased\nroms = 2\nrom.current = 1\n");
  allocateImageBuffers();
  preparePlatform();
  probe_->Global->Settings.DualImage = TRUE;
  auto first = bios("KVO.DT1.0103", 0x11);
  auto second = bios("KVO.DT1.0103", 0x22);
  std::vector<uint8_t> dual(first);
  dual.insert(dual.end(), second.begin(), second.end());
  EXPECT_TRUE(probe_->RunSecureUpdate(guest(dual), 2 * romSize, nullptr, 0)) << screen();
  EXPECT_EQ(rom(0), first);
  EXPECT_EQ(rom(1), second);
  auto text = screen();
  auto chip0 = text.find("\n Chip Select:0\n");
  EXPECT_NE(chip0, std::string::npos) << text;
  EXPECT_NE(text.find("\n Chip Select:1\n", chip0), std::string::npos) << text;
  EXPECT_EQ(model().currentRom(), 1u);
}

TEST_F(SecureProbe, ImageLargerThanTheFileBufferIsRefused) {
  boot(kSecure, "size = 256K\nblocks = 4K*64\nfill = erased\n");
  allocateImageBuffers();
  preparePlatform();
  auto image = bios("KVO.DT1.0103", 0x11);
  // The first image sizes the file buffer for the process; a larger one later is not copied into it.
  EXPECT_TRUE(probe_->RunSecureUpdate(guest(image), romSize, nullptr, 0)) << screen();
  auto before = rom(0);
  std::vector<uint8_t> larger(image);
  larger.resize(romSize + 0x1000, 0xEE);
  EXPECT_FALSE(probe_->RunSecureUpdate(guest(larger), romSize + 0x1000, nullptr, 0));
  EXPECT_NE(screen().find("Error: The image (41000 bytes) does not fit the file buffer (40000 bytes).\n"),
            std::string::npos)
      << screen();
  EXPECT_EQ(rom(0), before);
}

TEST_F(SecureProbe, FactoryCopyRestoredAfterTheWrite) {
  const std::string factory = "factory = yes\nfactory.address = 0xFFFC0000\nfactory.bytes = \"fa c7 00 01\"\n";
  for (bool supported : {true, false}) {
    SCOPED_TRACE(supported ? "restored" : "not supported");
    boot(supported ? kSecure + factory : kSecure);
    allocateImageBuffers();
    preparePlatform();
    probe_->Global->Settings.FactoryCopyRestore = TRUE;
    firmware_->conIn().push("x");
    auto image = bios("KVO.DT1.0103", 0x33);
    EXPECT_EQ(probe_->RunSecureUpdate(guest(image), romSize, nullptr, 0), supported) << screen();
    auto restore = model().callsTo(0x49);
    ASSERT_FALSE(restore.empty());
    auto now = rom(0);
    if (supported) {
      EXPECT_EQ(model().factoryRestores(), 1u);
      EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 4), (std::vector<uint8_t>{0xFA, 0xC7, 0x00, 0x01}));
      EXPECT_TRUE(std::equal(image.begin() + 4, image.end(), now.begin() + 4));
    } else {
      EXPECT_NE(screen().find("Flash process will be terminated!\n  Restoring factory copy failed.\n"),
                std::string::npos)
          << screen();
      EXPECT_EQ(restore.size(), 5u) << "every retry";
    }
    TearDown();
  }
}

} // namespace
} // namespace secure_probe_test
