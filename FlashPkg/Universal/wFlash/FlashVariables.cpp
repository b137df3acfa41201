/** @file
  Settings kept in firmware variables.
**/
#include "FlashVariables.h"
#include <Library/UefiRuntimeServicesTableLib.h>
#include "wFlashConsole.h"

namespace {

EFI_GUID mIniVariableGuid = WFLASH_INI_VARIABLE_GUID;

} // namespace

VOID EFIAPI ClearIniInVariable(VOID) {
  WFLASH_TRACE_ENTER("ClearIniInVariable");
  // A set with size 0 deletes; a variable that is not there is reported as a failure too.
  EFI_STATUS Status =
      gRT->SetVariable((CHAR16 *)WFLASH_INI_VARIABLE_NAME, &mIniVariableGuid, WFLASH_VARIABLE_ATTRIBUTES, 0, NULL);
  if (EFI_ERROR(Status)) {
    WriteLog(WFLASH_LOG_TRACE, u"ClearIniInVariable (Clear variable failed)\n");
  }
  WFLASH_TRACE_LEAVE("ClearIniInVariable");
}
