// An image from outside: secure or normal, its tagged blocks, the EC split
// and the ROM buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <FlashEngineGlobal.h>
#include "NewRomCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::vector<uint8_t> ec(WFLASH_EC_IMAGE_BUFFER_SIZE);
  constexpr UINT32 romSize = 0x1000;
  static std::vector<uint8_t> rom(2 * romSize);
  std::vector<uint8_t> image(data, data + size);

  gFlash.m_pbyEcImage = ec.data();
  gFlash.Settings.EcRequest = size > 0 && (data[0] & 1);
  IMAGE_CHECK_CONTEXT *context = GetImageCheckContext();
  context->RomBuffer = rom.data();
  context->RomSize = romSize;
  *GetImageKindState() = IMAGE_KIND_STATE{};

  UINT32 offset = 0, payload = 0;
  if (GetSecureImage(image.data(), image.size(), &offset, &payload) && (UINT64)offset + payload > size)
    __builtin_trap();
  NewROMFileCheck(romSize, image.size(), image.data());
  return 0;
}
