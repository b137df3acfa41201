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

#endif
