/** @file
  Tool-level firmware wrappers: the hook point notification.
**/
#include <Uefi.h>
#include <QelsaFunctions.h>
#include "RomMap.h"
#include "SMIWrappers.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

// Passes the hook point byte from the retry loop's opaque context to the firmware.
UINT32 EFIAPI CallHookPoint(VOID *Context) {
  return Z4KNotifyHookPoint(*(UINT8 *)Context);
}

} // namespace

// TRUE only when a try returns QELSA_SUCCESS.
BOOLEAN EFIAPI SMI_ApHookPoint(IN UINT8 Point) {
  WFLASH_TRACE_ENTER("SMI_ApHookPoint");
  BOOLEAN Done = SmiCallWithRetry(CallHookPoint, &Point) == QELSA_SUCCESS;
  WFLASH_TRACE_LEAVE("SMI_ApHookPoint");
  return Done;
}
