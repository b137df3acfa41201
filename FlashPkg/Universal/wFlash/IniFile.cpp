/** @file
  Normal form of the configuration text and the readers over the kept text.
**/
#include "IniFile.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// Saturation ceiling for ParseDecimal, the largest INT32.
constexpr UINT32 kInt32Max = 0x7FFFFFFFu;

CHAR8 LowerAscii(CHAR8 Char) {
  return (Char >= 'A' && Char <= 'Z') ? (CHAR8)(Char - 'A' + 'a') : Char;
}

// Value is written only when the result is TRUE.
BOOLEAN IsHexDigit(CHAR8 Char, UINT32 *Value) {
  if (Char >= '0' && Char <= '9') {
    *Value = (UINT32)(Char - '0');
  } else if (Char >= 'a' && Char <= 'f') {
    *Value = (UINT32)(Char - 'a' + 10);
  } else if (Char >= 'A' && Char <= 'F') {
    *Value = (UINT32)(Char - 'A' + 10);
  } else {
    return FALSE;
  }
  return TRUE;
}

/// First occurrence of Needle in Text[From, To), or To when there is none.
UINT32 FindBytes(CONST CHAR8 *Text, UINT32 From, UINT32 To, CONST CHAR8 *Needle, UINT32 NeedleLength) {
  // An empty needle, or a range end smaller than the needle, yields To without searching.
  if (NeedleLength == 0 || To < NeedleLength) {
    return To;
  }
  for (UINT32 Index = From; Index + NeedleLength <= To; Index++) {
    // The cheap first-byte test skips most CompareMem calls.
    if (Text[Index] == Needle[0] && CompareMem(Text + Index, Needle, NeedleLength) == 0) {
      return Index;
    }
  }
  return To;
}

/// Builds Prefix + lower-cased Name + Suffix; FALSE when the name is empty or too long.
BOOLEAN BuildPattern(CONST CHAR8 *Prefix, CONST CHAR8 *Name, CONST CHAR8 *Suffix, CHAR8 *Out, UINT32 *OutLength) {
  UINT32 Length = 0;
  for (; *Prefix != '\0'; Prefix++) {
    Out[Length++] = *Prefix;
  }
  UINT32 NameLength = 0;
  for (; Name[NameLength] != '\0'; NameLength++) {
    // The check comes before each write, so names of up to 64 characters pass and a 65th fails;
    // Out needs room for prefix, 64 characters and suffix, and gets no NUL.
    if (NameLength >= WFLASH_INI_NAME_CHARS) {
      return FALSE;
    }
    Out[Length++] = LowerAscii(Name[NameLength]);
  }
  if (NameLength == 0) {
    return FALSE;
  }
  for (; *Suffix != '\0'; Suffix++) {
    Out[Length++] = *Suffix;
  }
  *OutLength = Length;
  return TRUE;
}

/// Range of the kept text that belongs to Section: after its header up to the next '['.
BOOLEAN FindSectionRange(CONST CHAR8 *Section, UINT32 *Start, UINT32 *End) {
  // '[' plus up to 64 name characters plus ']' is 66 bytes, within the 67 declared.
  CHAR8 Header[WFLASH_INI_NAME_CHARS + 3];
  UINT32 HeaderLength;
  CONST CHAR8 *Text = gFlash.IniText;
  UINT32 Length = gFlash.IniLength;
  if (Text == NULL || !BuildPattern("[", Section, "]", Header, &HeaderLength)) {
    return FALSE;
  }
  // The first match anywhere in the kept text wins; headers were lower-cased by NormalizeIniText,
  // so they match the lower-cased pattern.
  UINT32 Found = FindBytes(Text, 0, Length, Header, HeaderLength);
  if (Found == Length) {
    return FALSE;
  }
  *Start = Found + HeaderLength;
  UINT32 Next = *Start;
  // Any '[' ends the range, including one inside a value.
  while (Next < Length && Text[Next] != '[') {
    Next++;
  }
  *End = Next;
  return TRUE;
}

