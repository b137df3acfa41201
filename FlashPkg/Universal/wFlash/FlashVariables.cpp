/** @file
  Settings kept in firmware variables.
**/
#include "FlashVariables.h"
#include <FlashEngineGlobal.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include "FlashVariablesText.h"
#include "IniSettings.h"
#include "wFlashConsole.h"

namespace {

EFI_GUID mIniVariableGuid = WFLASH_INI_VARIABLE_GUID;
EFI_GUID mOemActionVariableGuid = WFLASH_OEM_ACTION_VARIABLE_GUID;

#pragma pack(push, 1)
/// "OemCompleteAction": Action0 then Action1, little-endian.
struct OEM_COMPLETE_ACTION {
  // Stored as two little-endian 32-bit values, Action0 first.
  UINT32 Action0;
  UINT32 Action1;
};
#pragma pack(pop)
// Packing keeps the variable exactly 8 bytes, with no padding between or after the fields.
static_assert(sizeof(OEM_COMPLETE_ACTION) == 8, "the OEM completion action variable is 8 bytes");

} // namespace

VOID EFIAPI ClearIniInVariable(VOID) {
  WFLASH_TRACE_ENTER("ClearIniInVariable");
  // A set with size 0 deletes; a variable that is not there is reported as a failure too.
  EFI_STATUS Status =
      gRT->SetVariable((CHAR16 *)WFLASH_INI_VARIABLE_NAME, &mIniVariableGuid, WFLASH_VARIABLE_ATTRIBUTES, 0, NULL);
  // A failed delete is only logged; callers get no status.
  if (EFI_ERROR(Status)) {
    WriteLog(WFLASH_LOG_TRACE, u"ClearIniInVariable (Clear variable failed)\n");
  }
  WFLASH_TRACE_LEAVE("ClearIniInVariable");
}

BOOLEAN EFIAPI SetIniOverrideVariable(VOID) {
  WFLASH_TRACE_ENTER("SetIniOverrideVariable");
  // A missing text counts as length 0, so nothing is written, TRUE is returned and any stored
  // variable is left as it is.
  UINT32 Length = gFlash.IniText != NULL ? gFlash.IniLength : 0;
  if (Length == 0) {
    WFLASH_TRACE_LEAVE("SetIniOverrideVariable (dwDataSize = 0)");
    return TRUE;
  }
  CHAR8 *Filtered = (CHAR8 *)AllocateZeroPool(Length);
  if (Filtered == NULL) {
    WFLASH_TRACE_LEAVE("SetIniOverrideVariable (Allocate memory failed)");
    return FALSE;
  }
  UINT32 FilteredLength = FilterIniComments(gFlash.IniText, Length, Filtered);
  // One byte more than the filtered text, zero-filled, so the kept sections always end in a zero
  // byte.
  CHAR8 *Stored = (CHAR8 *)AllocateZeroPool(FilteredLength + 1);
  if (Stored == NULL) {
    FreePool(Filtered);
    WFLASH_TRACE_LEAVE("SetIniOverrideVariable (Allocate memory failed)");
    return FALSE;
  }
  UINT32 StoredLength = KeepStoredIniSections(Filtered, FilteredLength, Stored);
  // Any earlier variable is deleted first, and the status of that delete is ignored.
  gRT->SetVariable((CHAR16 *)WFLASH_INI_VARIABLE_NAME, &mIniVariableGuid, WFLASH_VARIABLE_ATTRIBUTES, 0, NULL);
  // With nothing left to keep the variable stays deleted.
  BOOLEAN Result =
      StoredLength == 0 || !EFI_ERROR(gRT->SetVariable((CHAR16 *)WFLASH_INI_VARIABLE_NAME, &mIniVariableGuid,
                                                       WFLASH_VARIABLE_ATTRIBUTES, StoredLength, Stored));
  FreePool(Stored);
  FreePool(Filtered);
  WFLASH_TRACE_LEAVE(Result ? "SetIniOverrideVariable" : "SetIniOverrideVariable (Write variable failed)");
  return Result;
}

namespace {

/// Read "FlashINISettings", the buffer grown to the size the firmware reports.
EFI_STATUS ReadIniVariable(UINT8 **Data, UINTN *Size, UINT32 *Attributes) {
  *Data = NULL;
  *Size = 0;
  EFI_STATUS Status;
  // The first call passes a NULL buffer of size 0; each EFI_BUFFER_TOO_SMALL reply updates Size to
  // the needed length, and the loop reallocates and retries with that size.
  while ((Status = gRT->GetVariable((CHAR16 *)WFLASH_INI_VARIABLE_NAME, &mIniVariableGuid, Attributes, Size, *Data)) ==
         EFI_BUFFER_TOO_SMALL) {
    if (*Data != NULL) {
      FreePool(*Data);
    }
    // A text past the limit is refused without reading it.
    *Data = *Size > WFLASH_INI_VARIABLE_MAX_SIZE ? NULL : (UINT8 *)AllocateZeroPool(*Size);
    if (*Data == NULL) {
      return *Size > WFLASH_INI_VARIABLE_MAX_SIZE ? EFI_BAD_BUFFER_SIZE : EFI_OUT_OF_RESOURCES;
    }
  }
  // An absent variable comes back here as an error status and is handled on the caller's error
  // path.
  return Status;
}

CONST CHAR16 *StoredTextProblem(INI_VARIABLE_CHECK Check) {
  return Check == IniVariableTooLong   ? u"too long"
         : Check == IniVariableNotText ? u"not text"
                                       : u"not in the stored form";
}

VOID DeleteIniVariable(UINT32 Attributes) {
  if (EFI_ERROR(gRT->SetVariable((CHAR16 *)WFLASH_INI_VARIABLE_NAME, &mIniVariableGuid, Attributes, 0, NULL))) {
    WriteLog(WFLASH_LOG_TRACE, u"LoadOptionFromVariable (Clear variable failed)\n");
  }
}

} // namespace

