/** @file
  Single-number conversion. Value is signed unless RADIX_HEX is set, in
  which case its 64 bits print as upper-case hex. Width only matters with
  PREFIX_ZERO (ignored under LEFT_JUSTIFY or COMMA_TYPE): the sign and digits
  are zero-filled to Width characters. No space padding is ever done. The
  buffer is left unmodified on failure.
**/
#include <Base.h>
#include <Library/PrintLib.h>
#include "PrintLibInternal.h"

/// Flags a caller may pass.
#define VALUE_TO_STRING_FLAGS (LEFT_JUSTIFY | COMMA_TYPE | PREFIX_ZERO | RADIX_HEX)

/**
  Convert Value into a buffer of CharSize-byte characters.
**/
STATIC RETURN_STATUS InternalValueToStringS(VOID *Buffer, UINTN CharSize, UINTN BufferSize, UINTN Flags, INT64 Value,
                                            UINTN Width) {
  CHAR8 Text[MAXIMUM_VALUE_CHARACTERS];
  PrintSink TextSink(Text, sizeof(CHAR8), sizeof(Text));
  PRINT_NUMBER_FORMAT Format;
  UINT64 Magnitude;
  CHAR8 Sign;
  UINTN Length;
  UINTN Index;

  if (Buffer == NULL || (Flags & ~(UINTN)VALUE_TO_STRING_FLAGS) != 0 ||
      ((Flags & COMMA_TYPE) != 0 && (Flags & RADIX_HEX) != 0) || Width >= MAXIMUM_VALUE_CHARACTERS) {
    return RETURN_INVALID_PARAMETER;
  }

  Sign = 0;
  Magnitude = (UINT64)Value;
  if ((Flags & RADIX_HEX) == 0 && Value < 0) {
    Sign = '-';
    Magnitude = 0 - (UINT64)Value;
  }
  Format.Flags = Flags;
  //
  // Width only drives zero fill; where zero fill is ignored there is no padding at all.
  //
  Format.Width = ((Flags & PREFIX_ZERO) != 0 && (Flags & (LEFT_JUSTIFY | COMMA_TYPE)) == 0) ? Width : 0;
  Format.Precision = PRINT_NO_PRECISION;
  Format.UpperCase = TRUE;
  InternalPrintNumber(TextSink, Magnitude, Sign, Format);
  TextSink.Terminate();

  Length = TextSink.Count();
  if (BufferSize / CharSize <= Length) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  for (Index = 0; Index <= Length; Index++) {
    if (CharSize == sizeof(CHAR16)) {
      ((CHAR16 *)Buffer)[Index] = (UINT8)Text[Index];
    } else {
      ((CHAR8 *)Buffer)[Index] = Text[Index];
    }
  }
  return RETURN_SUCCESS;
}

/**
  Convert a number to a UTF-16 string.

  @param[in,out]  Buffer      Output.
  @param[in]      BufferSize  Size of Buffer in bytes.
  @param[in]      Flags       LEFT_JUSTIFY, COMMA_TYPE, PREFIX_ZERO, RADIX_HEX.
  @param[in]      Value       The number.
  @param[in]      Width       Zero-fill width with PREFIX_ZERO; below MAXIMUM_VALUE_CHARACTERS.

  @retval RETURN_SUCCESS            Converted.
  @retval RETURN_INVALID_PARAMETER  Buffer is null, Flags has unknown bits or both COMMA_TYPE and
                                    RADIX_HEX, or Width is too large.
  @retval RETURN_BUFFER_TOO_SMALL   The text and its terminator do not fit.
**/
RETURN_STATUS EFIAPI UnicodeValueToStringS(IN OUT CHAR16 *Buffer, IN UINTN BufferSize, IN UINTN Flags, IN INT64 Value,
                                           IN UINTN Width) {
  return InternalValueToStringS(Buffer, sizeof(CHAR16), BufferSize, Flags, Value, Width);
}

/**
  Convert a number to an ASCII string.

  @param[in,out]  Buffer      Output.
  @param[in]      BufferSize  Size of Buffer in bytes.
  @param[in]      Flags       LEFT_JUSTIFY, COMMA_TYPE, PREFIX_ZERO, RADIX_HEX.
  @param[in]      Value       The number.
  @param[in]      Width       Zero-fill width with PREFIX_ZERO; below MAXIMUM_VALUE_CHARACTERS.

  @retval RETURN_SUCCESS            Converted.
  @retval RETURN_INVALID_PARAMETER  Buffer is null, Flags has unknown bits or both COMMA_TYPE and
                                    RADIX_HEX, or Width is too large.
  @retval RETURN_BUFFER_TOO_SMALL   The text and its terminator do not fit.
**/
RETURN_STATUS EFIAPI AsciiValueToStringS(IN OUT CHAR8 *Buffer, IN UINTN BufferSize, IN UINTN Flags, IN INT64 Value,
                                         IN UINTN Width) {
  return InternalValueToStringS(Buffer, sizeof(CHAR8), BufferSize, Flags, Value, Width);
}
