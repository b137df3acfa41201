// An image from outside: secure, RBU, PFAT or normal, its tagged blocks, the
// EC split, the region selection against region lists taken from the input
// too, the ROM buffer, and the whole load-time check on a PFAT platform or not.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "VirtualPlatform/Services/Firmware.h"

#include <FlashEngineGlobal.h>
#include "ImageCheckDouble.h"
#include "NewRomCheck.h"
#include "RomMap.h"
#include "UpdatePrep.h"

EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr UINT32 kRomSize = 0x1000;
constexpr UINT32 kBlock = 0x100;
// The tail of the input that becomes the two region lists and their summaries.
constexpr size_t kMapBytes = 2 * ROM_MAP_EXTERNAL_MAP_SIZE + 2 * ROM_MAP_EXTERNAL_SUMMARY_TYPES * 5;

// The 4Dh dialogue takes its block from pool memory: a small platform boot, once.
void bootOnce() {
  static std::unique_ptr<vp::Platform> platform;
  if (platform)
    return;
  platform = std::make_unique<vp::Platform>(vp::loadPlatformProfileText(
      "imagekind-fuzz", "[machine]\nram.base = 0x10000\nram.top = 0x4000000\n[acpi]\nregion.base = 0x3F00000\n"));
  static int handle;
  UefiBootServicesTableLibConstructor(&handle, platform->boot().systemTable());
}

void fillMap(ExternalRomMap &map, const uint8_t *bytes) {
  std::memcpy(map.Map, bytes, ROM_MAP_EXTERNAL_MAP_SIZE);
  std::memcpy(map.Size, bytes + ROM_MAP_EXTERNAL_MAP_SIZE, sizeof(map.Size));
  std::memcpy(map.Access, bytes + ROM_MAP_EXTERNAL_MAP_SIZE + sizeof(map.Size), sizeof(map.Access));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  bootOnce();
  static std::vector<uint8_t> ec(WFLASH_EC_IMAGE_BUFFER_SIZE);
  static std::vector<uint8_t> rom(2 * kRomSize);
  std::vector<uint8_t> image(data, data + size);
  std::vector<uint8_t> maps(kMapBytes, 0xFF);
  if (size >= kMapBytes)
    std::memcpy(maps.data(), data + size - kMapBytes, kMapBytes);

  uint8_t flags = size > 0 ? data[0] : 0;
  gFlash.m_pbyEcImage = ec.data();
  gFlash.Settings.EcRequest = flags & 1;
  gFlash.Settings.RegionBios = (flags >> 1) & 1;
  gFlash.Settings.RegionDesc = (flags >> 2) & 1;
  gFlash.Settings.SkipRegionCheck = (flags >> 3) & 1;
  for (UINT8 &region : gFlash.Settings.ChipsetRegion)
    region = WFLASH_CHIPSET_REGION_UNUSED;
  if (flags & 0x10)
    gFlash.Settings.ChipsetRegion[0] = size > 1 ? data[1] : 0;
  gRom.Blocks.Count = kRomSize / kBlock;
  for (UINT32 i = 0; i < gRom.Blocks.Count; ++i)
    gRom.Blocks.Blocks[i] = {static_cast<UINT32>(0x100000000ull - kRomSize) + i * kBlock, kBlock, 0, 0};
  imagecheck::test::record().clear();
  if (!(flags & 0x20)) {
    imagecheck::test::record().regionMaps = [&maps](std::span<const uint8_t>) {
      fillMap(gRom.PlatformExternal, maps.data());
      fillMap(gRom.ImageExternal, maps.data() + kMapBytes / 2);
      return true;
    };
  }

  IMAGE_CHECK_CONTEXT *context = GetImageCheckContext();
  context->RomBuffer = rom.data();
  context->RomSize = kRomSize;
  *GetImageKindState() = IMAGE_KIND_STATE{};

  UINT32 offset = 0, payload = 0;
  if (GetSecureImage(image.data(), image.size(), &offset, &payload) && (UINT64)offset + payload > size)
    __builtin_trap();
  BOOLEAN notAligned = FALSE;
  if (GetRbuLayout(image.data(), image.size(), &offset, &payload, &notAligned) && (UINT64)offset + payload + 8 > size)
    __builtin_trap();
  IsBiosOnlyImg(image.data(), image.size());
  NewROMFileCheck(kRomSize, image.size(), image.data());
  imagecheck::test::record().pfatPlatform = flags & 0x40;
  gUpdatePrep.SecurePlatform = flags >> 7;
  LoadFileEx(image.data(), image.size());
  return 0;
}
