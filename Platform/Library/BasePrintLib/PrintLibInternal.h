/** @file
  Formatter core shared by every print entry point: one engine for ASCII and
  UTF-16 format strings writing to ASCII or UTF-16 buffers.
**/
#ifndef BASE_PRINT_LIB_INTERNAL_H_
#define BASE_PRINT_LIB_INTERNAL_H_

#include <Base.h>
#include <Library/PrintLib.h>

/// Precision value meaning "none given".
#define PRINT_NO_PRECISION MAX_UINTN

/**
  Output buffer of CHAR8 or CHAR16 holding Capacity characters, terminator
  included. Characters that do not fit are dropped, so the buffer is never
  overrun.
**/
class PrintSink {
public:
  PrintSink(VOID *Buffer, UINTN CharSize, UINTN Capacity)
      : mBuffer(Buffer), mCharSize(CharSize), mCapacity(Capacity), mCount(0) {}

  /// TRUE when only the terminator still fits.
  BOOLEAN Full() const { return (BOOLEAN)(mCount + 1 >= mCapacity); }

  /// TRUE when the output is UTF-16.
  BOOLEAN Unicode() const { return (BOOLEAN)(mCharSize == sizeof(CHAR16)); }

  /// Characters written so far, terminator excluded.
  UINTN Count() const { return mCount; }

  VOID Put(UINT32 Code);
  VOID PutRepeated(UINT32 Code, UINTN Count);
  VOID Terminate();

private:
  VOID *mBuffer;
  UINTN mCharSize;
  UINTN mCapacity;
  UINTN mCount;
};

/// How a number is laid out.
struct PRINT_NUMBER_FORMAT {
  UINTN Flags;       ///< LEFT_JUSTIFY, COMMA_TYPE, PREFIX_ZERO, RADIX_HEX.
  UINTN Width;       ///< Minimum field width.
  UINTN Precision;   ///< Minimum number of digits, or PRINT_NO_PRECISION.
  BOOLEAN UpperCase; ///< Hex digits A-F rather than a-f.
};

/**
  Write a number: optional sign, zero fill, digits (with thousands commas
  when COMMA_TYPE is set for decimal), padded with spaces to the width.

  @param[in,out]  Sink       Output.
  @param[in]      Magnitude  Absolute value.
  @param[in]      Sign       '-', '+', ' ' or 0 for none.
  @param[in]      Format     Layout.
**/
VOID InternalPrintNumber(PrintSink &Sink, UINT64 Magnitude, CHAR8 Sign, CONST PRINT_NUMBER_FORMAT &Format);

/**
  Format into Sink and terminate it.

  @param[in,out]  Sink            Output; must have room for the terminator.
  @param[in]      Format          ASCII or UTF-16 format string.
  @param[in]      FormatCharSize  1 or 2.
  @param[in]      Marker          Arguments.

  @return Characters written, terminator excluded.
**/
UINTN InternalPrintMarker(PrintSink &Sink, CONST VOID *Format, UINTN FormatCharSize, VA_LIST Marker);

/**
  Name firmware prints for a status code.

  @param[in]  Status  Status code.

  @return The name, or NULL for a code without one.
**/
CONST CHAR8 *InternalStatusName(RETURN_STATUS Status);

#endif
