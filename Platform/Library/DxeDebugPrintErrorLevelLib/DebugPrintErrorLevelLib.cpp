/** @file
  The module's debug print level, with the debug mask protocol on its image
  handle. The "EFIDebug" variable is read once, at the first question, so a
  module loaded before variable services still starts from the default.
**/
#include <Library/DebugPrintErrorLevelLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DebugMask.h>

EFI_GUID gEfiDebugMaskProtocolGuid = EFI_DEBUG_MASK_PROTOCOL_GUID;
EFI_GUID gEfiGenericVariableGuid = EFI_GENERIC_VARIABLE_GUID;

STATIC UINT32 mDebugPrintErrorLevel = DEBUG_PRINT_ERROR_LEVEL_DEFAULT;
STATIC BOOLEAN mDebugPrintErrorLevelKnown;

STATIC EFI_STATUS EFIAPI GetDebugMask(IN EFI_DEBUG_MASK_PROTOCOL *This, IN OUT UINTN *CurrentDebugMask) {
  (VOID) This;
  if (CurrentDebugMask == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *CurrentDebugMask = GetDebugPrintErrorLevel();
  return EFI_SUCCESS;
}

STATIC EFI_STATUS EFIAPI SetDebugMask(IN EFI_DEBUG_MASK_PROTOCOL *This, IN UINTN NewDebugMask) {
  (VOID) This;
  SetDebugPrintErrorLevel((UINT32)NewDebugMask);
  return EFI_SUCCESS;
}

STATIC EFI_DEBUG_MASK_PROTOCOL mDebugMask = {EFI_DEBUG_MASK_REVISION, GetDebugMask, SetDebugMask};

UINT32 EFIAPI GetDebugPrintErrorLevel(VOID) {
  UINTN Level;
  UINTN Size;

  if (!mDebugPrintErrorLevelKnown && gRT != NULL) {
    Size = sizeof(Level);
    // Only a value of the variable's own width counts; anything else keeps the default.
    if (!EFI_ERROR(
            gRT->GetVariable((CHAR16 *)DEBUG_MASK_VARIABLE_NAME, &gEfiGenericVariableGuid, NULL, &Size, &Level)) &&
        Size == sizeof(Level)) {
      mDebugPrintErrorLevel = (UINT32)Level;
    }
    mDebugPrintErrorLevelKnown = TRUE;
  }
  return mDebugPrintErrorLevel;
}

BOOLEAN EFIAPI SetDebugPrintErrorLevel(IN UINT32 ErrorLevel) {
  mDebugPrintErrorLevel = ErrorLevel;
  mDebugPrintErrorLevelKnown = TRUE;
  return TRUE;
}

EFI_STATUS EFIAPI DxeDebugPrintErrorLevelLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) SystemTable;
  return gBS->InstallProtocolInterface(&ImageHandle, &gEfiDebugMaskProtocolGuid, EFI_NATIVE_INTERFACE, &mDebugMask);
}

EFI_STATUS EFIAPI DxeDebugPrintErrorLevelLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) SystemTable;
  return gBS->UninstallProtocolInterface(ImageHandle, &gEfiDebugMaskProtocolGuid, &mDebugMask);
}
