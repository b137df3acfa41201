/** @file
  The in-memory secure update of an image the engine already holds (the
  unattended flow's firmware and EC blocks).
**/
#ifndef FLASHPKG_WFLASH_SECURE_UPDATE_H_
#define FLASHPKG_WFLASH_SECURE_UPDATE_H_

#include <Uefi.h>

/** Check, prepare and write Image (and the EC image when given) without a file; TRUE when written. **/
BOOLEAN EFIAPI RunSecureUpdate(IN CONST UINT8 *Image, IN UINT32 Size, IN CONST UINT8 *EcImage OPTIONAL,
                               IN UINT32 EcSize);

/** Keep the image (and the EC image) for the secure update: the file buffer, sized once, and the EC buffer. **/
BOOLEAN EFIAPI LoadImage_S(IN CONST UINT8 *Image, IN UINT32 Size, IN CONST UINT8 *EcImage OPTIONAL, IN UINT32 EcSize);

/** The checks of the kept image; the ROM image goes to the new-image buffer. **/
BOOLEAN EFIAPI GetNewBiosImage_S(IN UINT32 Size);

/**
  Write the selected ROMs (both chips in dual-ROM mode), or hand a PFAT image to the firmware.

  @retval 1    Written.
  @retval 0    Failed, and the previous ROM could not be selected again.
  @retval -1   Failed.
**/
INT32 EFIAPI FlashROM_S(VOID);

#endif
