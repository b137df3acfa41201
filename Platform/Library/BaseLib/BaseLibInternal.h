/** @file
  String algorithms shared by the UTF-16 and ASCII entry points of the base
  library. They are templates over the character type so that both widths
  follow one set of rules.
**/
#ifndef BASE_LIB_INTERNAL_H_
#define BASE_LIB_INTERNAL_H_

#include <Base.h>

/// Largest DestMax (in characters) a safe-string call accepts; anything larger is a garbage size.
#define BASE_LIB_MAX_STRING_SIZE 1000000u

/**
  Character code of an ASCII character, without sign extension.
**/
inline UINT32 InternalCharCode(CHAR8 Char) {
  return (UINT8)Char;
}

/**
  Character code of a UTF-16 code unit.
**/
inline UINT32 InternalCharCode(CHAR16 Char) {
  return Char;
}

/**
  Upper-case a Latin letter; every other code is returned unchanged.
**/
inline UINT32 InternalUpperCode(UINT32 Code) {
  return (Code >= 'a' && Code <= 'z') ? Code - ('a' - 'A') : Code;
}

/**
  Count characters before the terminator, looking at no more than MaxSize.

  @return The length, MaxSize when no terminator was found, 0 for a null String.
**/
template <typename CharT> UINTN InternalStrnLen(CONST CharT *String, UINTN MaxSize) {
  UINTN Length;

  if (String == NULL) {
    return 0;
  }
  for (Length = 0; Length < MaxSize && String[Length] != 0; Length++) {
  }
  return Length;
}

/**
  Compare at most Length characters, optionally ignoring the case of Latin letters.

  @return 0 when equal, else the difference of the first differing character codes.
**/
template <typename CharT>
INTN InternalStrnCmp(CONST CharT *First, CONST CharT *Second, UINTN Length, BOOLEAN IgnoreCase) {
  UINT32 A;
  UINT32 B;

  for (; Length > 0; Length--, First++, Second++) {
    A = InternalCharCode(*First);
    B = InternalCharCode(*Second);
    if (IgnoreCase) {
      A = InternalUpperCode(A);
      B = InternalUpperCode(B);
    }
    if (A != B || A == 0) {
      return (INTN)A - (INTN)B;
    }
  }
  return 0;
}

/**
  Report whether two byte ranges share any byte.
**/
inline BOOLEAN InternalIsOverlap(CONST VOID *Base1, UINTN Size1, CONST VOID *Base2, UINTN Size2) {
  UINTN Start1;
  UINTN Start2;

  Start1 = (UINTN)Base1;
  Start2 = (UINTN)Base2;
  return (BOOLEAN)(Start1 < Start2 + Size2 && Start2 < Start1 + Size1);
}

/**
  Check the arguments every safe-string function shares.

  @retval RETURN_SUCCESS            The pointers are set and DestMax is usable.
  @retval RETURN_INVALID_PARAMETER  A pointer is null, DestMax is 0 or too large.
**/
inline RETURN_STATUS InternalCheckSafeArguments(CONST VOID *Destination, UINTN DestMax, CONST VOID *Source) {
  if (Destination == NULL || Source == NULL || DestMax == 0 || DestMax > BASE_LIB_MAX_STRING_SIZE) {
    return RETURN_INVALID_PARAMETER;
  }
  return RETURN_SUCCESS;
}

/**
  Append at most Length characters of Source at Destination + DestLen, where
  the whole destination holds DestMax characters. Destination is left
  unmodified on failure.

  @retval RETURN_SUCCESS            Appended and terminated.
  @retval RETURN_INVALID_PARAMETER  See InternalCheckSafeArguments.
  @retval RETURN_BUFFER_TOO_SMALL   The result and its terminator do not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
template <typename CharT>
RETURN_STATUS InternalStrnPutS(CharT *Destination, UINTN DestMax, UINTN DestLen, CONST CharT *Source, UINTN Length) {
  UINTN Room;
  UINTN SourceLen;
  UINTN Index;

  Room = DestMax - DestLen;
  SourceLen = InternalStrnLen(Source, MIN(Room, Length));
  if (Room <= SourceLen) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (InternalIsOverlap(Destination, DestMax * sizeof(CharT), Source, (SourceLen + 1) * sizeof(CharT))) {
    return RETURN_ACCESS_DENIED;
  }
  for (Index = 0; Index < SourceLen; Index++) {
    Destination[DestLen + Index] = Source[Index];
  }
  Destination[DestLen + SourceLen] = 0;
  return RETURN_SUCCESS;
}

/**
  Copy at most Length characters of Source to Destination (DestMax characters).

  @retval RETURN_SUCCESS            Copied and terminated.
  @retval RETURN_INVALID_PARAMETER  See InternalCheckSafeArguments.
  @retval RETURN_BUFFER_TOO_SMALL   The copy and its terminator do not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
template <typename CharT>
RETURN_STATUS InternalStrnCpyS(CharT *Destination, UINTN DestMax, CONST CharT *Source, UINTN Length) {
  RETURN_STATUS Status;

  Status = InternalCheckSafeArguments(Destination, DestMax, Source);
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  return InternalStrnPutS(Destination, DestMax, 0, Source, Length);
}

/**
  Append at most Length characters of Source to the string in Destination.

  @retval RETURN_SUCCESS            Appended and terminated.
  @retval RETURN_INVALID_PARAMETER  See InternalCheckSafeArguments.
  @retval RETURN_BAD_BUFFER_SIZE    Destination has no terminator within DestMax.
  @retval RETURN_BUFFER_TOO_SMALL   The result and its terminator do not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
template <typename CharT>
RETURN_STATUS InternalStrnCatS(CharT *Destination, UINTN DestMax, CONST CharT *Source, UINTN Length) {
  RETURN_STATUS Status;
  UINTN DestLen;

  Status = InternalCheckSafeArguments(Destination, DestMax, Source);
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  DestLen = InternalStrnLen(Destination, DestMax);
  if (DestLen == DestMax) {
    return RETURN_BAD_BUFFER_SIZE;
  }
  return InternalStrnPutS(Destination, DestMax, DestLen, Source, Length);
}

/**
  Copy a string to a buffer of another character width (DestMax characters).
  Narrowing refuses characters above 0xFF instead of mangling them.

  @retval RETURN_SUCCESS            Converted and terminated.
  @retval RETURN_INVALID_PARAMETER  See InternalCheckSafeArguments, or a character does not fit.
  @retval RETURN_BUFFER_TOO_SMALL   The string and its terminator do not fit.
  @retval RETURN_ACCESS_DENIED      Source and Destination overlap.
**/
template <typename SourceT, typename DestT>
RETURN_STATUS InternalConvertS(CONST SourceT *Source, DestT *Destination, UINTN DestMax) {
  RETURN_STATUS Status;
  UINTN SourceLen;
  UINTN Index;

  Status = InternalCheckSafeArguments(Destination, DestMax, Source);
  if (RETURN_ERROR(Status)) {
    return Status;
  }
  SourceLen = InternalStrnLen(Source, DestMax);
  if (DestMax <= SourceLen) {
    return RETURN_BUFFER_TOO_SMALL;
  }
  if (InternalIsOverlap(Destination, DestMax * sizeof(DestT), Source, (SourceLen + 1) * sizeof(SourceT))) {
    return RETURN_ACCESS_DENIED;
  }
  for (Index = 0; Index < SourceLen; Index++) {
    if (InternalCharCode(Source[Index]) > 0xFF) {
      return RETURN_INVALID_PARAMETER;
    }
  }
  for (Index = 0; Index < SourceLen; Index++) {
    Destination[Index] = (DestT)InternalCharCode(Source[Index]);
  }
  Destination[SourceLen] = 0;
  return RETURN_SUCCESS;
}

