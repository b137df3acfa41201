/** @file
  UTF-16 string functions. Safe-string functions leave the destination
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
UINTN EFIAPI StrLen(IN CONST CHAR16 *String) {
  return InternalStrnLen(String, MAX_UINTN);
}

/**
  Size of a string in bytes, terminator included.

  @param[in]  String  The string.

  @return The size; 0 for a null String.
**/
UINTN EFIAPI StrSize(IN CONST CHAR16 *String) {
  return String == NULL ? 0 : (StrLen(String) + 1) * sizeof(CHAR16);
}

/**
  Length of a string, looking at no more than MaxSize characters.

  @param[in]  String   The string.
  @param[in]  MaxSize  Characters that may be examined.

  @return The length, MaxSize if no terminator was found, 0 for a null String.
**/
UINTN EFIAPI StrnLenS(IN CONST CHAR16 *String, IN UINTN MaxSize) {
  return InternalStrnLen(String, MaxSize);
}

/**
  Size of a string in bytes, terminator included, looking at no more than
  MaxSize characters.

  @param[in]  String   The string.
  @param[in]  MaxSize  Characters that may be examined.

  @return The size, (MaxSize + 1) * 2 if no terminator was found, 0 for a null String.
**/
UINTN EFIAPI StrnSizeS(IN CONST CHAR16 *String, IN UINTN MaxSize) {
  return String == NULL ? 0 : (StrnLenS(String, MaxSize) + 1) * sizeof(CHAR16);
}

/**
  Compare two strings.

  @param[in]  FirstString   First string.
  @param[in]  SecondString  Second string.

  @return 0 when equal, else the difference of the first differing characters.
**/
INTN EFIAPI StrCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString) {
  return InternalStrnCmp(FirstString, SecondString, MAX_UINTN, FALSE);
}

/**
  Compare at most Length characters of two strings.

  @param[in]  FirstString   First string.
  @param[in]  SecondString  Second string.
  @param[in]  Length        Characters to compare at most.

  @return 0 when equal, else the difference of the first differing characters.
**/
INTN EFIAPI StrnCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString, IN UINTN Length) {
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
RETURN_STATUS EFIAPI StrCpyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source) {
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
RETURN_STATUS EFIAPI StrnCpyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source, IN UINTN Length) {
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
RETURN_STATUS EFIAPI StrCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source) {
  return InternalStrnCatS(Destination, DestMax, Source, MAX_UINTN);
}

/**
  Append at most Length characters of a string.

  @param[in,out]  Destination  String to extend.
  @param[in]      DestMax      Characters Destination holds, terminator included.
  @param[in]      Source       String to append.
  @param[in]      Length       Characters to append at most.

  @retval RETURN_SUCCESS            Appended.
  @retval RETURN_INVALID_PARAMETER  A pointer is null, or DestMax is 0 or too large.
  @retval RETURN_BAD_BUFFER_SIZE    Destination is not terminated within DestMax.
  @retval RETURN_BUFFER_TOO_SMALL   The result does not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
RETURN_STATUS EFIAPI StrnCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source, IN UINTN Length) {
  return InternalStrnCatS(Destination, DestMax, Source, Length);
}

/**
  Find a string in another.

  @param[in]  String        String to search.
  @param[in]  SearchString  String to find.

  @return The first match, String for an empty SearchString, or NULL.
**/
CHAR16 *EFIAPI StrStr(IN CONST CHAR16 *String, IN CONST CHAR16 *SearchString) {
  return InternalStrStr(String, SearchString);
}

/**
  Parse a decimal number (leading blanks skipped, stops at a non-digit).

  @param[in]  String  The text.

  @return The value; MAX_UINTN on overflow; 0 for a null String.
**/
UINTN EFIAPI StrDecimalToUintn(IN CONST CHAR16 *String) {
  return InternalStrToUint64Value(String, 10);
}

/**
  Parse a decimal number (leading blanks skipped, stops at a non-digit).

  @param[in]  String  The text.

  @return The value; MAX_UINT64 on overflow; 0 for a null String.
**/
UINT64 EFIAPI StrDecimalToUint64(IN CONST CHAR16 *String) {
  return InternalStrToUint64Value(String, 10);
}

/**
  Parse a hexadecimal number (leading blanks and "0x" skipped, stops at a non-digit).

  @param[in]  String  The text.

  @return The value; MAX_UINTN on overflow; 0 for a null String.
**/
UINTN EFIAPI StrHexToUintn(IN CONST CHAR16 *String) {
  return InternalStrToUint64Value(String, 16);
}

/**
  Parse a hexadecimal number (leading blanks and "0x" skipped, stops at a non-digit).

  @param[in]  String  The text.

  @return The value; MAX_UINT64 on overflow; 0 for a null String.
**/
UINT64 EFIAPI StrHexToUint64(IN CONST CHAR16 *String) {
  return InternalStrToUint64Value(String, 16);
}

/**
  Parse a decimal number and report where parsing stopped.

  @param[in]   String      The text.
  @param[out]  EndPointer  Optional: first character not consumed.
  @param[out]  Data        The value; MAX_UINTN on overflow.

  @retval RETURN_SUCCESS            Parsed.
  @retval RETURN_INVALID_PARAMETER  String or Data is null.
  @retval RETURN_UNSUPPORTED        The number does not fit.
**/
RETURN_STATUS EFIAPI StrDecimalToUintnS(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL, OUT UINTN *Data) {
  return InternalStrToUint64(String, 10, EndPointer, Data);
}

/**
  Parse a hexadecimal number and report where parsing stopped.

  @param[in]   String      The text.
  @param[out]  EndPointer  Optional: first character not consumed.
  @param[out]  Data        The value; MAX_UINTN on overflow.

  @retval RETURN_SUCCESS            Parsed.
  @retval RETURN_INVALID_PARAMETER  String or Data is null.
  @retval RETURN_UNSUPPORTED        The number does not fit.
**/
RETURN_STATUS EFIAPI StrHexToUintnS(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL, OUT UINTN *Data) {
  return InternalStrToUint64(String, 16, EndPointer, Data);
}

/**
  Convert a UTF-16 string to ASCII.

  @param[in]   Source       String to convert; every character must be at most 0xFF.
  @param[out]  Destination  Target buffer.
  @param[in]   DestMax      Characters Destination holds, terminator included.

  @retval RETURN_SUCCESS            Converted.
  @retval RETURN_INVALID_PARAMETER  A pointer is null, DestMax is 0 or too large, or a
                                    character does not fit in 8 bits.
  @retval RETURN_BUFFER_TOO_SMALL   Source does not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
RETURN_STATUS EFIAPI UnicodeStrToAsciiStrS(IN CONST CHAR16 *Source, OUT CHAR8 *Destination, IN UINTN DestMax) {
  return InternalConvertS(Source, Destination, DestMax);
}

/**
  Upper-case a Latin letter.

  @param[in]  Char  Character.

  @return The upper-case letter, or Char unchanged.
**/
CHAR16 EFIAPI CharToUpper(IN CHAR16 Char) {
  return (CHAR16)InternalUpperCode(Char);
}
