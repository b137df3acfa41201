// Command line from outside: the input is split into arguments at NUL bytes
// and line feeds; the first byte chooses package mode and the filter length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPlatform.h"

#include <FlashEngineGlobal.h>
#include "ArgFltrBrick/ArgFltrBrick.h"
#include "CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  options::fuzz::prepare();
  if (size == 0)
    return 0;
  uint8_t control = data[0];
  // Slot 0 holds a fixed program name, so arguments taken from the input start at index 1.
  std::vector<std::u16string> storage{u"flash.efi"};
  std::u16string current;
  for (size_t i = 1; i < size; i++) {
    if (data[i] == 0 || data[i] == '\n') {
      storage.push_back(current);
      current.clear();
    } else {
      current.push_back(data[i]);
    }
  }
  // The last piece is pushed even when empty: the bytes 0x00 'a' '\n' give {"flash.efi", "a", ""}.
  storage.push_back(current);
  std::vector<CHAR16 *> argv;
  for (std::u16string &argument : storage)
    argv.push_back(argument.data());

  CHAR16 image[WFLASH_IMAGE_NAME_CHARS];
  CHAR16 joined[WFLASH_JOINED_LINE_CHARS];
  CHAR16 rejected[WFLASH_REJECTED_ARG_CHARS];
  BOOLEAN fromPackage = (control & 0x80) != 0;
  // At most 40 bytes after the control byte. NULs become spaces so that c_str() passes all of them
  // on.
  std::string packageOptions(reinterpret_cast<const char *>(data) + 1, size - 1 < 40 ? size - 1 : 40);
  for (char &c : packageOptions)
    if (c == 0)
      c = ' ';
  ParseCommandLine(static_cast<UINT32>(argv.size()), argv.data(), fromPackage, packageOptions.c_str(), image, joined,
                   rejected);
  ApplyOptionsToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Options);
  gFlash.Options.ImageFile = nullptr;

  // The low nibble gives a length of 0..15, capped by the input size. The table starts at the
  // control byte itself: control 0x83 with size 2 gives a 2-byte table.
  UINT32 filterLength = control & 0x0F;
  std::vector<UINT8> filter(data, data + (size < filterLength ? size : filterLength));
  CHAR16 refused[WFLASH_FILTER_REFUSED_CHARS + 1];
  ChkFilterTblArgv(filter.data(), static_cast<UINT32>(filter.size()), joined, refused);
  return 0;
}
