#include "ImageCheckDouble.h"

#include <FlashEngineGlobal.h>
#include <Library/PrintLib.h>
#include <QelsaFunctions.h>
#include "wFlashConsole.h"

#include <Host/VpHostBridge.h>

#include <algorithm>
#include <cstring>

WFLASH_GLOBAL gFlash;
// Library instances that reach hardware are linked but never called here.
CONST VP_HOST_BRIDGE *gVpHostBridge = NULL;

namespace imagecheck::test {

Record &record() {
  static Record instance;
  return instance;
}

bool Record::traced(const std::string &text) const {
  return std::any_of(traces.begin(), traces.end(),
                     [&](const std::string &line) { return line.find(text) != std::string::npos; });
}

namespace {
std::string format(const CHAR16 *Format, VA_LIST Marker) {
  CHAR16 buffer[2048];
  UnicodeVSPrint(buffer, sizeof(buffer), Format, Marker);
  std::string text;
  for (const CHAR16 *c = buffer; *c != 0; c++)
    text.push_back(static_cast<char>(*c));
  return text;
}
} // namespace

} // namespace imagecheck::test

using imagecheck::test::record;

VOID EFIAPI WriteLog(IN UINT8, IN CONST CHAR16 *Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  record().traces.push_back(imagecheck::test::format(Format, marker));
  VA_END(marker);
}

VOID EFIAPI ShowMessage(IN CONST CHAR16 *Format, ...) {
  VA_LIST marker;
  VA_START(marker, Format);
  record().messages += imagecheck::test::format(Format, marker);
  VA_END(marker);
}

VOID EFIAPI TraceEnter(IN CONST CHAR8 *Message, IN CONST CHAR8 *, IN UINTN, IN CONST CHAR8 *) {
  record().traces.push_back(std::string("enter ") + Message);
}

VOID EFIAPI TraceLeave(IN CONST CHAR8 *Message, IN CONST CHAR8 *, IN UINTN, IN CONST CHAR8 *) {
  record().traces.push_back(std::string("leave ") + Message);
}

EFI_INPUT_KEY EFIAPI WaitForKey(VOID) {
  record().keyWaits++;
  EFI_INPUT_KEY key{0, u' '};
  if (!record().keys.empty()) {
    key.UnicodeChar = record().keys.front();
    record().keys.pop_front();
  }
  return key;
}

UINT32 EFIAPI Z4KCheckConditionalData(IN OUT UINT8 *Structure, IN UINT32 Size) {
  record().requests45.emplace_back(Structure, Structure + Size);
  if (record().status45 != 0)
    return record().status45;
  std::memcpy(Structure, record().reply45.data(), std::min<size_t>(Size, record().reply45.size()));
  return 0;
}

UINT32 EFIAPI Z4KPassingImageSpecificCheck(IN CONST UINT8 *Block, IN OUT UINT32 *Length, OUT UINT32 *NextAddress,
                                           OUT UINT32 *Permission) {
  std::span<const uint8_t> sent(Block, *Length);
  record().blocks4D.emplace_back(sent.begin(), sent.end());
  if (!record().answer4D)
    return 0xEF;
  imagecheck::test::Answer4D answer = record().answer4D(sent);
  *Length = answer.nextLength;
  *NextAddress = answer.address;
  *Permission = answer.permission;
  return answer.status;
}