/**
  Find the first occurrence of SearchString in String.

  @return The match, String itself for an empty SearchString, or NULL.
**/
template <typename CharT> CharT *InternalStrStr(CONST CharT *String, CONST CharT *SearchString) {
  UINTN Index;

  if (String == NULL || SearchString == NULL) {
    return NULL;
  }
  if (*SearchString == 0) {
    return (CharT *)String;
  }
  for (; *String != 0; String++) {
    for (Index = 0; SearchString[Index] != 0 && String[Index] == SearchString[Index]; Index++) {
    }
    if (SearchString[Index] == 0) {
      return (CharT *)String;
    }
  }
  return NULL;
}

/**
  Value of a digit in Radix (10 or 16), or Radix when the character is not one.
**/
inline UINT32 InternalDigitValue(UINT32 Code, UINT32 Radix) {
  UINT32 Value;

  if (Code >= '0' && Code <= '9') {
    Value = Code - '0';
  } else if (InternalUpperCode(Code) >= 'A' && InternalUpperCode(Code) <= 'F') {
    Value = InternalUpperCode(Code) - 'A' + 10;
  } else {
    return Radix;
  }
  return Value < Radix ? Value : Radix;
}

/**
  Parse an unsigned decimal or hexadecimal number. Leading spaces and tabs
  are skipped and, for hex, a "0x"/"0X" prefix; parsing stops at the first
  character that is not a digit.

  @param[in]   String      The text.
  @param[in]   Radix       10 or 16.
  @param[out]  EndPointer  Optional: the first character not consumed.
  @param[out]  Data        The value; MAX_UINT64 when it does not fit.

  @retval RETURN_SUCCESS            Parsed (possibly zero digits, giving 0).
  @retval RETURN_INVALID_PARAMETER  String or Data is null.
  @retval RETURN_UNSUPPORTED        The number does not fit in 64 bits.
**/
template <typename CharT>
RETURN_STATUS InternalStrToUint64(CONST CharT *String, UINT32 Radix, CharT **EndPointer, UINT64 *Data) {
  BOOLEAN SawZero;
  UINT32 Digit;

  if (String == NULL || Data == NULL) {
    return RETURN_INVALID_PARAMETER;
  }
  while (*String == ' ' || *String == '\t') {
    String++;
  }
  SawZero = FALSE;
  while (*String == '0') {
    SawZero = TRUE;
    String++;
  }
  if (Radix == 16 && SawZero && InternalUpperCode(InternalCharCode(*String)) == 'X') {
    String++;
  }

  *Data = 0;
  for (;; String++) {
    Digit = InternalDigitValue(InternalCharCode(*String), Radix);
    if (Digit == Radix) {
      break;
    }
    if (*Data > (MAX_UINT64 - Digit) / Radix) {
      *Data = MAX_UINT64;
      if (EndPointer != NULL) {
        *EndPointer = (CharT *)String;
      }
      return RETURN_UNSUPPORTED;
    }
    *Data = *Data * Radix + Digit;
  }
  if (EndPointer != NULL) {
    *EndPointer = (CharT *)String;
  }
  return RETURN_SUCCESS;
}

/**
  Parse like InternalStrToUint64 and return the value alone (0 for a null
  String, MAX_UINT64 on overflow).
**/
template <typename CharT> UINT64 InternalStrToUint64Value(CONST CharT *String, UINT32 Radix) {
  UINT64 Value;

  if (String == NULL) {
    return 0;
  }
  //
  // On overflow the value is already saturated, which is what callers get.
  //
  InternalStrToUint64(String, Radix, (CharT **)NULL, &Value);
  return Value;
}

#endif
