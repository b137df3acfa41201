/** @file
  The EC part query's size codes: the code of the EC image sent to the
  firmware (21h) and the EC ROM size read from its reply. Kept apart from the
  update so the reply's parse can be exercised on its own.
**/
#include "EcUpdate.h"

UINT8 EFIAPI EcSizeCode(IN UINT32 EcSize) {
  for (UINT8 Code = 0; Code <= EC_SIZE_CODE_REQUEST_MAX; Code++) {
    if (((UINT64)EC_SIZE_CODE_UNIT << Code) == EcSize) {
      return Code;
    }
  }
  return EC_SIZE_CODE_OTHER;
}

UINT32 EFIAPI EcRomSizeFromReply(IN UINT8 Code, IN CONST EC_PART_REQUEST *Reply) {
  if (Code <= EC_SIZE_CODE_ROM_MAX) {
    return EC_SIZE_CODE_UNIT << Code;
  }
  UINT32 Count = Reply->SizeOrCount < EC_PART_SIZES ? Reply->SizeOrCount : EC_PART_SIZES;
  UINT64 Sum = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    Sum += Reply->PartSize[Index];
  }
  return Sum > MAX_UINT32 ? MAX_UINT32 : (UINT32)Sum;
}
