/** @file
  Reading the resource package held in memory. Every offset and size comes
  from the file: each is checked against the buffer before it is used.
**/
#include "SglPackage.h"
#include <Library/BaseMemoryLib.h>
#include "wFlashConsole.h"

namespace {

/// '#' stands in for the leading '$' so that a search never finds this copy.
CONST CHAR8 *CONST mTagTemplates[SglTagCount] = {"#ROM_PACK", "#INI_PACK", "#EXT_RESRC", "#EXT_PACK"};

/// The image header tag "$ROM_P" + two digits + "_".
CONST CHAR8 mImageTagTemplate[] = "#ROM_P";
// Length of "$ROM_P", two digits and "_", with no terminator counted; SglGetExtractImage searches
// with exactly this many bytes.
CONST UINTN kImageTagLength = 9;

UINTN AsciiLength(CONST CHAR8 *Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) {
    Length++;
  }
  return Length;
}

/** Whether [Offset, Offset + Length) lies inside a buffer of Size bytes. **/
BOOLEAN Fits(UINTN Size, UINT64 Offset, UINT64 Length) {
  // Offset is tested first so that Size - Offset cannot wrap, and Length is compared with the
  // remainder so that Offset + Length is never formed. With Size 100, Offset 90 and Length 20, 20
  // > 10 gives FALSE; Offset 100 with Length 0 gives TRUE.
  return Offset <= Size && Length <= Size - Offset;
}

