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
#include "LibraryBootTest.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include "BVDT/BVDT.h"
#include "NewRomCheck.h"
#include "PltCheckBrick/PltCheck.h"
#include "RomMap.h"
#include "UpdatePrep.h"

namespace imagecheck::test {

using flash::testing::narrow;
using flash::testing::wide;

/// A BIOS image with a BVDT of this model and version (date 05/31/2024 13:45:09).
inline std::vector<uint8_t> biosImage(const std::string &model, const std::string &version, uint32_t size = 0x10000) {
  imagetool::ImageDescription d;
  d.size = size;
  d.bvdt = imagetool::BvdtDescription{version, model, {0x24, 0x05, 0x31, 0x13, 0x45, 0x09}};
  return imagetool::buildBios(d);
}

class ImageCheckTest : public flash::testing::LibraryBootTest {
protected:
  void SetUp() override {
    bootLibraries("imagecheck");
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
    LibraryBootTest::TearDown();
  }

  std::vector<uint8_t> ecBuffer_;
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
