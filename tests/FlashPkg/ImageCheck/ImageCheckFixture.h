// A small platform boot per test (pool memory, variables, console) with the
// library tables pointing at it, the engine's records at their defaults and
// the stand-ins cleared; helpers to build images with the image tool.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageCheckDouble.h"
#include "ImageTool.h"
#include "VirtualPlatform/Services/Firmware.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include "BVDT/BVDT.h"
#include "NewRomCheck.h"
#include "PltCheckBrick/PltCheck.h"
#include "RomMap.h"
#include "UpdatePrep.h"

EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace imagecheck::test {

inline std::string narrow(const CHAR16 *text) {
  std::string out;
  for (; *text != 0; text++)
    out.push_back(static_cast<char>(*text));
  return out;
}

inline std::u16string wide(const std::string &text) {
  std::u16string out;
  for (char byte : text)
    out.push_back(static_cast<unsigned char>(byte));
  return out;
}

/// A BIOS image with a BVDT of this model and version (date 05/31/2024 13:45:09).
inline std::vector<uint8_t> biosImage(const std::string &model, const std::string &version, uint32_t size = 0x10000) {
  imagetool::ImageDescription d;
  d.size = size;
  d.bvdt = imagetool::BvdtDescription{version, model, {0x24, 0x05, 0x31, 0x13, 0x45, 0x09}};
  return imagetool::buildBios(d);
}

class ImageCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("imagecheck", kSmallMachine));
    firmware_ = &platform_->boot();
    UefiBootServicesTableLibConstructor(fakeImage(), firmware_->systemTable());
    UefiRuntimeServicesTableLibConstructor(fakeImage(), firmware_->systemTable());
    ZeroMem(&gFlash, sizeof(gFlash));
    gFlash.Settings.CustomerId = WFLASH_DEFAULT_CUSTOMER_ID;
    gFlash.Settings.SmiRetry = 3;
    for (UINT8 &region : gFlash.Settings.ChipsetRegion)
      region = WFLASH_CHIPSET_REGION_UNUSED;
    ecBuffer_.assign(WFLASH_EC_IMAGE_BUFFER_SIZE, 0);
    gFlash.m_pbyEcImage = ecBuffer_.data();
    ZeroMem(GetImageKindState(), sizeof(IMAGE_KIND_STATE));
    ZeroMem(GetImageCheckContext(), sizeof(IMAGE_CHECK_CONTEXT));
    ZeroMem(&gRom, sizeof(gRom));
    ZeroMem(&gUpdatePrep, sizeof(gUpdatePrep));
    record().clear();
  }

  void TearDown() override {
    gFlash.m_pbyEcImage = nullptr;
    platform_.reset();
  }

  static constexpr const char *kSmallMachine =
      "[machine]\nram.base = 0x10000\nram.top = 0x4000000\n[acpi]\nregion.base = 0x3F00000\n";

  static EFI_HANDLE fakeImage() {
    static int marker;
    return &marker;
  }

  vp::Firmware &firmware() { return *firmware_; }

  std::vector<uint8_t> ecBuffer_;
  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

/// The image checks with a ROM buffer for a ROM of RomSize bytes (twice that allocated, for a merged EC part).
template <uint32_t RomSize> class RomBufferTest : public ImageCheckTest {
protected:
  void SetUp() override {
    ImageCheckTest::SetUp();
    rom_.assign(2 * RomSize, 0);
    GetImageCheckContext()->RomBuffer = rom_.data();
    GetImageCheckContext()->RomSize = RomSize;
  }
  std::vector<uint8_t> rom_;
};

} // namespace imagecheck::test
