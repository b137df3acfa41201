// Configuration text from outside: normalise, keep, read every key, apply and
// dump; then the readers on names taken from the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPlatform.h"

#include <FlashEngineGlobal.h>
#include "ArgFltrBrick/ArgFltrBrick.h"
#include "IniFile.h"
#include "IniSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  options::fuzz::prepare();
  std::vector<CHAR8> text(data, data + size);
  UINT32 length = static_cast<UINT32>(text.size());
  LoadOption(text.empty() ? nullptr : text.data(), &length);
  if (length > size)
    __builtin_trap();

  // Section and key names from the first bytes, so the readers see odd names too.
  std::string section(reinterpret_cast<const char *>(data), size < 8 ? size : 8);
  std::string key(reinterpret_cast<const char *>(data) + (size < 8 ? size : 8),
                  size < 16 ? (size < 8 ? 0 : size - 8) : 8);
  CHAR8 value[WFLASH_INI_STRING_SIZE];
  HasIniSection(section.c_str());
  ReadIniInteger(section.c_str(), key.c_str(), 0);
  ReadIniHex(section.c_str(), key.c_str(), 0);
  if (ReadIniString(section.c_str(), key.c_str(), value) && value[WFLASH_INI_STRING_SIZE - 1] != 0 &&
      std::string(value).size() >= WFLASH_INI_STRING_SIZE)
    __builtin_trap();

  // The firmware's filter over what was read, with the input's first bytes as the table.
  ChkFilterTblIni(data, static_cast<UINT32>(size < 10 ? size : 10), &gFlash.Settings, &gFlash.Config);
  ApplyIniToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Config);
  return 0;
}
