/** @file
  Settings kept in firmware variables.
**/
#include "FlashVariables.h"
#include <FlashEngineGlobal.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include "wFlashConsole.h"

namespace {

EFI_GUID mIniVariableGuid = WFLASH_INI_VARIABLE_GUID;
EFI_GUID mOemActionVariableGuid = WFLASH_OEM_ACTION_VARIABLE_GUID;

#pragma pack(push, 1)
/// "OemCompleteAction": Action0 then Action1, little-endian.
struct OEM_COMPLETE_ACTION {
  UINT32 Action0;
  UINT32 Action1;
};
#pragma pack(pop)
static_assert(sizeof(OEM_COMPLETE_ACTION) == 8, "the OEM completion action variable is 8 bytes");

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

EFI_STATUS EFIAPI WriteOemCompleteActionToVariable(VOID) {
  WFLASH_TRACE_ENTER("WriteOemCompleteActionToVariable");
  if (!gFlash.Config.OemCompleteActionEnable) {
    return EFI_UNSUPPORTED;
  }
  OEM_COMPLETE_ACTION Data = {(UINT32)gFlash.Config.OemAction0, (UINT32)gFlash.Config.OemAction1};
  EFI_STATUS Status = gRT->SetVariable((CHAR16 *)WFLASH_OEM_ACTION_VARIABLE_NAME, &mOemActionVariableGuid,
                                       WFLASH_VARIABLE_ATTRIBUTES, sizeof(Data), &Data);
  WFLASH_TRACE_LEAVE(EFI_ERROR(Status) ? "WriteOemCompleteActionToVariable (Write variable failed)"
                                       : "WriteOemCompleteActionToVariable");
  return Status;
}
