// The secure flash's pieces in a test-only driver, called straight from a
// test against the reference firmware: the board, the driver's protocol and
// the image buffers a run needs.
#pragma once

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

inline constexpr uint32_t KiB = 1024;
inline constexpr uint32_t romSize = 0x40000;
inline const EFI_GUID probeGuid = SECURE_PROBE_PROTOCOL_GUID;
inline const std::string kSecure = "[qelsa.secure]\nkey = 0102\n";

inline std::vector<uint8_t> bios(const std::string &version, uint8_t fill) {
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

} // namespace secure_probe_test
