/** @file
  Console print operations of the runtime library, on top of Z4KVSPrint.
  The runtime's strings are 8-bit, so %s and %S are printed as %a.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Z4KPrint.h>

namespace {

/// Console text before line-feed expansion, and after it.
constexpr UINTN kConsoleChars = 2048;
constexpr UINTN kExpandedChars = 4096;
/// 8-bit output limit of Z4KSPrintf.
constexpr UINTN kStringPrintChars = 4096;
/// Rewritten format: as long as the 8-bit output it can produce.
constexpr UINTN kFormatChars = 4096;
/// Z4KColorPrint text buffer (texts of at most 255 characters).
constexpr UINTN kColorChars = 256;
constexpr UINTN kHexDumpRow = 16;

BOOLEAN IsDirectiveFlag(CHAR8 Char) {
  return Char == ' ' || Char == '+' || Char == ',' || Char == '-' || Char == '.' || Char == '*' || Char == 'L' ||
         Char == 'l' || (Char >= '0' && Char <= '9');
}

/**
  Copy a format, rewriting %s and %S to %a, %p to %x and %u to %d; flags,
  width, precision, '*' and 'l' between '%' and the conversion stay.
**/
VOID RewriteFormat(CONST CHAR8 *Format, CHAR8 *Rewritten, UINTN Size) {
  UINTN Out = 0;
  UINTN In = 0;
  while (Format[In] != 0 && Out + 1 < Size) {
    CHAR8 Char = Format[In++];
    Rewritten[Out++] = Char;
    if (Char != '%') {
      continue;
    }
    while (IsDirectiveFlag(Format[In]) && Out + 1 < Size) {
      Rewritten[Out++] = Format[In++];
    }
    if (Format[In] == 0 || Out + 1 >= Size) {
      break;
    }
    Char = Format[In++];
    switch (Char) {
    case 's':
    case 'S':
      Char = 'a';
      break;
    case 'p':
      Char = 'x';
      break;
    case 'u':
      Char = 'd';
      break;
    default:
      break;
    }
    Rewritten[Out++] = Char;
  }
  Rewritten[Out] = 0;
}

/// Lone line feeds (no carriage return directly before or after) become CR LF.
UINTN ExpandLineFeeds(CONST CHAR16 *Text, UINTN Length, CHAR16 *Expanded, UINTN Size) {
  UINTN Out = 0;
  for (UINTN Index = 0; Index < Length && Out + 1 < Size; Index++) {
    CHAR16 Char = Text[Index];
    BOOLEAN Lone =
        Char == u'\n' && (Index == 0 || Text[Index - 1] != u'\r') && (Index + 1 >= Length || Text[Index + 1] != u'\r');
    if (Lone) {
      if (Out + 2 >= Size) {
        break;
      }
      Expanded[Out++] = u'\r';
    }
    Expanded[Out++] = Char;
  }
  Expanded[Out] = 0;
  return Out;
}

UINTN ConsoleWrite(CONST CHAR16 *Text, UINTN Count) {
  if (gST == NULL || gST->ConOut == NULL) {
    return 0;
  }
  EFI_STATUS Status = gST->ConOut->OutputString(gST->ConOut, (CHAR16 *)Text);
  return EFI_ERROR(Status) ? 0 : Count;
}

UINTN EFIAPI PrintText(IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Count = Z4KVPrintf(Format, Marker);
  VA_END(Marker);
  return Count;
}

} // namespace

UINTN EFIAPI Z4KVPrintf(IN CONST CHAR8 *Format, IN VA_LIST Marker) {
  STATIC CHAR8 Rewritten[kFormatChars];
  STATIC CHAR16 Text[kConsoleChars];
  STATIC CHAR16 Expanded[kExpandedChars];

  if (Format == NULL) {
    return 0;
  }
  RewriteFormat(Format, Rewritten, kFormatChars);
  UINTN Count = Z4KVSPrint(Text, kConsoleChars, Z4K_PRINT_OUTPUT_WIDE, Rewritten, Marker);
  ExpandLineFeeds(Text, Count, Expanded, kExpandedChars);
  return ConsoleWrite(Expanded, Count);
}

UINTN EFIAPI Z4KPrintf(IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Count = Z4KVPrintf(Format, Marker);
  VA_END(Marker);
  return Count;
}

UINTN EFIAPI Z4KDebugPrintf(IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Count = Z4KVPrintf(Format, Marker);
  VA_END(Marker);
  return Count;
}

