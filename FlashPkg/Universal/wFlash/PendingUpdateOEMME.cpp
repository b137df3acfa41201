/** @file
  Placeholder of the OEM ME update until it lands: without an ME file there
  is nothing to do; with one, the update is not available and the flash stops.
**/
#include <FlashEngineGlobal.h>
#include "SecureFlash.h"
#include "ShellUpdate.h"
#include "wFlashConsole.h"

BOOLEAN EFIAPI UpdateOEMME(VOID) {
  if (gFlash.Config.MeFileName[0] == 0) {
    WriteLog(WFLASH_LOG_DETAIL, u"[UpdateOEMME] disable\r\n");
    return TRUE;
  }
  return NotAvailableYet(u"OEM ME update");
}