/**
  The value of Key in Section: the rest of the key's line up to a line feed,
  a carriage return or a NUL, split at '=' (runs of '=' count as one); the
  second piece is the value. An empty second piece counts as absent.
**/
BOOLEAN FindIniValue(CONST CHAR8 *Section, CONST CHAR8 *Key, CONST CHAR8 **Value, UINT32 *ValueLength) {
  UINT32 Start;
  UINT32 End;
  // An empty prefix, up to 64 name characters and '=' make at most 65 bytes.
  CHAR8 Pattern[WFLASH_INI_NAME_CHARS + 2];
  UINT32 PatternLength;
  if (!FindSectionRange(Section, &Start, &End) || !BuildPattern("", Key, "=", Pattern, &PatternLength)) {
    return FALSE;
  }
  CONST CHAR8 *Text = gFlash.IniText;
  UINT32 Length = gFlash.IniLength;
  // The key must begin inside the section range, but its line end is searched up to the end of the
  // whole text.
  UINT32 Found = FindBytes(Text, Start, End, Pattern, PatternLength);
  if (Found == End) {
    return FALSE;
  }
  UINT32 LineEnd = Found;
  while (LineEnd < Length && Text[LineEnd] != '\n' && Text[LineEnd] != '\r' && Text[LineEnd] != '\0') {
    LineEnd++;
  }
  // Example: "flag==1=2" skips "flag" and the run "==", so the value is "1"; "flag=" leaves
  // PieceEnd equal to Index and counts as absent.
  UINT32 Index = Found;
  while (Index < LineEnd && Text[Index] != '=') {
    Index++;
  }
  while (Index < LineEnd && Text[Index] == '=') {
    Index++;
  }
  UINT32 PieceEnd = Index;
  while (PieceEnd < LineEnd && Text[PieceEnd] != '=') {
    PieceEnd++;
  }
  if (PieceEnd == Index) {
    return FALSE;
  }
  *Value = Text + Index;
  *ValueLength = PieceEnd - Index;
  return TRUE;
}

INT32 ParseDecimal(CONST CHAR8 *Value, UINT32 Length) {
  UINT32 Index = 0;
  while (Index < Length && Value[Index] == ' ') {
    Index++;
  }
  UINT32 Result = 0;
  for (; Index < Length && Value[Index] >= '0' && Value[Index] <= '9'; Index++) {
    UINT32 Digit = (UINT32)(Value[Index] - '0');
    // Clamps before multiplying: with Result 214748364, digit 8 exceeds (2147483647 - 8) / 10 =
    // 214748363 and gives 2147483647, while digit 7 still fits. Once clamped, the result stays
    // there.
    Result = (Result > (kInt32Max - Digit) / 10) ? kInt32Max : Result * 10 + Digit;
  }
  return (INT32)Result;
}

INT32 ParseHex(CONST CHAR8 *Value, UINT32 Length) {
  UINT32 Index = 0;
  while (Index < Length && Value[Index] == ' ') {
    Index++;
  }
  // Index + 1 < Length ensures both prefix characters exist; "0x" alone skips them and reads 0.
  if (Index + 1 < Length && Value[Index] == '0' && (Value[Index + 1] == 'x' || Value[Index + 1] == 'X')) {
    Index += 2;
  }
  UINT32 Result = 0;
  UINT32 Digit;
  for (; Index < Length && IsHexDigit(Value[Index], &Digit); Index++) {
    // Above 0x0FFFFFFF a shift would drop the top digit, so the result sticks at 0xFFFFFFFF, which
    // the INT32 cast returns as -1.
    Result = (Result > 0x0FFFFFFFu) ? 0xFFFFFFFFu : (Result << 4) | Digit;
  }
  return (INT32)Result;
}

/// Writes one normalised line at Out; returns its length. Out never passes Line.
UINT32 NormalizeLine(CHAR8 *Out, CONST CHAR8 *Line, UINT32 Length) {
  UINT32 Equal = 0;
  while (Equal < Length && Line[Equal] != '=') {
    Equal++;
  }
  UINT32 Written = 0;
  // With no '=', the line (e.g. a section header) is lower-cased whole, spaces included.
  if (Equal == Length) {
    for (UINT32 Index = 0; Index < Length; Index++) {
      Out[Written++] = LowerAscii(Line[Index]);
    }
    return Written;
  }
  // Only the first '=' splits the line; later ones stay in the value, whose case is kept. Example:
  // "  Flag = On " becomes "flag=On".
  UINT32 KeyStart = 0;
  UINT32 KeyEnd = Equal;
  while (KeyStart < KeyEnd && Line[KeyStart] == ' ') {
    KeyStart++;
  }
  while (KeyEnd > KeyStart && Line[KeyEnd - 1] == ' ') {
    KeyEnd--;
  }
  UINT32 ValueStart = Equal + 1;
  UINT32 ValueEnd = Length;
  while (ValueStart < ValueEnd && Line[ValueStart] == ' ') {
    ValueStart++;
  }
  while (ValueEnd > ValueStart && Line[ValueEnd - 1] == ' ') {
    ValueEnd--;
  }
  for (UINT32 Index = KeyStart; Index < KeyEnd; Index++) {
    Out[Written++] = LowerAscii(Line[Index]);
  }
  Out[Written++] = '=';
  for (UINT32 Index = ValueStart; Index < ValueEnd; Index++) {
    Out[Written++] = Line[Index];
  }
  return Written;
}

} // namespace

