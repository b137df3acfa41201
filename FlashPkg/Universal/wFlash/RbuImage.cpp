/** @file
  The RBU image check: the BIOS checksum over the BIOS part and the image
  checksum over everything before it.
**/
#include "RbuImage.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include "NewRomCheck.h"
#include "wFlashConsole.h"

namespace {

CONST UINT32 kCrcPolynomial = 0xEDB88320u;

UINT32 Read32(CONST UINT8 *Bytes) {
  return ReadUnaligned32((CONST UINT32 *)Bytes);
}

} // namespace

UINT32 EFIAPI RbuChecksum(IN CONST UINT8 *Data, IN UINTN Size) {
  UINT32 Crc = 0xFFFFFFFFu;
  for (UINTN Index = 0; Index < Size; Index++) {
    Crc ^= Data[Index];
    for (UINTN Bit = 0; Bit < 8; Bit++) {
      Crc = (Crc >> 1) ^ ((Crc & 1u) != 0 ? kCrcPolynomial : 0u);
    }
  }
  return Crc;
}

BOOLEAN EFIAPI VerifyRbuImage(IN CONST UINT8 *Image, IN UINT32 Size) {
  WFLASH_TRACE_ENTER("VerifyRbuImage");
  if (Image == NULL || !GetRbuLayout(Image, Size, NULL, NULL, NULL)) {
    WFLASH_TRACE_LEAVE("VerifyRbuImage (Not HDR BIOS)");
    return TRUE;
  }
  UINT32 BiosOffset = 0;
  UINT32 BiosSize = 0;
  BOOLEAN NotAligned = FALSE;
  // GetRbuLayout takes the header only when the BIOS data and both checksums lie inside the file.
  if (!GetRbuLayout(Image, Size, &BiosOffset, &BiosSize, &NotAligned)) {
    ShowMessage(u"RBU image header does not fit the file size 0x%x!\r\n", Size);
    WFLASH_TRACE_LEAVE("VerifyRbuImage (Header fail)");
    return FALSE;
  }
  UINT32 HeaderLength = Read32(Image + RBU_LENGTH_OFFSET);
  UINT32 End = BiosOffset + BiosSize;
  if (RbuChecksum(Image, (UINTN)End + RBU_CHECKSUM_SIZE) != Read32(Image + End + RBU_CHECKSUM_SIZE)) {
    ShowMessage(u"RBU image checksum fail!\r\n");
    WFLASH_TRACE_LEAVE("VerifyRbuImage (Checksum fail)");
    return FALSE;
  }
  if (RbuChecksum(Image + HeaderLength, End - HeaderLength) != Read32(Image + End)) {
    ShowMessage(u"RBU BIOS checksum fail!\r\n");
    WFLASH_TRACE_LEAVE("VerifyRbuImage (Checksum fail)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("VerifyRbuImage (Verify OK)");
  return TRUE;
}