UINT32 ReadUint32(CONST UINT8 *Bytes) {
  // Builds the value little-endian one byte at a time, so the read needs no alignment and does not
  // go through the packed struct's field access.
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

// Only ASCII letters are folded; every other byte passes unchanged, so comparisons ignore case for
// A-Z alone.
CHAR8 FoldUpper(CHAR8 Character) {
  return (Character >= 'a' && Character <= 'z') ? (CHAR8)(Character - 'a' + 'A') : Character;
}

CHAR8 FoldLower(CHAR8 Character) {
  return (Character >= 'A' && Character <= 'Z') ? (CHAR8)(Character - 'A' + 'a') : Character;
}

/**
  Copy a terminated name that starts at Offset; the terminator must lie in
  the package and within SGL_FILE_NAME_CHARS.
**/
BOOLEAN CopyStoredName(CONST UINT8 *Package, UINTN Size, UINT64 Offset, CHAR8 *Name) {
  // Index reaches 47 at most: 48 bytes with no terminator among them give FALSE, so Name must hold
  // SGL_FILE_NAME_CHARS bytes. Each byte is bounds-checked, so a name cut off by the package's end
  // fails instead of reading past it.
  for (UINTN Index = 0; Index < SGL_FILE_NAME_CHARS; Index++) {
    if (!Fits(Size, Offset + Index, 1)) {
      return FALSE;
    }
    Name[Index] = (CHAR8)Package[Offset + Index];
    if (Name[Index] == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

} // namespace

UINTN EFIAPI SglBuildTag(IN SGL_TAG Which, OUT CHAR8 Tag[16]) {
  // Which must be below SglTagCount. Copying Length + 1 bytes takes the terminator too; the
  // longest template has 10 characters, inside the 16-byte Tag.
  UINTN Length = AsciiLength(mTagTemplates[Which]);
  CopyMem(Tag, mTagTemplates[Which], Length + 1);
  Tag[0] = '$';
  return Length;
}

BOOLEAN EFIAPI SglFindBytes(IN CONST UINT8 *Buffer, IN UINTN Size, IN CONST CHAR8 *Tag, IN UINTN TagLength,
                            IN UINTN Start, OUT UINTN *Offset) {
  // Refusing TagLength > Size keeps Size - TagLength from wrapping in the loop bound; a Start
  // beyond that bound simply finds nothing.
  if (Buffer == NULL || TagLength == 0 || TagLength > Size) {
    return FALSE;
  }
  // The bound is inclusive, so a tag that ends on the buffer's last byte is still found.
  for (UINTN Position = Start; Position <= Size - TagLength; Position++) {
    if (CompareMem(Buffer + Position, Tag, TagLength) == 0) {
      *Offset = Position;
      return TRUE;
    }
  }
  return FALSE;
}

CONST SGL_ROM_PACK_HEADER *EFIAPI SglFindRomPack(IN CONST UINT8 *Package, IN UINTN Size, OUT UINTN *Offset) {
  CHAR8 Tag[16];
  UINTN Length = SglBuildTag(SglTagRomPack, Tag);
  // Only the first occurrence is used; if its 66-byte header runs past the end, no later
  // occurrence could fit either.
  if (!SglFindBytes(Package, Size, Tag, Length, 0, Offset) || !Fits(Size, *Offset, sizeof(SGL_ROM_PACK_HEADER))) {
    return NULL;
  }
  return (CONST SGL_ROM_PACK_HEADER *)(Package + *Offset);
}

BOOLEAN EFIAPI SglGetRomData(IN CONST UINT8 *Package, IN UINTN Size, OUT CONST UINT8 **Data, OUT UINT32 *DataSize) {
  UINTN Offset = 0;
  CONST SGL_ROM_PACK_HEADER *Header = SglFindRomPack(Package, Size, &Offset);
  if (Header == NULL) {
    return FALSE;
  }
  // The header's DataOffset is not consulted here: the write command's data always starts 322
  // bytes after the tag.
  UINT32 Length = ReadUint32((CONST UINT8 *)&Header->DataSize);
  // The sum is taken in 64 bits so that a tag near the end cannot wrap on a 32-bit UINTN.
  if (!Fits(Size, (UINT64)Offset + SGL_ROM_PACK_DATA_OFFSET, Length)) {
    return FALSE;
  }
  *Data = Package + Offset + SGL_ROM_PACK_DATA_OFFSET;
  *DataSize = Length;
  return TRUE;
}

BOOLEAN EFIAPI SglFindIniPack(IN CONST UINT8 *Package, IN UINTN Size, OUT UINTN *Offset, OUT CONST UINT8 **Data,
                              OUT UINT32 *Length) {
  CHAR8 Tag[16];
  UINTN TagLength = SglBuildTag(SglTagIniPack, Tag);
  if (!SglFindBytes(Package, Size, Tag, TagLength, 0, Offset) || !Fits(Size, *Offset, sizeof(SGL_INI_PACK_HEADER))) {
    return FALSE;
  }
  CONST UINT8 *Head = Package + *Offset;
  // Both fields are read byte-wise at their header offsets; DataOffset counts from the tag, not
  // from the package start.
  UINT32 DataOffset = ReadUint32(Head + OFFSET_OF(SGL_INI_PACK_HEADER, DataOffset));
  UINT32 DataLength = ReadUint32(Head + OFFSET_OF(SGL_INI_PACK_HEADER, DataLength));
  if (!Fits(Size, (UINT64)*Offset + DataOffset, DataLength)) {
    return FALSE;
  }
  *Data = Package + *Offset + DataOffset;
  *Length = DataLength;
  return TRUE;
}

VOID EFIAPI SglUnscrambleIni(IN OUT UINT8 *Data, IN UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    // Rotates each byte right by SGL_INI_ROTATE_BITS, undoing the package's left rotation: 0x03
    // becomes 0x01 | 0x80 = 0x81.
    Data[Index] = (UINT8)((Data[Index] >> SGL_INI_ROTATE_BITS) | (Data[Index] << (8 - SGL_INI_ROTATE_BITS)));
  }
}

BOOLEAN EFIAPI SglIsArgumentPermitted(IN CONST SGL_ROM_PACK_HEADER *Header, IN CONST CHAR16 *Argument) {
  // " " + 32 permitted characters + " " + terminator
  CHAR8 Permitted[sizeof(Header->Permitted) + 3];
  UINTN Length = 0;
  Permitted[Length++] = ' ';
  // Copying stops at the first zero or after 32 bytes, so a full field with no terminator is still
  // bounded; '/' becomes '-' so both switch styles compare alike.
  for (UINTN Index = 0; Index < sizeof(Header->Permitted) && Header->Permitted[Index] != 0; Index++) {
    CHAR8 Character = Header->Permitted[Index] == '/' ? '-' : Header->Permitted[Index];
    Permitted[Length++] = FoldUpper(Character);
  }
  // Spaces at both ends let the first and last permitted switch match as whole words like the ones
  // between.
  Permitted[Length++] = ' ';
  Permitted[Length] = 0;

  // " -" + the argument without its first character + " "; a longer argument cannot be permitted
  CHAR8 Wanted[sizeof(Permitted)];
  UINTN WantedLength = 0;
  Wanted[WantedLength++] = ' ';
  Wanted[WantedLength++] = '-';
  if (Argument[0] != 0) {
    // The argument's first character is replaced by '-', so "/b" and "-b" both become " -B ". With
    // Permitted "/B /X" the text is " -B -X ": " -B " is found, " -BX " is not.
    for (CONST CHAR16 *Character = Argument + 1; *Character != 0; Character++) {
      // WantedLength + 2 leaves room for this character and the closing space; a character above
      // 0x7F refuses the argument instead of being cut to 8 bits.
      if (WantedLength + 2 > sizeof(Wanted) || *Character > 0x7F) {
        return FALSE;
      }
      Wanted[WantedLength++] = FoldUpper((CHAR8)*Character);
    }
  }
  Wanted[WantedLength++] = ' ';
  UINTN Found = 0;
  return SglFindBytes((CONST UINT8 *)Permitted, Length, Wanted, WantedLength, 0, &Found);
}

BOOLEAN EFIAPI SglIsPlainFileName(IN CONST CHAR8 *Name) {
  if (Name == NULL || Name[0] == 0) {
    return FALSE;
  }
  for (UINTN Index = 0; Name[Index] != 0; Index++) {
    CHAR8 Character = Name[Index];
    if (Character == '\\' || Character == '/' || Character == ':' || (UINT8)Character < 0x20) {
      return FALSE;
    }
    // Any two adjacent dots refuse the name, so "a..b" fails as well as "..".
    if (Character == '.' && Name[Index + 1] == '.') {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN EFIAPI SglFindResource(IN CONST UINT8 *Package, IN UINTN Size, IN CONST CHAR8 *Name, OUT CONST UINT8 **Data,
                               OUT UINT32 *DataSize, OUT CONST CHAR8 **StoredName) {
  CHAR8 Tag[16];
  UINTN TagLength = SglBuildTag(SglTagResource, Tag);
  UINTN Offset = 0;
  UINTN Record = 0;
  // Each search restarts one byte after the last hit, so every tag occurrence is visited in
  // package order; Record numbers them for the log.
  for (UINTN Start = 0; SglFindBytes(Package, Size, Tag, TagLength, Start, &Offset); Start = Offset + 1) {
    Record++;
    if (!Fits(Size, Offset, sizeof(SGL_RESOURCE_HEADER))) {
      // A header that does not fit means this tag lies within 64 bytes of the end, so no later tag
      // can fit either.
      break;
    }
    CONST UINT8 *Head = Package + Offset;
    UINT16 Check =
        (UINT16)(Head[OFFSET_OF(SGL_RESOURCE_HEADER, Check)] | (Head[OFFSET_OF(SGL_RESOURCE_HEADER, Check) + 1] << 8));
    if (Check != SGL_RESOURCE_CHECK) {
      WriteLog(WFLASH_LOG_DETAIL, u"Verify code fail. (0x%x)\r\n", Check);
      // A record with the wrong check value is skipped, not taken as the end of the records.
      continue;
    }
    CHAR8 Stored[SGL_FILE_NAME_CHARS];
    if (!CopyStoredName(Package, Size, Offset + OFFSET_OF(SGL_RESOURCE_HEADER, Name), Stored)) {
      // A cut-off or unterminated stored name becomes empty, and an empty name never matches.
      Stored[0] = 0;
    }
    // Over the stored name's length: a stored "ME" serves a wanted "ME.BIN".
    UINTN Length = AsciiLength(Stored);
    BOOLEAN Match = Length > 0;
    for (UINTN Index = 0; Match && Index < Length; Index++) {
      // When Name is shorter than Stored, Name's terminator meets a letter and the match fails, so
      // the reads stay inside Name.
      Match = FoldLower(Stored[Index]) == FoldLower(Name[Index]);
    }
    if (!Match) {
      WriteLog(WFLASH_LOG_DETAIL, u"not matched. (%d)(%a/%a)\r\n", Record, Stored, Name);
      continue;
    }
    UINT32 Bytes = ReadUint32(Head + OFFSET_OF(SGL_RESOURCE_HEADER, DataSize));
    if (!Fits(Size, (UINT64)Offset + sizeof(SGL_RESOURCE_HEADER), Bytes)) {
      WriteLog(WFLASH_LOG_ERROR, u"resource size past the package. (%a)\r\n", Stored);
      // The first matching record ends the search even when its data is out of bounds; later
      // records of the same name are not tried.
      return FALSE;
    }
    *Data = Head + sizeof(SGL_RESOURCE_HEADER);
    *DataSize = Bytes;
    *StoredName = (CONST CHAR8 *)(Head + OFFSET_OF(SGL_RESOURCE_HEADER, Name));
    return TRUE;
  }
  return FALSE;
}

SGL_EXTRACT_RESULT EFIAPI SglGetExtractCount(IN CONST UINT8 *Package, IN UINTN Size, OUT UINT8 *Count) {
  CHAR8 Tag[16];
  UINTN TagLength = SglBuildTag(SglTagExtractPack, Tag);
  UINTN Offset = 0;
  if (!SglFindBytes(Package, Size, Tag, TagLength, 0, &Offset) ||
      !Fits(Size, Offset, sizeof(SGL_EXTRACT_PACK_HEADER))) {
    return SglExtractNoPack;
  }
  UINTN RomOffset = 0;
  // Both packs must be present because image 0 takes its data from the ROM pack.
  if (SglFindRomPack(Package, Size, &RomOffset) == NULL) {
    return SglExtractNoRomPack;
  }
  *Count = Package[Offset + OFFSET_OF(SGL_EXTRACT_PACK_HEADER, ImageCount)];
  if (*Count == 0 || *Count > SGL_EXTRACT_MAX_IMAGES) {
    return SglExtractBadCount;
  }
  return SglExtractOk;
}

SGL_EXTRACT_RESULT EFIAPI SglGetExtractImage(IN CONST UINT8 *Package, IN UINTN Size, IN UINT8 Index, OUT CHAR8 *Name,
                                             OUT CONST UINT8 **Data, OUT UINT32 *DataSize) {
  UINTN Offset = 0;
  UINT64 NameOffset = 0;
  // Image 0 takes offset and size from the ROM pack header, but its name from just after the
  // extraction pack header, at offset 14.
  if (Index == 0) {
    CHAR8 Tag[16];
    UINTN TagLength = SglBuildTag(SglTagExtractPack, Tag);
    UINTN PackOffset = 0;
    if (!SglFindBytes(Package, Size, Tag, TagLength, 0, &PackOffset)) {
      return SglExtractNoPack;
    }
    if (SglFindRomPack(Package, Size, &Offset) == NULL) {
      return SglExtractNoRomPack;
    }
    NameOffset = (UINT64)PackOffset + sizeof(SGL_EXTRACT_PACK_HEADER);
  } else {
    CHAR8 Tag[kImageTagLength + 1];
    CopyMem(Tag, mImageTagTemplate, sizeof(mImageTagTemplate) - 1);
    Tag[0] = '$';
    // Index 7 gives "$ROM_P07_"; the count limit of 100 keeps Index at 99 or below, within two
    // digits.
    Tag[6] = (CHAR8)('0' + Index / 10);
    Tag[7] = (CHAR8)('0' + Index % 10);
    Tag[8] = '_';
    Tag[9] = 0;
    if (!SglFindBytes(Package, Size, Tag, kImageTagLength, 0, &Offset) ||
        !Fits(Size, Offset, sizeof(SGL_EXTRACT_IMAGE_HEADER))) {
      return SglExtractNoImage;
    }
    NameOffset = (UINT64)Offset + sizeof(SGL_EXTRACT_IMAGE_HEADER);
  }
  // The ROM pack header and the image headers keep offset and size at 9 and 13.
  UINT32 DataOffset = ReadUint32(Package + Offset + OFFSET_OF(SGL_EXTRACT_IMAGE_HEADER, DataOffset));
  UINT32 Length = ReadUint32(Package + Offset + OFFSET_OF(SGL_EXTRACT_IMAGE_HEADER, DataSize));
  // Bounded data, a terminated name and a plain name are all required; the plain-name check keeps
  // the output path inside its folder.
  if (!Fits(Size, (UINT64)Offset + DataOffset, Length) || !CopyStoredName(Package, Size, NameOffset, Name) ||
      !SglIsPlainFileName(Name)) {
    return SglExtractBadImage;
  }
  *Data = Package + Offset + DataOffset;
  *DataSize = Length;
  return SglExtractOk;
}
