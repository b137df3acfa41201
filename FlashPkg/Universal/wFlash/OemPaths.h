/** @file
  Paths OEM builds use around the main flash: the OEM secure flash (4Ch),
  the specific-area update (-e:) and the common-flash check (44h).
**/
#ifndef FLASHPKG_WFLASH_OEM_PATHS_H_
#define FLASHPKG_WFLASH_OEM_PATHS_H_

#include <QelsaFunctions.h>
#include <Uefi.h>

#define COMMON_FLASH_REQUEST_SIZE 803u
#define COMMON_FLASH_SWITCHES_SIZE 256u
#define COMMON_FLASH_REPLY_SIZE 6u
#define COMMON_FLASH_VERSION_CHARS 100u
#define COMMON_FLASH_MODEL_CHARS 300u
#define COMMON_FLASH_ALLOWED 1u
#define COMMON_FLASH_ITEM_END 0xFF

/// How the OEM secure flash step of FlashROM ended.
#define OEM_FLASH_DONE 1
#define OEM_FLASH_CONTINUE 0       ///< validation failed, the firmware lets the normal flash go on
#define OEM_FLASH_REFUSED (-1)     ///< validation or flash failed
#define OEM_FLASH_NOT_STARTED (-2) ///< the firmware refused the start of flashing

/**
  Validate and write the image through the firmware's OEM secure flash.

  @param[out] Continue  TRUE when validation failed and the firmware lets the normal flash go on.

  @retval TRUE  Flashed; the completion was sent.
**/
BOOLEAN EFIAPI RunOemSecureFlash(IN CONST UINT8 *Image, IN UINT32 Size, OUT BOOLEAN *Continue);

/** The OEM secure flash step of FlashROM with the notices around it: OEM_FLASH_*. **/
INT32 EFIAPI OemSecureFlashStep(IN CONST UINT8 *Image, IN UINT32 Size);

/** The -e: request against the file and the ROM; TRUE when it may be written. **/
BOOLEAN EFIAPI NewFSACheck(IN UINT32 FileSize);

/** Write the -e: area of File to its ROM address through the normal write. **/
BOOLEAN EFIAPI UpdateFSAMain(IN CONST UINT8 *File, IN UINT32 FileSize);

/** Build the 44h request (first area and switch list); exposed for tests of its bounds. **/
VOID EFIAPI BuildCommonFlashRequest(IN CONST Z4K_PLATFORM_INFO_RECORD *Current, IN CONST Z4K_PLATFORM_INFO_RECORD *New,
                                    OUT UINT8 Request[COMMON_FLASH_REQUEST_SIZE],
                                    OUT UINT8 Switches[COMMON_FLASH_SWITCHES_SIZE]);

/**
  Ask the firmware whether this flash is allowed (44h).

  @retval FALSE  Refused; its message was shown.
**/
BOOLEAN EFIAPI CommonFlashCheck(IN CONST Z4K_PLATFORM_INFO_RECORD *Current, IN CONST Z4K_PLATFORM_INFO_RECORD *New);

#endif
