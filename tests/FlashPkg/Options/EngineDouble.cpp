/*
 * Records the engine's console and log calls into one shared EngineRecord returned by engine().
 * Each call appends a trace, a log line or a counter step. A test clears the record first and
 * reads it afterwards. The globals gFlash and gVpHostBridge are defined here for the linked
 * libraries.
 */
#include "EngineDouble.h"

#include <FlashEngineGlobal.h>
#include <Library/PrintLib.h>
#include "wFlashConsole.h"

#include <Host/VpHostBridge.h>

WFLASH_GLOBAL gFlash;
// Library instances that reach hardware are linked but never called here.
CONST VP_HOST_BRIDGE *gVpHostBridge = NULL;

namespace options::test {

EngineRecord &engine() {
  static EngineRecord record;
  return record;
}

std::string EngineRecord::logText(unsigned level) const {
  std::string out;
  for (const LogLine &line : log)
    if (line.level == level)
      out += line.text;
  return out;
}

} // namespace options::test

using options::test::engine;

VOID EFIAPI WriteLog(IN UINT8 Level, IN CONST CHAR16 *Format, ...) {
  CHAR16 buffer[1024];
  VA_LIST marker;
  VA_START(marker, Format);
  UnicodeVSPrint(buffer, sizeof(buffer), Format, marker);
  VA_END(marker);
  std::string text;
  // Each CHAR16 is cut to its low byte, so only ASCII text survives unchanged; the loop stops at
  // the terminating zero written by UnicodeVSPrint.
  for (const CHAR16 *c = buffer; *c != 0; c++)
    text.push_back(static_cast<char>(*c));
  engine().log.push_back({Level, text});
}

VOID EFIAPI TraceEnter(IN CONST CHAR8 *Message, IN CONST CHAR8 *, IN UINTN, IN CONST CHAR8 *) {
  engine().traces.push_back(std::string("enter ") + Message);
}

VOID EFIAPI TraceLeave(IN CONST CHAR8 *Message, IN CONST CHAR8 *, IN UINTN, IN CONST CHAR8 *) {
  engine().traces.push_back(std::string("leave ") + Message);
}

EFI_INPUT_KEY EFIAPI WaitForKey(VOID) {
  engine().keyWaits++;
  return EFI_INPUT_KEY{0, u' '};
}

VOID EFIAPI OpenLogFile(VOID) {
  engine().logSetups++;
}
