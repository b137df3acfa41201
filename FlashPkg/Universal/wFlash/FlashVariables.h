/** @file
  Settings kept in firmware variables between a shell run and the firmware's
  own update path.
**/
#ifndef FLASHPKG_WFLASH_FLASH_VARIABLES_H_
#define FLASHPKG_WFLASH_FLASH_VARIABLES_H_

#include <Uefi.h>

#define WFLASH_INI_VARIABLE_NAME u"FlashINISettings"
// clang-format off
#define WFLASH_INI_VARIABLE_GUID \
  { 0x382AF2BB, 0xFFFF, 0xABCD, { 0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77 } }
// clang-format on
#define WFLASH_OEM_ACTION_VARIABLE_NAME u"OemCompleteAction"
// clang-format off
#define WFLASH_OEM_ACTION_VARIABLE_GUID \
  { 0x48C220BC, 0x3C17, 0x4E31, { 0x8A, 0x8C, 0xF4, 0xF4, 0xF1, 0x43, 0x3A, 0xF3 } }
// clang-format on
/// Non-volatile, boot-service and runtime access.
#define WFLASH_VARIABLE_ATTRIBUTES 7u

/** Delete configuration text a previous run left in "FlashINISettings"; failures are traced only. **/
VOID EFIAPI ClearIniInVariable(VOID);

/**
  Keep the effective configuration text for the firmware's own update path:
  "FlashINISettings" without comment lines and without the sections that
  belong to this run only. Called once the firmware has accepted a capsule.

  @retval TRUE   Nothing to store, or the variable was written.
  @retval FALSE  A buffer could not be allocated or the write failed.
**/
BOOLEAN EFIAPI SetIniOverrideVariable(VOID);

/**
  Apply the configuration text a previous run left in "FlashINISettings"
  (unless [SecureFlashPlatformIniSetting] Flag is set) and delete it.

  @retval TRUE   The text was applied.
  @retval FALSE  No variable, a refused one, or the flag kept the driver's own configuration.
**/
BOOLEAN EFIAPI LoadOptionFromVariable(VOID);

/**
  Hand the configured OEM completion action to the firmware in "OemCompleteAction".

  @retval EFI_UNSUPPORTED  [OemCompleteAction] Enable is off; nothing written.
  @return                  The status of the variable write.
**/
EFI_STATUS EFIAPI WriteOemCompleteActionToVariable(VOID);

#endif
