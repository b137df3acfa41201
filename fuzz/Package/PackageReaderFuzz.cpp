// Every reader of the package on arbitrary bytes: nothing may be read past the
// buffer, and what the readers hand back must lie inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <Uefi.h>
#include "SglPackageBrick/SglPackage.h"

namespace {

void inside(const std::vector<uint8_t> &package, const UINT8 *data, UINT32 size) {
  const UINT8 *begin = package.data();
  if (data < begin || data + size > begin + package.size())
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t length) {
  // An exact-size copy so that ASan sees any read past the end.
  std::vector<uint8_t> package(bytes, bytes + length);
  const UINT8 *data = nullptr;
  UINT32 size = 0;
  UINTN offset = 0;
  if (SglGetRomData(package.data(), package.size(), &data, &size))
    inside(package, data, size);
  if (SglFindIniPack(package.data(), package.size(), &offset, &data, &size)) {
    inside(package, data, size);
    std::vector<uint8_t> copy(data, data + size);
    SglUnscrambleIni(copy.data(), copy.size());
  }
  const SGL_ROM_PACK_HEADER *header = SglFindRomPack(package.data(), package.size(), &offset);
  if (header != nullptr)
    (void)SglIsArgumentPermitted(header, u"-bios");
  const CHAR8 *stored = nullptr;
  if (SglFindResource(package.data(), package.size(), "me.bin", &data, &size, &stored))
    inside(package, data, size);
  UINT8 count = 0;
  if (SglGetExtractCount(package.data(), package.size(), &count) == SglExtractOk) {
    for (UINT8 n = 0; n < count; n++) {
      CHAR8 name[SGL_FILE_NAME_CHARS];
      if (SglGetExtractImage(package.data(), package.size(), n, name, &data, &size) != SglExtractOk)
        break;
      inside(package, data, size);
      if (!SglIsPlainFileName(name))
        std::abort();
    }
  }
  return 0;
}
