/** @file
  Print entry points. BufferSize is in bytes for every function; the output
  is always terminated when at least one character fits, and the return
  value counts the characters written without the terminator.
**/
#include <Base.h>
#include <Library/PrintLib.h>
#include "PrintLibInternal.h"

/**
  Format into a buffer of CharSize-byte characters.
**/
STATIC UINTN InternalVSPrint(VOID *StartOfBuffer, UINTN CharSize, UINTN BufferSize, CONST VOID *FormatString,
                             UINTN FormatCharSize, VA_LIST Marker) {
  if (StartOfBuffer == NULL || BufferSize / CharSize == 0) {
    return 0;
  }
  PrintSink Sink(StartOfBuffer, CharSize, BufferSize / CharSize);
  return InternalPrintMarker(Sink, FormatString, FormatCharSize, Marker);
}

/**
  Format a UTF-16 format string into a UTF-16 buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format.
  @param[in]   Marker         Arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI UnicodeVSPrint(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString,
                            IN VA_LIST Marker) {
  return InternalVSPrint(StartOfBuffer, sizeof(CHAR16), BufferSize, FormatString, sizeof(CHAR16), Marker);
}

/**
  Format a UTF-16 format string into a UTF-16 buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format, followed by its arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI UnicodeSPrint(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString, ...) {
  VA_LIST Marker;
  UINTN Count;

  VA_START(Marker, FormatString);
  Count = UnicodeVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Count;
}

/**
  Format an ASCII format string into a UTF-16 buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format.
  @param[in]   Marker         Arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI UnicodeVSPrintAsciiFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString,
                                       IN VA_LIST Marker) {
  return InternalVSPrint(StartOfBuffer, sizeof(CHAR16), BufferSize, FormatString, sizeof(CHAR8), Marker);
}

/**
  Format an ASCII format string into a UTF-16 buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format, followed by its arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI UnicodeSPrintAsciiFormat(OUT CHAR16 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString,
                                      ...) {
  VA_LIST Marker;
  UINTN Count;

  VA_START(Marker, FormatString);
  Count = UnicodeVSPrintAsciiFormat(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Count;
}

/**
  Format an ASCII format string into an ASCII buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format.
  @param[in]   Marker         Arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI AsciiVSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString,
                          IN VA_LIST Marker) {
  return InternalVSPrint(StartOfBuffer, sizeof(CHAR8), BufferSize, FormatString, sizeof(CHAR8), Marker);
}

/**
  Format an ASCII format string into an ASCII buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format, followed by its arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI AsciiSPrint(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR8 *FormatString, ...) {
  VA_LIST Marker;
  UINTN Count;

  VA_START(Marker, FormatString);
  Count = AsciiVSPrint(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Count;
}

/**
  Format a UTF-16 format string into an ASCII buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format.
  @param[in]   Marker         Arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI AsciiVSPrintUnicodeFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString,
                                       IN VA_LIST Marker) {
  return InternalVSPrint(StartOfBuffer, sizeof(CHAR8), BufferSize, FormatString, sizeof(CHAR16), Marker);
}

/**
  Format a UTF-16 format string into an ASCII buffer.

  @param[out]  StartOfBuffer  Output.
  @param[in]   BufferSize     Size of the output in bytes.
  @param[in]   FormatString   Format, followed by its arguments.

  @return Characters written, terminator excluded.
**/
UINTN EFIAPI AsciiSPrintUnicodeFormat(OUT CHAR8 *StartOfBuffer, IN UINTN BufferSize, IN CONST CHAR16 *FormatString,
                                      ...) {
  VA_LIST Marker;
  UINTN Count;

  VA_START(Marker, FormatString);
  Count = AsciiVSPrintUnicodeFormat(StartOfBuffer, BufferSize, FormatString, Marker);
  VA_END(Marker);
  return Count;
}
