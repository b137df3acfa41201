/** @file
  The formatter. A conversion is '%' [flags/width/precision/size]* type:

    -  left-justify          +  sign on positive numbers   ' '  blank before positive numbers
    ,  thousands commas      0  zero fill to the width      l/L  64-bit argument
    N or *  width            .N or .*  precision

  Flags, width, precision and size may come in any order. Without 'l' the
  integer conversions take a 32-bit value; every argument occupies a UINTN
  slot. %x prints a-f and %X prints A-F with zero fill to the width; %p
  prints a pointer as 16 upper-case hex digits. A null string, GUID or time
  argument prints a "<null ...>" marker instead of faulting.
**/
#include <Base.h>
#include <Uefi/UefiBaseType.h>
#include <Library/PrintLib.h>
#include "PrintLibInternal.h"

//
// Formatter flags beside the public LEFT_JUSTIFY, COMMA_TYPE, PREFIX_ZERO and RADIX_HEX.
//
#define PRINT_FLAG_SIGN 0x0002u
#define PRINT_FLAG_BLANK 0x0004u
#define PRINT_FLAG_LONG 0x0010u

/// Hex digits in a printed pointer.
#define PRINT_POINTER_DIGITS (sizeof(VOID *) * 2)
/// Minimum hex digits of a status code that has no name.
#define PRINT_STATUS_DIGITS 8
/// Characters in "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
#define PRINT_GUID_LENGTH 36
/// Characters in "MM/DD/YYYY  HH:MM", with room for out-of-range fields.
#define PRINT_TIME_LENGTH 40

STATIC CONST CHAR8 mNullString[] = "<null string>";
STATIC CONST CHAR8 mNullGuid[] = "<null guid>";
STATIC CONST CHAR8 mNullTime[] = "<null time>";

VOID PrintSink::Put(UINT32 Code) {
  if (Full()) {
    return;
  }
  if (Unicode()) {
    ((CHAR16 *)mBuffer)[mCount] = (CHAR16)Code;
  } else {
    //
    // ASCII output cannot carry wider characters; show that one was there.
    //
    ((CHAR8 *)mBuffer)[mCount] = (CHAR8)(Code <= 0xFF ? Code : '?');
  }
  mCount++;
}

VOID PrintSink::PutRepeated(UINT32 Code, UINTN Count) {
  for (; Count > 0 && !Full(); Count--) {
    Put(Code);
  }
}

VOID PrintSink::Terminate() {
  if (mCapacity == 0) {
    return;
  }
  if (Unicode()) {
    ((CHAR16 *)mBuffer)[mCount] = 0;
  } else {
    ((CHAR8 *)mBuffer)[mCount] = 0;
  }
}

/**
  Character Index of an ASCII or UTF-16 string.
**/
STATIC UINT32 InternalCharAt(CONST VOID *Text, UINTN CharSize, UINTN Index) {
  return CharSize == sizeof(CHAR16) ? ((CONST CHAR16 *)Text)[Index] : (UINT8)((CONST CHAR8 *)Text)[Index];
}

VOID InternalPrintNumber(PrintSink &Sink, UINT64 Magnitude, CHAR8 Sign, CONST PRINT_NUMBER_FORMAT &Format) {
  CHAR8 Reversed[MAXIMUM_VALUE_CHARACTERS];
  CONST CHAR8 *DigitSet;
  UINT32 Radix;
  BOOLEAN Comma;
  UINTN Length;
  UINTN Digits;
  UINTN MinDigits;
  UINTN Zeros;
  UINTN Used;
  UINTN Padding;

  Radix = (Format.Flags & RADIX_HEX) != 0 ? 16 : 10;
  Comma = (BOOLEAN)((Format.Flags & COMMA_TYPE) != 0 && Radix == 10);
  DigitSet = Format.UpperCase ? "0123456789ABCDEF" : "0123456789abcdef";

  Length = 0;
  for (Digits = 0; Magnitude != 0; Digits++) {
    if (Comma && Digits != 0 && Digits % 3 == 0) {
      Reversed[Length++] = ',';
    }
    Reversed[Length++] = DigitSet[Magnitude % Radix];
    Magnitude /= Radix;
  }

  MinDigits = Format.Precision == PRINT_NO_PRECISION ? 1 : Format.Precision;
  Zeros = MinDigits > Digits ? MinDigits - Digits : 0;
  Used = (Sign != 0 ? 1 : 0) + Zeros + Length;
  //
  // Zero fill to the width only when nothing else decides the digit count.
  //
  if ((Format.Flags & PREFIX_ZERO) != 0 && (Format.Flags & LEFT_JUSTIFY) == 0 &&
      Format.Precision == PRINT_NO_PRECISION && !Comma && Format.Width > Used) {
    Zeros += Format.Width - Used;
    Used = Format.Width;
  }
  Padding = Format.Width > Used ? Format.Width - Used : 0;

  if ((Format.Flags & LEFT_JUSTIFY) == 0) {
    Sink.PutRepeated(' ', Padding);
  }
  if (Sign != 0) {
    Sink.Put((UINT8)Sign);
  }
  Sink.PutRepeated('0', Zeros);
  while (Length > 0) {
    Sink.Put((UINT8)Reversed[--Length]);
  }
  if ((Format.Flags & LEFT_JUSTIFY) != 0) {
    Sink.PutRepeated(' ', Padding);
  }
}

