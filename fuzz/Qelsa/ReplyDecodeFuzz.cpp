// Decoding of the firmware's 13h (part information and block map), 11h
// (platform and extended information) and 46h replies. The input is laid
// over the reply areas in that order; whatever it holds, the decoders stay
// inside their areas (AddressSanitizer checks every read).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "QelsaFuzzPlatform.h"

#include <QelsaFunctions.h>

namespace {

/// A copy of part of the input in a buffer of exactly the area's size.
std::vector<uint8_t> area(const uint8_t *&data, size_t &size, size_t length) {
  std::vector<uint8_t> out(length, 0);
  size_t take = size < length ? size : length;
  if (take != 0)
    std::memcpy(out.data(), data, take);
  data += take;
  size -= take;
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qelsa::fuzz::prepare();
  if (size < 6)
    return 0;
  uint8_t modelFlags = data[0];
  uint32_t extraFlags = data[1];
  uint32_t mapSize =
      QELSA_ROM_BLOCK_MAP_MIN_SIZE + data[2] % (QELSA_ROM_BLOCK_MAP_SIZE - QELSA_ROM_BLOCK_MAP_MIN_SIZE + 1);
  uint32_t oemSize = 8 + data[3] % (QELSA_46H_AREA_SIZE - 8 + 1);
  data += 4;
  size -= 4;

  auto partInfo = area(data, size, QELSA_ROM_PART_INFO_SIZE);
  auto blockMap = area(data, size, mapSize);
  Z4K_ROM_LAYOUT layout;
  Z4KDecodeBiosRomInfo(partInfo.data(), blockMap.data(), mapSize, &layout);
  if (layout.RunCount > QELSA_ROM_MAX_BLOCK_RUNS)
    __builtin_trap();

  auto platform = area(data, size, QELSA_PLATFORM_AREA_SIZE);
  auto extended = area(data, size, QELSA_EXTINFO_AREA_SIZE);
  auto record = std::make_unique<Z4K_PLATFORM_INFO_RECORD>();
  Z4K_PLATFORM_SWITCHES switches;
  Z4KDecodePlatformInfo(platform.data(), extended.data(), modelFlags, extraFlags, record.get(), &switches);
  // Every text of the record ends inside its field.
  auto terminated = [](const CHAR16 *field, size_t units) {
    for (size_t i = 0; i < units; ++i)
      if (field[i] == 0)
        return true;
    return false;
  };
  if (!terminated(record->ModelName, 256) || !terminated(record->VersionSuffix, 32) ||
      !terminated(record->ExtraText1, 16) || !terminated(record->ExtraText2, 16))
    __builtin_trap();

  auto oem = area(data, size, oemSize);
  Z4KDecodeOem1Info(oem.data(), oemSize, record.get());
  if (!terminated(record->OemExtendedText, 256))
    __builtin_trap();
  return 0;
}