UINTN EFIAPI Z4KVSPrintfN(OUT CHAR8 *Buffer, IN UINTN Size, IN CONST CHAR8 *Format, IN VA_LIST Marker) {
  STATIC CHAR8 Rewritten[kFormatChars];
  if (Format == NULL) {
    return Z4KSPrint(Buffer, Size, 0, "");
  }
  RewriteFormat(Format, Rewritten, kFormatChars);
  return Z4KVSPrint(Buffer, Size, 0, Rewritten, Marker);
}

UINTN EFIAPI Z4KSPrintf(OUT CHAR8 *Buffer, IN CONST CHAR8 *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Count = Z4KVSPrintfN(Buffer, kStringPrintChars, Format, Marker);
  VA_END(Marker);
  return Count;
}

VOID EFIAPI Z4KHexDump(IN CONST VOID *Buffer, IN UINTN Length) {
  CONST UINT8 *Bytes = (CONST UINT8 *)Buffer;
  if (Bytes == NULL) {
    return;
  }
  for (UINTN Row = 0; Row < Length; Row += kHexDumpRow) {
    CHAR8 Line[kHexDumpRow * 4 + 2];
    UINTN Out = 0;
    UINTN InRow = (Length - Row < kHexDumpRow) ? Length - Row : kHexDumpRow;
    for (UINTN Index = 0; Index < kHexDumpRow; Index++) {
      if (Index < InRow) {
        Out += Z4KSPrint(&Line[Out], sizeof(Line) - Out, 0, "%02X ", Bytes[Row + Index]);
      } else {
        Line[Out++] = ' ';
        Line[Out++] = ' ';
        Line[Out++] = ' ';
      }
    }
    for (UINTN Index = 0; Index < InRow; Index++) {
      UINT8 Byte = Bytes[Row + Index];
      Line[Out++] = (Byte >= 32 && Byte <= 126) ? (CHAR8)Byte : '.';
    }
    Line[Out] = 0;
    PrintText("%a\n", Line);
  }
}

UINTN EFIAPI Z4KColorPrint(IN CONST Z4K_PRINT_POSITION *Position, IN CONST CHAR8 *Format, ...) {
  CHAR8 Text[kColorChars];
  CHAR16 Wide[kColorChars];
  VA_LIST Marker;

  if (gST == NULL || gST->ConOut == NULL || Position == NULL) {
    return 0;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  INT32 Saved = ConOut->Mode->Attribute;
  UINTN Foreground = (Position->Foreground >= 0) ? (UINTN)Position->Foreground : (UINTN)(Saved & 0x0F);
  UINTN Background = (Position->Background >= 0) ? (UINTN)Position->Background : (UINTN)((Saved >> 4) & 0x0F);
  UINTN Column = (Position->Column >= 0) ? (UINTN)Position->Column : (UINTN)ConOut->Mode->CursorColumn;
  UINTN Row = (Position->Row >= 0) ? (UINTN)Position->Row : (UINTN)ConOut->Mode->CursorRow;

  ConOut->SetAttribute(ConOut, (Foreground & 0x0F) | ((Background & 0x0F) << 4));
  ConOut->SetCursorPosition(ConOut, Column, Row);

  VA_START(Marker, Format);
  UINTN Count = Z4KVSPrintfN(Text, kColorChars, Format, Marker);
  VA_END(Marker);
  for (UINTN Index = 0; Index <= Count; Index++) {
    Wide[Index] = (CHAR16)(UINT8)Text[Index];
  }
  ConOut->OutputString(ConOut, Wide);
  ConOut->SetAttribute(ConOut, (UINTN)Saved);
  return Count;
}

EFI_INPUT_KEY EFIAPI Z4KGetKey(VOID) {
  EFI_INPUT_KEY Key = {0, 0};
  if (gST == NULL || gST->ConIn == NULL) {
    return Key;
  }
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In = gST->ConIn;
  for (;;) {
    // Sleep on the console's key event instead of spinning on the read; a
    // firmware that cannot wait here leaves the read to poll.
    if (gBS != NULL && In->WaitForKey != NULL) {
      UINTN Index = 0;
      gBS->WaitForEvent(1, &In->WaitForKey, &Index);
    }
    if (In->ReadKeyStroke(In, &Key) != EFI_NOT_READY) {
      return Key;
    }
  }
}