/**
  Write at most MaxChars characters of a string, padded with spaces to Width.
**/
STATIC VOID InternalPrintText(PrintSink &Sink, CONST VOID *Text, UINTN TextCharSize, UINTN MaxChars, UINTN Width,
                              BOOLEAN LeftJustify) {
  UINTN Length;
  UINTN Padding;
  UINTN Index;

  for (Length = 0; Length < MaxChars && InternalCharAt(Text, TextCharSize, Length) != 0; Length++) {
  }
  Padding = Width > Length ? Width - Length : 0;
  if (!LeftJustify) {
    Sink.PutRepeated(' ', Padding);
  }
  for (Index = 0; Index < Length && !Sink.Full(); Index++) {
    Sink.Put(InternalCharAt(Text, TextCharSize, Index));
  }
  if (LeftJustify) {
    Sink.PutRepeated(' ', Padding);
  }
}

/// Reads an ASCII or UTF-16 format string.
struct FORMAT_READER {
  CONST VOID *Text;
  UINTN CharSize;
  UINTN Index;

  UINT32 Peek() const { return InternalCharAt(Text, CharSize, Index); }
  UINT32 Next() {
    UINT32 Code = Peek();
    if (Code != 0) {
      Index++;
    }
    return Code;
  }
};

/// Flags, width and precision of one conversion.
struct CONVERSION {
  UINTN Flags;
  UINTN Width;
  UINTN Precision;
};

/**
  Read the flags, width, precision and size of a conversion, up to but not
  including its type character.
**/
STATIC CONVERSION InternalParseConversion(FORMAT_READER &Reader, VA_LIST &Marker) {
  CONVERSION Conversion;
  BOOLEAN InPrecision;
  UINT32 Code;
  UINTN Number;
  INT32 Argument;

  Conversion.Flags = 0;
  Conversion.Width = 0;
  Conversion.Precision = PRINT_NO_PRECISION;
  InPrecision = FALSE;
  for (;;) {
    Code = Reader.Peek();
    if (Code >= '1' && Code <= '9') {
      for (Number = 0; Reader.Peek() >= '0' && Reader.Peek() <= '9';) {
        Number = Number * 10 + (Reader.Next() - '0');
      }
      *(InPrecision ? &Conversion.Precision : &Conversion.Width) = Number;
      continue;
    }
    switch (Code) {
    case '-':
      Conversion.Flags |= LEFT_JUSTIFY;
      break;
    case '+':
      Conversion.Flags |= PRINT_FLAG_SIGN;
      break;
    case ' ':
      Conversion.Flags |= PRINT_FLAG_BLANK;
      break;
    case ',':
      Conversion.Flags |= COMMA_TYPE;
      break;
    case 'l':
    case 'L':
      Conversion.Flags |= PRINT_FLAG_LONG;
      break;
    case '0':
      if (!InPrecision) {
        Conversion.Flags |= PREFIX_ZERO;
      }
      break;
    case '.':
      InPrecision = TRUE;
      Conversion.Precision = 0;
      break;
    case '*':
      //
      // Callers pass an int or a UINTN here; only the low 32 bits of the slot are defined for both.
      //
      Argument = (INT32)VA_ARG(Marker, UINTN);
      if (InPrecision) {
        Conversion.Precision = Argument < 0 ? PRINT_NO_PRECISION : (UINTN)Argument;
      } else if (Argument < 0) {
        Conversion.Flags |= LEFT_JUSTIFY;
        Conversion.Width = (UINTN)(-(INT64)Argument);
      } else {
        Conversion.Width = (UINTN)Argument;
      }
      break;
    default:
      return Conversion;
    }
    Reader.Next();
  }
}

