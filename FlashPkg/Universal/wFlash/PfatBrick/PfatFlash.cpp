/** @file
  PFAT flash. Placeholder until the chunk hand-over lands: no image is taken
  for a PFAT image, so the callers keep their normal path.
**/
#include "PfatFlash.h"

#include "../wFlashConsole.h"

BOOLEAN EFIAPI IsPfatImage(IN CONST UINT8 *Image, IN UINT32 Length, OUT UINT32 *HeaderOffset,
                           OUT UINT32 *CertificateOffset, OUT BOOLEAN *Valid) {
  (void)Image;
  (void)Length;
  *HeaderOffset = 0;
  *CertificateOffset = 0;
  *Valid = FALSE;
  return FALSE;
}

UINT32 EFIAPI ReturnBiosOffset(IN CONST UINT8 *Image, IN UINT32 Length) {
  (void)Image;
  return Length;
}

UINTN EFIAPI RunPfatFlash(IN CONST UINT8 *Image, IN UINT32 Length, IN UINT32 HeaderOffset, IN UINT32 CertificateOffset,
                          IN UINT8 FinalAction, OUT UINT64 *ResultCode) {
  (void)Image;
  (void)Length;
  (void)HeaderOffset;
  (void)CertificateOffset;
  (void)FinalAction;
  *ResultCode = 0;
  return PFAT_RESULT_INTERFACE_ERROR;
}

VOID EFIAPI ShowPfatResult(IN UINTN Result, IN UINT64 ResultCode) {
  switch (Result) {
  case PFAT_RESULT_INTERFACE_ERROR:
    ShowMessage(u"Error : PFAT interface error.\r\n");
    break;
  case PFAT_RESULT_WRITE_ERROR:
    ShowMessage(u"Error : PFAT write error.\r\n");
    break;
  case PFAT_RESULT_FETCH_ERROR:
    ShowMessage(u"QELSA : Extra Data communcation error in SMI!\r\n");
    break;
  case PFAT_RESULT_UPDATE_FAILED:
    ShowMessage(u"Error : PFAT update failed.\r\nError code : 0x%016llX\r\n", ResultCode);
    break;
  default:
    break;
  }
}
