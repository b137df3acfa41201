/** @file
  BVDT search and the platform-information record of a new image.
**/
#include "BVDT.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include "wFlashConsole.h"

// Each start offset below ImageSize - SignatureLength is compared with CompareMem, and the search
// stops at the first match, so the lowest offset wins. For a 10-byte image and a 5-byte signature,
// offsets 0 through 4 are compared. Offset is written only on success.
BOOLEAN EFIAPI FindImageSignature(IN CONST UINT8 *Image, IN UINTN ImageSize, IN CONST CHAR8 *Signature,
                                  IN UINTN SignatureLength, OUT UINTN *Offset OPTIONAL) {
  if (Image == NULL || Signature == NULL || SignatureLength == 0 || ImageSize < SignatureLength) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < ImageSize - SignatureLength; Index++) {
    if (CompareMem(Image + Index, Signature, SignatureLength) == 0) {
      if (Offset != NULL) {
        *Offset = Index;
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Every BVDT lookup goes through the shared search, so the first "$BVDT" in the image is the table
// used.
BOOLEAN EFIAPI SearchBvdt(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINTN *Offset OPTIONAL) {
  return FindImageSignature(Image, ImageSize, BVDT_SIGNATURE, BVDT_SIGNATURE_LENGTH, Offset);
}

BOOLEAN EFIAPI ReadBvdtField(IN CONST UINT8 *Image, IN UINTN ImageSize, IN UINTN Offset, IN UINTN FieldSize,
                             OUT CHAR8 *Text, IN UINTN TextChars) {
  if (Text == NULL || TextChars == 0) {
    return FALSE;
  }
  // Text is emptied before any check, so even a FALSE return leaves the caller a terminated, empty
  // string.
  Text[0] = '\0';
  if (Image == NULL || Offset >= ImageSize || Image[Offset] != BVDT_FIELD_MARKER) {
    return FALSE;
  }
  // The text never reaches past its field or the image, terminated or not.
  UINTN Available = ImageSize - Offset;
  // Limit counts the field's text bytes after its "$". For the 25-byte version field well inside
  // the image it is 24; if only 10 bytes remain from the "$" it is 9. The Offset < ImageSize check
  // keeps Available at least 1.
  UINTN Limit = (FieldSize < Available ? FieldSize : Available) - 1;
  UINTN Length = 0;
  // Copying also stops one short of TextChars, so the terminator always fits. With the
  // 256-character buffer used below, the field limit decides.
  while (Length < Limit && Length + 1 < TextChars && Image[Offset + 1 + Length] != 0) {
    Text[Length] = (CHAR8)Image[Offset + 1 + Length];
    Length++;
  }
  Text[Length] = '\0';
  return TRUE;
}

/** Widen a single-byte text into at most DestinationChars characters, always terminated. **/
STATIC VOID WidenText(IN CONST CHAR8 *Source, OUT CHAR16 *Destination, IN UINTN DestinationChars) {
  // The copy stops at the source's NUL, at DestinationChars - 1, or at 255 characters, whichever
  // comes first. Each byte is zero-extended rather than converted, and Source must be terminated.
  UINTN Index = 0;
  for (; Source[Index] != '\0' && Index + 1 < DestinationChars && Index < BVDT_TEXT_MAX_CHARS; Index++) {
    Destination[Index] = (CHAR16)(UINT8)Source[Index];
  }
  Destination[Index] = 0;
}

/** " [label]" from "$OPLABEL=" when the image carries one; the label is cut to 30 characters. **/
STATIC VOID ReadOemLabel(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT CHAR16 *Suffix, IN UINTN SuffixChars) {
  // Suffix is left untouched when there is no label. The caller's record is already zeroed, so it
  // stays empty. "$OPLABEL=ABC" followed by a NUL yields " [ABC]".
  UINTN Offset;
  if (!FindImageSignature(Image, ImageSize, BVDT_OEM_LABEL_SIGNATURE, BVDT_OEM_LABEL_SIGNATURE_LENGTH, &Offset)) {
    return;
  }
  CHAR16 Label[BVDT_OEM_LABEL_MAX_CHARS + 1];
  UINTN Length = 0;
  for (UINTN At = Offset + BVDT_OEM_LABEL_SIGNATURE_LENGTH;
       At < ImageSize && Image[At] != 0 && Length < BVDT_OEM_LABEL_MAX_CHARS; At++) {
    Label[Length++] = (CHAR16)Image[At];
  }
  Label[Length] = 0;
  UnicodeSPrint(Suffix, SuffixChars * sizeof(CHAR16), u" [%s]", Label);
}

EFI_STATUS EFIAPI GetPlatformInfoFromImageBuffer(IN CONST UINT8 *Image, IN UINTN ImageSize,
                                                 OUT Z4K_PLATFORM_INFO_RECORD *Record) {
  UINTN Offset;
  CHAR8 Text[BVDT_TEXT_MAX_CHARS + 1];

  // Zeroing first means every failure returns an empty record, not text left over from an earlier
  // call.
  ZeroMem(Record, sizeof(*Record));
  if (!SearchBvdt(Image, ImageSize, &Offset)) {
    WFLASH_TRACE_LEAVE("GetPlatformInfoFromImageBuffer (can't find BVDT)");
    return EFI_UNSUPPORTED;
  }
  WriteLog(WFLASH_LOG_DETAIL, u" BVDT Location : 0x%x\n", (UINT32)Offset);
  // A table cut by the end of the image is as malformed as one without its marks.
  if (ImageSize - Offset < sizeof(BVDT_HEAD) || !ReadBvdtField(Image, ImageSize, Offset + OFFSET_OF(BVDT_HEAD, Version),
                                                               sizeof(((BVDT_HEAD *)0)->Version), Text, sizeof(Text))) {
    WFLASH_TRACE_LEAVE("GetPlatformInfoFromImageBuffer (incorrect format)");
    return EFI_UNSUPPORTED;
  }
  WidenText(Text, Record->BiosVersion, ARRAY_SIZE(Record->BiosVersion));
  if (!ReadBvdtField(Image, ImageSize, Offset + OFFSET_OF(BVDT_HEAD, ModelName), sizeof(((BVDT_HEAD *)0)->ModelName),
                     Text, sizeof(Text))) {
    WFLASH_TRACE_LEAVE("GetPlatformInfoFromImageBuffer (incorrect format)");
    return EFI_UNSUPPORTED;
  }
  WidenText(Text, Record->ModelName, ARRAY_SIZE(Record->ModelName));

  CONST BVDT_HEAD *Head = (CONST BVDT_HEAD *)(Image + Offset);
  if (Head->Year != 0) {
    // The BCD bytes are printed with %02x so each shows its two decimal digits, and the century is
    // fixed text. Month 0x03, Day 0x15, Year 0x24 and time 0x09:0x30:0x00 give "03/15/2024
    // 09:30:00".
    UnicodeSPrint(Record->VersionSuffix, sizeof(Record->VersionSuffix), u"%02x/%02x/20%02x %02x:%02x:%02x",
                  (UINT32)Head->Month, (UINT32)Head->Day, (UINT32)Head->Year, (UINT32)Head->Hour, (UINT32)Head->Minute,
                  (UINT32)Head->Second);
  } else {
    StrCpyS(Record->VersionSuffix, ARRAY_SIZE(Record->VersionSuffix), BVDT_NO_DATE_TEXT);
  }

  // The label is read only for one customer id taken from the global settings, so those settings
  // must be loaded before this call.
  if (gFlash.Settings.CustomerId == BVDT_OEM_LABEL_CUSTOMER_ID) {
    ReadOemLabel(Image, ImageSize, Record->OemExtendedText, ARRAY_SIZE(Record->OemExtendedText));
  }
  return EFI_SUCCESS;
}