/**
  Write an integer conversion (%d %i %u %x %X %p).
**/
STATIC VOID InternalPrintInteger(PrintSink &Sink, UINT32 Type, CONST CONVERSION &Conversion, VA_LIST &Marker) {
  PRINT_NUMBER_FORMAT Format;
  BOOLEAN Long;
  INT64 Signed;
  UINT64 Magnitude;
  CHAR8 Sign;

  Format.Flags = Conversion.Flags & (LEFT_JUSTIFY | COMMA_TYPE | PREFIX_ZERO);
  Format.Width = Conversion.Width;
  Format.Precision = Conversion.Precision;
  Format.UpperCase = (BOOLEAN)(Type != 'x');
  Long = (BOOLEAN)((Conversion.Flags & PRINT_FLAG_LONG) != 0);
  Sign = 0;

  if (Type == 'd' || Type == 'i') {
    Signed = Long ? VA_ARG(Marker, INT64) : (INT64)(INT32)VA_ARG(Marker, UINTN);
    //
    // Negate in unsigned arithmetic so that the most negative value survives.
    //
    Magnitude = Signed < 0 ? 0 - (UINT64)Signed : (UINT64)Signed;
    if (Signed < 0) {
      Sign = '-';
    } else if ((Conversion.Flags & PRINT_FLAG_SIGN) != 0) {
      Sign = '+';
    } else if ((Conversion.Flags & PRINT_FLAG_BLANK) != 0) {
      Sign = ' ';
    }
  } else if (Type == 'p') {
    Magnitude = (UINTN)VA_ARG(Marker, VOID *);
    Format.Flags = (Conversion.Flags & LEFT_JUSTIFY) | RADIX_HEX;
    Format.Precision = PRINT_POINTER_DIGITS;
  } else {
    Magnitude = Long ? VA_ARG(Marker, UINT64) : (UINT32)VA_ARG(Marker, UINTN);
    if (Type != 'u') {
      Format.Flags = (Format.Flags & ~(UINTN)COMMA_TYPE) | RADIX_HEX;
    }
    if (Type == 'X') {
      Format.Flags |= PREFIX_ZERO;
    }
  }
  InternalPrintNumber(Sink, Magnitude, Sign, Format);
}

/**
  Write a GUID in registry format with lower-case digits.
**/
STATIC VOID InternalPrintGuid(PrintSink &Sink, CONST GUID *Guid, CONST CONVERSION &Conversion) {
  CHAR8 Text[PRINT_GUID_LENGTH + 1];
  PrintSink TextSink(Text, sizeof(CHAR8), sizeof(Text));
  PRINT_NUMBER_FORMAT Hex;
  UINTN Index;

  if (Guid == NULL) {
    InternalPrintText(Sink, mNullGuid, sizeof(CHAR8), Conversion.Precision, Conversion.Width,
                      (Conversion.Flags & LEFT_JUSTIFY) != 0);
    return;
  }
  Hex = {RADIX_HEX, 0, 8, FALSE};
  InternalPrintNumber(TextSink, Guid->Data1, 0, Hex);
  TextSink.Put('-');
  Hex.Precision = 4;
  InternalPrintNumber(TextSink, Guid->Data2, 0, Hex);
  TextSink.Put('-');
  InternalPrintNumber(TextSink, Guid->Data3, 0, Hex);
  Hex.Precision = 2;
  for (Index = 0; Index < ARRAY_SIZE(Guid->Data4); Index++) {
    if (Index == 0 || Index == 2) {
      TextSink.Put('-');
    }
    InternalPrintNumber(TextSink, Guid->Data4[Index], 0, Hex);
  }
  TextSink.Terminate();
  InternalPrintText(Sink, Text, sizeof(CHAR8), Conversion.Precision, Conversion.Width,
                    (Conversion.Flags & LEFT_JUSTIFY) != 0);
}

/**
  Write a status name, or its hex value when it has none.
**/
STATIC VOID InternalPrintStatus(PrintSink &Sink, RETURN_STATUS Status, CONST CONVERSION &Conversion) {
  CHAR8 Text[MAXIMUM_VALUE_CHARACTERS];
  PrintSink TextSink(Text, sizeof(CHAR8), sizeof(Text));
  CONST CHAR8 *Name;

  Name = InternalStatusName(Status);
  if (Name == NULL) {
    InternalPrintNumber(TextSink, Status, 0, {RADIX_HEX, 0, PRINT_STATUS_DIGITS, TRUE});
    TextSink.Terminate();
    Name = Text;
  }
  InternalPrintText(Sink, Name, sizeof(CHAR8), Conversion.Precision, Conversion.Width,
                    (Conversion.Flags & LEFT_JUSTIFY) != 0);
}

