/** @file
  Writing a new image from the shell: read and show the image, choose the
  kind of update, run the last checks and confirmations and write it.
**/
#ifndef FLASHPKG_WFLASH_SHELL_UPDATE_H_
#define FLASHPKG_WFLASH_SHELL_UPDATE_H_

#include <QelsaFunctions.h>
#include <Uefi.h>

/// Offset of the image inside a package's ROM pack, and of its size field.
#define SHELL_UPDATE_ROM_PACK_DATA_OFFSET 322u
#define SHELL_UPDATE_ROM_PACK_SIZE_OFFSET 13u
/// Read result of a block inside a locked region.
#define SHELL_UPDATE_READ_LOCKED 0xC2

/// State of one write command.
typedef struct {
  BOOLEAN SecureCompletionDone; ///< the firmware accepted the secure-flash completion
  BOOLEAN MeLocked;             ///< a read met the locked ME region
  CONST UINT8 *Image;
  UINT32 ImageSize;
} WFLASH_SHELL_UPDATE;

extern WFLASH_SHELL_UPDATE gShellUpdate;

/**
  Read the image named on the command line (or the package's) and update the flash with it.

  @retval 0                Written, shown (-sb/-sc) or handed to the firmware.
  @retval EFI_UNSUPPORTED  Any failure; the reason was shown and traced.
**/
EFI_STATUS EFIAPI AppCmdWriteRomFromFile(IN CONST CHAR16 *Path, IN BOOLEAN FromPackage);

/** Select the kind of update and run it; TRUE on success. **/
BOOLEAN EFIAPI RunShellUpdate(IN CONST UINT8 *Image, IN UINT32 Size);

/** Final checks, confirmations and the write itself; TRUE on success. **/
BOOLEAN EFIAPI FlashROM(IN CONST UINT8 *Image, IN UINT32 Size);

/** Send the completion of a secure flash with the action the settings or the firmware chose. **/
VOID EFIAPI SecureFlashShutDown(IN UINT8 Action);

/** The whole flash into Buffer (the flash size long). **/
EFI_STATUS EFIAPI ReadRomData(OUT UINT8 *Buffer, IN BOOLEAN ShowProgress);

/** Length bytes of the flash from BiosStart above the first block into Buffer. **/
EFI_STATUS EFIAPI ReadRomBiosOnlyData(OUT UINT8 *Buffer, IN UINT32 BiosStart, IN UINT32 Length,
                                      IN BOOLEAN ShowProgress);

/** The platform information read from the new image of this command. **/
CONST Z4K_PLATFORM_INFO_RECORD *EFIAPI GetNewImageRecord(VOID);

#endif
