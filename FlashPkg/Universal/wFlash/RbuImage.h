/** @file
  An image wrapped in an "$RBU" header carries two checksums after its BIOS
  data: over the BIOS part and over the whole image. They are checked before
  anything else is done with the image.
**/
#ifndef FLASHPKG_WFLASH_RBU_IMAGE_H_
#define FLASHPKG_WFLASH_RBU_IMAGE_H_

#include <Uefi.h>

#define RBU_LENGTH_OFFSET 4
#define RBU_CHECKSUM_SIZE 4

/** Reflected CRC-32 (EDB88320h) from FFFFFFFFh, without the final inversion. **/
UINT32 EFIAPI RbuChecksum(IN CONST UINT8 *Data, IN UINTN Size);

/**
  @retval TRUE   Not an RBU image, or both checksums match.
  @retval FALSE  A header that does not fit the file, or a checksum mismatch (message shown).
**/
BOOLEAN EFIAPI VerifyRbuImage(IN CONST UINT8 *Image, IN UINT32 Size);

#endif