/**
  Write a time as "MM/DD/YYYY  HH:MM".
**/
STATIC VOID InternalPrintTime(PrintSink &Sink, CONST EFI_TIME *Time, CONST CONVERSION &Conversion) {
  CHAR8 Text[PRINT_TIME_LENGTH];
  PrintSink TextSink(Text, sizeof(CHAR8), sizeof(Text));

  if (Time == NULL) {
    InternalPrintText(Sink, mNullTime, sizeof(CHAR8), Conversion.Precision, Conversion.Width,
                      (Conversion.Flags & LEFT_JUSTIFY) != 0);
    return;
  }
  InternalPrintNumber(TextSink, Time->Month, 0, {0, 0, 2, FALSE});
  TextSink.Put('/');
  InternalPrintNumber(TextSink, Time->Day, 0, {0, 0, 2, FALSE});
  TextSink.Put('/');
  InternalPrintNumber(TextSink, Time->Year, 0, {0, 0, 4, FALSE});
  TextSink.PutRepeated(' ', 2);
  InternalPrintNumber(TextSink, Time->Hour, 0, {0, 0, 2, FALSE});
  TextSink.Put(':');
  InternalPrintNumber(TextSink, Time->Minute, 0, {0, 0, 2, FALSE});
  TextSink.Terminate();
  InternalPrintText(Sink, Text, sizeof(CHAR8), Conversion.Precision, Conversion.Width,
                    (Conversion.Flags & LEFT_JUSTIFY) != 0);
}

/**
  Write a string argument of the given width; null prints a marker.
**/
STATIC VOID InternalPrintString(PrintSink &Sink, CONST VOID *String, UINTN CharSize, CONST CONVERSION &Conversion) {
  if (String == NULL) {
    String = mNullString;
    CharSize = sizeof(CHAR8);
  }
  InternalPrintText(Sink, String, CharSize, Conversion.Precision, Conversion.Width,
                    (Conversion.Flags & LEFT_JUSTIFY) != 0);
}

/**
  Write one conversion of the given type.
**/
STATIC VOID InternalPrintConversion(PrintSink &Sink, UINT32 Type, CONST CONVERSION &Conversion, VA_LIST &Marker) {
  CHAR16 Character[2];

  switch (Type) {
  case 'a':
    InternalPrintString(Sink, VA_ARG(Marker, CONST CHAR8 *), sizeof(CHAR8), Conversion);
    break;
  case 'S':
    InternalPrintString(Sink, VA_ARG(Marker, CONST CHAR16 *), sizeof(CHAR16), Conversion);
    break;
  case 's':
    //
    // %s follows the output: UTF-16 for Unicode functions, ASCII for Ascii ones.
    //
    if (Sink.Unicode()) {
      InternalPrintString(Sink, VA_ARG(Marker, CONST CHAR16 *), sizeof(CHAR16), Conversion);
    } else {
      InternalPrintString(Sink, VA_ARG(Marker, CONST CHAR8 *), sizeof(CHAR8), Conversion);
    }
    break;
  case 'c':
    Character[0] = (CHAR16)VA_ARG(Marker, UINTN);
    Character[1] = 0;
    InternalPrintText(Sink, Character, sizeof(CHAR16), 1, Conversion.Width, (Conversion.Flags & LEFT_JUSTIFY) != 0);
    break;
  case 'd':
  case 'i':
  case 'u':
  case 'x':
  case 'X':
  case 'p':
    InternalPrintInteger(Sink, Type, Conversion, Marker);
    break;
  case 'g':
    InternalPrintGuid(Sink, VA_ARG(Marker, CONST GUID *), Conversion);
    break;
  case 'r':
    InternalPrintStatus(Sink, VA_ARG(Marker, RETURN_STATUS), Conversion);
    break;
  case 't':
    InternalPrintTime(Sink, VA_ARG(Marker, CONST EFI_TIME *), Conversion);
    break;
  default:
    //
    // "%%" and unknown types print the type character itself.
    //
    Sink.Put(Type);
    break;
  }
}

UINTN InternalPrintMarker(PrintSink &Sink, CONST VOID *Format, UINTN FormatCharSize, VA_LIST Marker) {
  FORMAT_READER Reader;
  CONVERSION Conversion;
  UINT32 Code;

  if (Format != NULL) {
    Reader = {Format, FormatCharSize, 0};
    while (!Sink.Full()) {
      Code = Reader.Next();
      if (Code == 0) {
        break;
      }
      if (Code != '%') {
        Sink.Put(Code);
        continue;
      }
      Conversion = InternalParseConversion(Reader, Marker);
      Code = Reader.Next();
      if (Code == 0) {
        break;
      }
      InternalPrintConversion(Sink, Code, Conversion, Marker);
    }
  }
  Sink.Terminate();
  return Sink.Count();
}
