/** @file
  The unattended flow: configuration and image carried in the driver, the
  secure update of the carried image, or the single-region updates alone
  when the driver carries no firmware image; and the OEM ME update run
  through the shell.
**/
#ifndef FLASHPKG_WFLASH_UEFI_FLASH_MAIN_H_
#define FLASHPKG_WFLASH_UEFI_FLASH_MAIN_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>

/// The OEM ME update's files in the working directory.
#define WFLASH_OEM_ME_UTILITY u"FwUpdLcl.efi"
#define WFLASH_OEM_ME_SCRIPT u"TempFile.nsh"
#define WFLASH_OEM_ME_ERROR_LOG u"error.log"
/// Command line buffer (characters) and the longest line the script takes.
#define WFLASH_OEM_ME_COMMAND_CHARS 256u
#define WFLASH_OEM_ME_SCRIPT_MAX 255u
/// Most of "error.log" shown in the warning box.
#define WFLASH_OEM_ME_ERROR_SHOWN 512u

/** Secure update of the carried image, or the single-region updates when it holds no data. **/
BOOLEAN EFIAPI AppSecureUpdate(VOID);

/** The native ME from the carried ME block, with progress and messages. **/
BOOLEAN EFIAPI UpdateMeOnly(VOID);

/** One region (4 ISH, 5 PDT) from a carried block, with progress and messages. **/
BOOLEAN EFIAPI UpdateQelsa32hByType(IN CONST WFLASH_EMBEDDED_BLOCK *Block, IN UINT8 Type);

/**
  Run the OEM ME update utility on the configured ME file through the shell
  ([UpdateOEMME] MEFileName and Command).

  @retval TRUE   Not configured, or the utility ran (its "error.log" is shown as a warning).
  @retval FALSE  The utility or the ME file is missing, or the command line is refused.
**/
BOOLEAN EFIAPI UpdateOEMME(VOID);

#endif
