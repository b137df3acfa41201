/** @file
  ASCII string functions. Safe-string functions leave the destination
  unmodified when they fail.
**/
#include <Base.h>
#include <Library/BaseLib.h>
#include "BaseLibInternal.h"

/**
  Length of a string in characters, without the terminator.

  @param[in]  String  The string.

  @return The length; 0 for a null String.
**/
UINTN EFIAPI AsciiStrLen(IN CONST CHAR8 *String) {
  return InternalStrnLen(String, MAX_UINTN);
}

/**
  Size of a string in bytes, terminator included.

  @param[in]  String  The string.

  @return The size; 0 for a null String.
**/
UINTN EFIAPI AsciiStrSize(IN CONST CHAR8 *String) {
  return String == NULL ? 0 : AsciiStrLen(String) + 1;
}

/**
  Length of a string, looking at no more than MaxSize characters.

  @param[in]  String   The string.
  @param[in]  MaxSize  Characters that may be examined.

  @return The length, MaxSize if no terminator was found, 0 for a null String.
**/
UINTN EFIAPI AsciiStrnLenS(IN CONST CHAR8 *String, IN UINTN MaxSize) {
  return InternalStrnLen(String, MaxSize);
}

/**
  Compare two strings.

  @param[in]  FirstString   First string.
  @param[in]  SecondString  Second string.

  @return 0 when equal, else the difference of the first differing characters.
**/
INTN EFIAPI AsciiStrCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString) {
  return InternalStrnCmp(FirstString, SecondString, MAX_UINTN, FALSE);
}

/**
  Compare two strings, ignoring the case of Latin letters.

  @param[in]  FirstString   First string.
  @param[in]  SecondString  Second string.

  @return 0 when equal, else the difference of the first differing upper-cased characters.
**/
INTN EFIAPI AsciiStriCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString) {
  return InternalStrnCmp(FirstString, SecondString, MAX_UINTN, TRUE);
}

/**
  Compare at most Length characters of two strings.

  @param[in]  FirstString   First string.
  @param[in]  SecondString  Second string.
  @param[in]  Length        Characters to compare at most.

  @return 0 when equal, else the difference of the first differing characters.
**/
INTN EFIAPI AsciiStrnCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString, IN UINTN Length) {
  return InternalStrnCmp(FirstString, SecondString, Length, FALSE);
}

/**
  Copy a string.

  @param[out]  Destination  Target buffer.
  @param[in]   DestMax      Characters Destination holds, terminator included.
  @param[in]   Source       String to copy.

  @retval RETURN_SUCCESS            Copied.
  @retval RETURN_INVALID_PARAMETER  A pointer is null, or DestMax is 0 or too large.
  @retval RETURN_BUFFER_TOO_SMALL   Source does not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
RETURN_STATUS EFIAPI AsciiStrCpyS(OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source) {
  return InternalStrnCpyS(Destination, DestMax, Source, MAX_UINTN);
}

/**
  Copy at most Length characters of a string.

  @param[out]  Destination  Target buffer.
  @param[in]   DestMax      Characters Destination holds, terminator included.
  @param[in]   Source       String to copy.
  @param[in]   Length       Characters to copy at most.

  @retval RETURN_SUCCESS            Copied.
  @retval RETURN_INVALID_PARAMETER  A pointer is null, or DestMax is 0 or too large.
  @retval RETURN_BUFFER_TOO_SMALL   The copied part does not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
RETURN_STATUS EFIAPI AsciiStrnCpyS(OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source, IN UINTN Length) {
  return InternalStrnCpyS(Destination, DestMax, Source, Length);
}

/**
  Append a string.

  @param[in,out]  Destination  String to extend.
  @param[in]      DestMax      Characters Destination holds, terminator included.
  @param[in]      Source       String to append.

  @retval RETURN_SUCCESS            Appended.
  @retval RETURN_INVALID_PARAMETER  A pointer is null, or DestMax is 0 or too large.
  @retval RETURN_BAD_BUFFER_SIZE    Destination is not terminated within DestMax.
  @retval RETURN_BUFFER_TOO_SMALL   The result does not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
RETURN_STATUS EFIAPI AsciiStrCatS(IN OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source) {
  return InternalStrnCatS(Destination, DestMax, Source, MAX_UINTN);
}

/**
  Find a string in another.

  @param[in]  String        String to search.
  @param[in]  SearchString  String to find.

  @return The first match, String for an empty SearchString, or NULL.
**/
CHAR8 *EFIAPI AsciiStrStr(IN CONST CHAR8 *String, IN CONST CHAR8 *SearchString) {
  return InternalStrStr(String, SearchString);
}

/**
  Parse a decimal number (leading blanks skipped, stops at a non-digit).

  @param[in]  String  The text.

  @return The value; MAX_UINTN on overflow; 0 for a null String.
**/
UINTN EFIAPI AsciiStrDecimalToUintn(IN CONST CHAR8 *String) {
  return InternalStrToUint64Value(String, 10);
}

/**
  Parse a hexadecimal number (leading blanks and "0x" skipped, stops at a non-digit).

  @param[in]  String  The text.

  @return The value; MAX_UINTN on overflow; 0 for a null String.
**/
UINTN EFIAPI AsciiStrHexToUintn(IN CONST CHAR8 *String) {
  return InternalStrToUint64Value(String, 16);
}

/**
  Parse a hexadecimal number (leading blanks and "0x" skipped, stops at a non-digit).

  @param[in]  String  The text.

  @return The value; MAX_UINT64 on overflow; 0 for a null String.
**/
UINT64 EFIAPI AsciiStrHexToUint64(IN CONST CHAR8 *String) {
  return InternalStrToUint64Value(String, 16);
}

/**
  Convert an ASCII string to UTF-16.

  @param[in]   Source       String to convert.
  @param[out]  Destination  Target buffer.
  @param[in]   DestMax      Characters Destination holds, terminator included.

  @retval RETURN_SUCCESS            Converted.
  @retval RETURN_INVALID_PARAMETER  A pointer is null, or DestMax is 0 or too large.
  @retval RETURN_BUFFER_TOO_SMALL   Source does not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
RETURN_STATUS EFIAPI AsciiStrToUnicodeStrS(IN CONST CHAR8 *Source, OUT CHAR16 *Destination, IN UINTN DestMax) {
  return InternalConvertS(Source, Destination, DestMax);
}

/**
  Upper-case a Latin letter.

  @param[in]  Chr  Character.

  @return The upper-case letter, or Chr unchanged.
**/
CHAR8 EFIAPI AsciiCharToUpper(IN CHAR8 Chr) {
  return (CHAR8)InternalUpperCode(InternalCharCode(Chr));
}
