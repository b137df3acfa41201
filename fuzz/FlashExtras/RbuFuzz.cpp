// A file from outside: the RBU header layout and both checksums.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <FlashEngineGlobal.h>
#include "ImageCheckDouble.h"
#include "RbuImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  imagecheck::test::record().clear();
  std::vector<uint8_t> image(data, data + size);
  VerifyRbuImage(image.data(), static_cast<UINT32>(image.size()));
  return 0;
}
