/** @file
  Formatted console output. A message is formatted into a stack buffer of
  UEFI_LIB_PRINT_MAX_CHARS characters (longer output is cut there) and sent
  to the console, with each lone '\n' sent as "\r\n" as text consoles need.
**/
#include <Uefi.h>
#include <Library/UefiLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

/// Characters of one formatted message; the rest is cut.
#define UEFI_LIB_PRINT_MAX_CHARS 1024
/// Characters handed to OutputString per call.
#define UEFI_LIB_CONSOLE_CHUNK_CHARS 128

/// Collects text for a console and sends it in terminated chunks.
class ConsoleWriter {
public:
  explicit ConsoleWriter(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console) : mConsole(Console), mUsed(0), mTotal(0) {}

  VOID Put(CHAR16 Char) {
    if (mUsed == UEFI_LIB_CONSOLE_CHUNK_CHARS) {
      Flush();
    }
    mChunk[mUsed++] = Char;
    mTotal++;
  }

  VOID Flush() {
    if (mUsed == 0) {
      return;
    }
    mChunk[mUsed] = 0;
    mConsole->OutputString(mConsole, mChunk);
    mUsed = 0;
  }

  /// Characters sent so far, including added carriage returns.
  UINTN Total() const { return mTotal; }

private:
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *mConsole;
  CHAR16 mChunk[UEFI_LIB_CONSOLE_CHUNK_CHARS + 1];
  UINTN mUsed;
  UINTN mTotal;
};

/**
  Send Count characters of Text (CHAR8 or CHAR16) to a console.

  @return Characters sent, or 0 when there is no console.
**/
template <typename CharT>
STATIC UINTN InternalWriteConsole(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console, CONST CharT *Text, UINTN Count) {
  UINTN Index;
  CHAR16 Char;
  CHAR16 Previous;

  if (Console == NULL) {
    return 0;
  }
  ConsoleWriter Writer(Console);
  Previous = 0;
  for (Index = 0; Index < Count; Index++) {
    Char = (CHAR16)(sizeof(CharT) == sizeof(CHAR8) ? (UINT8)Text[Index] : Text[Index]);
    if (Char == u'\n' && Previous != u'\r') {
      Writer.Put(u'\r');
    }
    Writer.Put(Char);
    Previous = Char;
  }
  Writer.Flush();
  return Writer.Total();
}

/**
  Console output of the system table, or NULL before the table is known.
**/
STATIC EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *InternalConOut(VOID) {
  return gST != NULL ? gST->ConOut : NULL;
}

/**
  Standard error of the system table, or NULL before the table is known.
**/
STATIC EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *InternalStdErr(VOID) {
  return gST != NULL ? gST->StdErr : NULL;
}

/**
  Format a UTF-16 format string and send it to a console.
**/
STATIC UINTN InternalPrint(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console, CONST CHAR16 *Format, VA_LIST Marker) {
  CHAR16 Buffer[UEFI_LIB_PRINT_MAX_CHARS + 1];
  UINTN Count;

  if (Console == NULL || Format == NULL) {
    return 0;
  }
  Count = UnicodeVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  return InternalWriteConsole(Console, Buffer, Count);
}

/**
  Print to the console output.

  @param[in]  Format  UTF-16 format string, followed by its arguments.

  @return Characters sent to the console (0 when there is none).
**/
UINTN EFIAPI Print(IN CONST CHAR16 *Format, ...) {
  VA_LIST Marker;
  UINTN Count;

  VA_START(Marker, Format);
  Count = InternalPrint(InternalConOut(), Format, Marker);
  VA_END(Marker);
  return Count;
}

/**
  Print to standard error.

  @param[in]  Format  UTF-16 format string, followed by its arguments.

  @return Characters sent to the console (0 when there is none).
**/
UINTN EFIAPI ErrorPrint(IN CONST CHAR16 *Format, ...) {
  VA_LIST Marker;
  UINTN Count;

  VA_START(Marker, Format);
  Count = InternalPrint(InternalStdErr(), Format, Marker);
  VA_END(Marker);
  return Count;
}

/**
  Print to the console output with an ASCII format string (where %s takes
  an ASCII string).

  @param[in]  Format  ASCII format string, followed by its arguments.

  @return Characters sent to the console (0 when there is none).
**/
UINTN EFIAPI AsciiPrint(IN CONST CHAR8 *Format, ...) {
  CHAR8 Buffer[UEFI_LIB_PRINT_MAX_CHARS + 1];
  VA_LIST Marker;
  UINTN Count;

  if (InternalConOut() == NULL || Format == NULL) {
    return 0;
  }
  VA_START(Marker, Format);
  Count = AsciiVSPrint(Buffer, sizeof(Buffer), Format, Marker);
  VA_END(Marker);
  return InternalWriteConsole(InternalConOut(), Buffer, Count);
}
