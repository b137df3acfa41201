// A Multi-FD rule line from outside: widened as the engine widens it and
// tested against the board; the selected names always fit and end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "EngineDouble.h"
#include "VirtualPlatform/Services/Firmware.h"

#include <FlashEngineGlobal.h>
#include <Library/UefiBootServicesTableLib.h>
#include "MultiFdBrick/MultiFd.h"

EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

void boot() {
  static std::unique_ptr<vp::Platform> platform;
  static int image;
  if (!platform) {
    platform = std::make_unique<vp::Platform>(vp::loadPlatformProfile("default"));
    UefiBootServicesTableLibConstructor(&image, platform->boot().systemTable());
  }
}

bool terminated(const CHAR16 *name) {
  for (size_t index = 0; index < WFLASH_MULTI_FD_NAME_CHARS; ++index)
    if (name[index] == 0)
      return true;
  return false;
}

/// MEMORY rules read the physical address they name, as on a board: not outside input to fuzz here.
bool memoryRule(const uint8_t *data, size_t size) {
  size_t from = 0, to = 0;
  while (from < size && data[from] == ' ')
    ++from;
  for (to = from; to < size && data[to] != ',' && data[to] != ' ' && data[to] != 0;)
    ++to;
  return std::string_view(reinterpret_cast<const char *>(data) + from, to - from) == "MEMORY";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (memoryRule(data, size))
    return 0;
  boot();
  options::test::engine().clear();
  CHAR16 rule[WFLASH_INI_STRING_SIZE];
  size_t length = 0;
  for (; length + 1 < WFLASH_INI_STRING_SIZE && length < size && data[length] != 0; ++length)
    rule[length] = static_cast<CHAR16>(data[length]);
  rule[length] = 0;
  CHAR16 fd[WFLASH_MULTI_FD_NAME_CHARS], me[WFLASH_MULTI_FD_NAME_CHARS], ini[WFLASH_MULTI_FD_NAME_CHARS];
  INTN result = MultiFdCmp(rule, u"KVO-MODEL", fd, me, ini);
  if (result >= 0 && !(terminated(fd) && terminated(me) && terminated(ini)))
    __builtin_trap();
  return 0;
}
