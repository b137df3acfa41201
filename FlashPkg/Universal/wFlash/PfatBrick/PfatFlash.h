/** @file
  PFAT images: finding the header and certificate blocks, the length of the
  BIOS data in front of them, and the chunk-by-chunk hand-over to the
  firmware (41h/42h).
**/
#ifndef FLASHPKG_WFLASH_PFAT_FLASH_H_
#define FLASHPKG_WFLASH_PFAT_FLASH_H_

#include <Uefi.h>

//
// Results of RunPfatFlash; each error has its own message (ShowPfatResult).
//
#define PFAT_RESULT_SUCCESS 0
#define PFAT_RESULT_INTERFACE_ERROR 1
#define PFAT_RESULT_WRITE_ERROR 2
#define PFAT_RESULT_FETCH_ERROR 3
#define PFAT_RESULT_UPDATE_FAILED 4

/** TRUE when both "$PFATHDR" and "$PFATCER" are found; their offsets and the checksum verdict are returned. **/
BOOLEAN EFIAPI IsPfatImage(IN CONST UINT8 *Image, IN UINT32 Length, OUT UINT32 *HeaderOffset,
                           OUT UINT32 *CertificateOffset, OUT BOOLEAN *Valid);

/** The length of the BIOS data in front of the blocks appended to the image. **/
UINT32 EFIAPI ReturnBiosOffset(IN CONST UINT8 *Image, IN UINT32 Length);

/** Send every chunk of a PFAT image to the firmware; one of PFAT_RESULT_*. **/
UINTN EFIAPI RunPfatFlash(IN CONST UINT8 *Image, IN UINT32 Length, IN UINT32 HeaderOffset, IN UINT32 CertificateOffset,
                          IN UINT8 FinalAction, OUT UINT64 *ResultCode);

/** Print the message of a failed PFAT run (nothing for success). **/
VOID EFIAPI ShowPfatResult(IN UINTN Result, IN UINT64 ResultCode);

#endif