BOOLEAN EFIAPI LoadOptionFromVariable(VOID) {
  WFLASH_TRACE_ENTER("LoadOptionFromVariable");
  UINT8 *Data = NULL;
  UINTN Size = 0;
  UINT32 Attributes = WFLASH_VARIABLE_ATTRIBUTES;
  EFI_STATUS Status = ReadIniVariable(&Data, &Size, &Attributes);
  // On this status no buffer is held, so nothing is freed.
  if (Status == EFI_OUT_OF_RESOURCES) {
    WriteLog(WFLASH_LOG_DETAIL, u"Enlarge variable data buffer failed! %r\n", Status);
    WFLASH_TRACE_LEAVE("LoadOptionFromVariable (Enlarge memory failed)");
    return FALSE;
  }
  if (Status == EFI_BAD_BUFFER_SIZE) {
    WriteLog(WFLASH_LOG_DETAIL, u"Error: the stored settings are too long (%d bytes)\n", (UINT32)Size);
    // The attributes were never read back, so the delete uses the default attributes.
    DeleteIniVariable(WFLASH_VARIABLE_ATTRIBUTES);
    WFLASH_TRACE_LEAVE("LoadOptionFromVariable (Stored settings refused)");
    return FALSE;
  }
  if (EFI_ERROR(Status)) {
    WriteLog(WFLASH_LOG_DETAIL, u"Error: %r\n", Status);
    if (Data != NULL) {
      FreePool(Data);
    }
    WFLASH_TRACE_LEAVE("LoadOptionFromVariable (Error occur)");
    return FALSE;
  }
  // An empty variable is neither applied nor deleted.
  if (Size == 0) {
    if (Data != NULL) {
      FreePool(Data);
    }
    return FALSE;
  }
  // Text that fails the check is deleted, so the same text is not tried again on the next run.
  INI_VARIABLE_CHECK Check = CheckStoredIniText(Data, Size);
  if (Check != IniVariableOk) {
    WriteLog(WFLASH_LOG_DETAIL, u"Error: the stored settings are %s; not applied\n", StoredTextProblem(Check));
    DeleteIniVariable(Attributes);
    FreePool(Data);
    WFLASH_TRACE_LEAVE("LoadOptionFromVariable (Stored settings refused)");
    return FALSE;
  }
  // The text goes on followed by as many zero bytes.
  CHAR8 *Copy = (CHAR8 *)AllocateZeroPool(2 * Size);
  if (Copy == NULL) {
    WriteLog(WFLASH_LOG_DETAIL, u"Allocate variable data memory failed! %r\n", EFI_OUT_OF_RESOURCES);
    FreePool(Data);
    WFLASH_TRACE_LEAVE("LoadOptionFromVariable (Allocate memory failed)");
    return FALSE;
  }
  CopyMem(Copy, Data, Size);
  // With SecureFlashIniFlag set, the text is not applied and FALSE is returned, but the variable
  // is still deleted below.
  BOOLEAN Applied = gFlash.Config.SecureFlashIniFlag == 0;
  if (Applied) {
    // LoadOption is given the doubled length: a 300-byte variable gives a 600-byte buffer whose
    // last 300 bytes are zero.
    UINT32 Length = (UINT32)(2 * Size);
    LoadOption(Copy, &Length);
  }
  // The variable is deleted after each read that gets this far, whether or not it was applied.
  DeleteIniVariable(Attributes);
  FreePool(Copy);
  FreePool(Data);
  WFLASH_TRACE_LEAVE("LoadOptionFromVariable");
  return Applied;
}

EFI_STATUS EFIAPI WriteOemCompleteActionToVariable(VOID) {
  WFLASH_TRACE_ENTER("WriteOemCompleteActionToVariable");
  // When disabled, nothing is written and EFI_UNSUPPORTED is returned.
  if (!gFlash.Config.OemCompleteActionEnable) {
    return EFI_UNSUPPORTED;
  }
  // Both configured actions are cast to 32 bits to fit the variable's layout.
  OEM_COMPLETE_ACTION Data = {(UINT32)gFlash.Config.OemAction0, (UINT32)gFlash.Config.OemAction1};
  EFI_STATUS Status = gRT->SetVariable((CHAR16 *)WFLASH_OEM_ACTION_VARIABLE_NAME, &mOemActionVariableGuid,
                                       WFLASH_VARIABLE_ATTRIBUTES, sizeof(Data), &Data);
  WFLASH_TRACE_LEAVE(EFI_ERROR(Status) ? "WriteOemCompleteActionToVariable (Write variable failed)"
                                       : "WriteOemCompleteActionToVariable");
  return Status;
}
