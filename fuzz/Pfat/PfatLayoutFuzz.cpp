// A PFAT image from outside: the header and certificate block read into a
// layout, and every chunk the layout accepts looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PfatBrick/PfatLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first 8 bytes place the two blocks; an exact-size copy of the rest is the image.
  if (size < 8 || size - 8 > UINT32_MAX)
    return 0;
  uint32_t header = 0, certificate = 0;
  std::memcpy(&header, data, 4);
  std::memcpy(&certificate, data + 4, 4);
  std::vector<uint8_t> image(data + 8, data + size);
  auto length = static_cast<uint32_t>(image.size());
  PFAT_LAYOUT layout;
  if (ReadPfatLayout(image.data(), length, header % (length + 1), certificate % (length + 1), &layout) != PfatLayoutOk)
    return 0;
  uint64_t total = 0;
  for (uint32_t index = 0; index < layout.ChunkCount; ++index) {
    total += PfatChunkSize(image.data(), &layout, index);
    if (layout.Version == 3)
      (void)PfatChunkOffset(image.data(), &layout, index);
  }
  // The accepted data size is what the chunks add up to, and it fits the image.
  if (total != layout.DataSize || total > length)
    __builtin_trap();
  return 0;
}
