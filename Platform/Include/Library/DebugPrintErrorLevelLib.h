/** @file
  A module's debug print level: the "EFIDebug" variable when it holds one,
  else the build's default, and changed through the debug mask protocol the
  library installs on the module's image handle.
**/
#ifndef PLATFORM_LIBRARY_DEBUG_PRINT_ERROR_LEVEL_LIB_H_
#define PLATFORM_LIBRARY_DEBUG_PRINT_ERROR_LEVEL_LIB_H_

#include <Uefi.h>

/// The level a module prints at when no "EFIDebug" variable says otherwise.
#define DEBUG_PRINT_ERROR_LEVEL_DEFAULT 0x8000004Fu

UINT32 EFIAPI GetDebugPrintErrorLevel(VOID);
BOOLEAN EFIAPI SetDebugPrintErrorLevel(IN UINT32 ErrorLevel);

EFI_STATUS EFIAPI DxeDebugPrintErrorLevelLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI DxeDebugPrintErrorLevelLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#endif