VOID EFIAPI NormalizeIniText(IN OUT CHAR8 *Text, IN OUT UINT32 *Length) {
  if (Text == NULL || Length == NULL) {
    return;
  }
  UINT32 Total = *Length;
  UINT32 Read = 0;
  // Write never passes LineStart: dropped lines write nothing and a kept line never grows, so
  // rewriting in place never overwrites unread bytes.
  UINT32 Write = 0;
  while (Read < Total) {
    UINT32 LineStart = Read;
    while (Read < Total && Text[Read] != '\n') {
      Read++;
    }
    UINT32 LineEnd = Read;
    BOOLEAN HasLineFeed = (Read < Total);
    if (HasLineFeed) {
      Read++;
    }
    // A carriage return before the line feed belongs to the line end.
    if (LineEnd > LineStart && Text[LineEnd - 1] == '\r') {
      LineEnd--;
    }
    // Empty lines, lines holding only "\r" and lines starting with ';' are dropped; a line of
    // spaces is kept.
    if (LineEnd == LineStart || Text[LineStart] == ';') {
      continue;
    }
    Write += NormalizeLine(Text + Write, Text + LineStart, LineEnd - LineStart);
    if (HasLineFeed) {
      // Example: "[UI]\r\n;x\r\nSilent = 1" becomes "[ui]\nsilent=1", so *Length goes from 21 to
      // 13.
      Text[Write++] = '\n';
    }
  }
  *Length = Write;
}

EFI_STATUS EFIAPI KeepIniText(IN CONST CHAR8 *Text, IN UINT32 Length) {
  // Length + 1 would wrap to 0 below.
  if (Length == MAX_UINT32) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The buffer only grows; a shorter text reuses it, and IniCapacity keeps the larger size.
  if (gFlash.IniText == NULL || gFlash.IniCapacity < Length + 1) {
    CHAR8 *Buffer = (CHAR8 *)AllocatePool((UINTN)Length + 1);
    if (Buffer == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    // Copy before freeing: the caller may hand over a part of the kept text.
    CopyMem(Buffer, Text, Length);
    FreeIniText();
    gFlash.IniText = Buffer;
    gFlash.IniCapacity = Length + 1;
  } else if (Length != 0) {
    CopyMem(gFlash.IniText, Text, Length);
  }
  // The trailing NUL, for which the buffer always has room, gives FindIniValue a stop byte and
  // keeps the text usable as a C string.
  gFlash.IniText[Length] = '\0';
  gFlash.IniLength = Length;
  return EFI_SUCCESS;
}

VOID EFIAPI FreeIniText(VOID) {
  if (gFlash.IniText != NULL) {
    FreePool(gFlash.IniText);
  }
  // The fields are reset even when nothing was allocated, so a second call only clears them again.
  gFlash.IniText = NULL;
  gFlash.IniCapacity = 0;
  gFlash.IniLength = 0;
}

BOOLEAN EFIAPI HasIniSection(IN CONST CHAR8 *Section) {
  UINT32 Start;
  UINT32 End;
  return FindSectionRange(Section, &Start, &End);
}

INT32 EFIAPI ReadIniInteger(IN CONST CHAR8 *Section, IN CONST CHAR8 *Key, IN INT32 Default) {
  CONST CHAR8 *Value;
  UINT32 Length;
  // Default comes back when the section or key is missing, a name is empty or over 64 characters,
  // or the value is empty; a value with no leading digits reads 0, not Default.
  return FindIniValue(Section, Key, &Value, &Length) ? ParseDecimal(Value, Length) : Default;
}

INT32 EFIAPI ReadIniHex(IN CONST CHAR8 *Section, IN CONST CHAR8 *Key, IN INT32 Default) {
  CONST CHAR8 *Value;
  UINT32 Length;
  return FindIniValue(Section, Key, &Value, &Length) ? ParseHex(Value, Length) : Default;
}

BOOLEAN EFIAPI ReadIniString(IN CONST CHAR8 *Section, IN CONST CHAR8 *Key, OUT CHAR8 *Value) {
  CONST CHAR8 *Found;
  UINT32 Length;
  if (Value == NULL || !FindIniValue(Section, Key, &Found, &Length)) {
    return FALSE;
  }
  // One byte is kept for the NUL, so at most WFLASH_INI_STRING_SIZE - 1 characters are copied.
  if (Length > WFLASH_INI_STRING_SIZE - 1) {
    Length = WFLASH_INI_STRING_SIZE - 1;
  }
  CopyMem(Value, Found, Length);
  Value[Length] = '\0';
  return TRUE;
}
