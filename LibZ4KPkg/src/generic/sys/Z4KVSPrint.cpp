/** @file
  The runtime library's formatted-print engine: one routine that formats an
  8-bit or UTF-16 format into an 8-bit or UTF-16 buffer, or only counts.
**/
#include <Uefi.h>
#include <Z4KPrint.h>

namespace {

CONST CHAR8 mHexDigits[] = "0123456789ABCDEF";
CONST CHAR8 mNullString[] = "<null string>";
CONST CHAR8 mNullGuid[] = "<null guid>";
CONST CHAR8 mNullTime[] = "<null time>";
CONST CHAR8 mBadDouble[] = "<OrvaneDouble>";
CONST CHAR8 mGuidFormat[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
CONST CHAR8 mTimeFormat[] = "%02d/%02d/%04d  %02d:%02d";

//
// Fixed-point layout of OrvaneDouble.
//
constexpr UINT64 kDoubleSign = 0x8000000000000000ull;
constexpr UINT32 kDoubleFractionBits = 30;
constexpr UINT64 kDoubleFractionMask = (1ull << kDoubleFractionBits) - 1;
constexpr UINT64 kDoubleFractionLimit = 999999999ull;
constexpr UINTN kDoubleFractionDigits = 9;

/// Room for a 64-bit value in decimal with separators, or a fixed-point value.
constexpr UINTN kDigitBufferChars = 48;
/// Widest field a width taken from the arguments may ask for: the longest text the engine formats.
constexpr UINTN kWidestField = 4096;
constexpr UINTN kPointerDigits = 16;

/// Output position: writes stop one character before the end of the buffer.
struct OUTPUT {
  VOID *Buffer;
  UINTN Size;
  BOOLEAN Wide;
  BOOLEAN CountOnly;
  UINTN Index;
};

VOID PutChar(OUTPUT &Out, CHAR16 Char) {
  if (Out.CountOnly) {
    Out.Index++;
    return;
  }
  if (Out.Index + 1 >= Out.Size) {
    return;
  }
  if (Out.Wide) {
    ((CHAR16 *)Out.Buffer)[Out.Index] = Char;
  } else {
    ((CHAR8 *)Out.Buffer)[Out.Index] = (CHAR8)(Char & 0xFF);
  }
  Out.Index++;
}

VOID PutRepeated(OUTPUT &Out, CHAR16 Char, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    PutChar(Out, Char);
  }
}

/// Format characters, 8-bit or UTF-16.
struct FORMAT {
  CONST VOID *Text;
  BOOLEAN Wide;
  UINTN Index;

  CHAR16 Peek(UINTN Ahead = 0) const {
    if (Wide) {
      return ((CONST CHAR16 *)Text)[Index + Ahead];
    }
    return (UINT8)((CONST CHAR8 *)Text)[Index + Ahead];
  }
};

/// One item of text: 8-bit or UTF-16, with a length.
struct ITEM {
  CONST VOID *Text;
  BOOLEAN Wide;
  UINTN Length;
  CHAR16 At(UINTN Index) const {
    return Wide ? ((CONST CHAR16 *)Text)[Index] : (CHAR16)(UINT8)((CONST CHAR8 *)Text)[Index];
  }
};

/// A directive's flags, width and precision.
struct DIRECTIVE {
  UINTN Flags;
  UINTN Width;
  UINTN Precision;
};

UINTN ItemLength(CONST VOID *Text, BOOLEAN Wide, CONST DIRECTIVE &Directive) {
  UINTN Length = 0;
  BOOLEAN Limited = (Directive.Flags & Z4K_PRINT_PRECISION) != 0;
  while (!Limited || Length < Directive.Precision) {
    CHAR16 Char = Wide ? ((CONST CHAR16 *)Text)[Length] : (CHAR16)((CONST CHAR8 *)Text)[Length];
    if (Char == 0) {
      break;
    }
    Length++;
  }
  return Length;
}

/**
  Copy an item into the output with its field: fill on the left (blanks, or
  zeros for numbers) or on the right when left justified; the sign comes
  before zero fill and after blank fill.
**/
VOID EmitField(OUTPUT &Out, CONST DIRECTIVE &Directive, CHAR16 Sign, CONST ITEM &Item, BOOLEAN Number) {
  UINTN Length = Item.Length + (Sign != 0 ? 1 : 0);
  UINTN Fill = (Directive.Width > Length) ? Directive.Width - Length : 0;
  BOOLEAN Left = (Directive.Flags & Z4K_PRINT_LEFT_JUSTIFY) != 0;
  BOOLEAN Zero =
      Number && !Left && (Directive.Flags & Z4K_PRINT_ZERO_FILL) != 0 && (Directive.Flags & Z4K_PRINT_PRECISION) == 0;

  if (!Left && !Zero) {
    PutRepeated(Out, u' ', Fill);
  }
  if (Sign != 0) {
    PutChar(Out, Sign);
  }
  if (Zero) {
    PutRepeated(Out, u'0', Fill);
  }
  for (UINTN Index = 0; Index < Item.Length; Index++) {
    PutChar(Out, Item.At(Index));
  }
  if (Left) {
    PutRepeated(Out, u' ', Fill);
  }
}

/**
  Digits of Value in the radix, most significant first, with "," before every
  group of three decimal digits when asked.

  @return Number of characters in Digits.
**/
UINTN ValueToDigits(UINT64 Value, BOOLEAN Hex, BOOLEAN Comma, CHAR8 *Digits) {
  CHAR8 Reversed[kDigitBufferChars];
  UINTN Count = 0;
  UINTN Grouped = 0;
  UINT64 Radix = Hex ? 16 : 10;

  do {
    if (Comma && !Hex && Grouped == 3) {
      Reversed[Count++] = ',';
      Grouped = 0;
    }
    Reversed[Count++] = mHexDigits[Value % Radix];
    Value /= Radix;
    Grouped++;
  } while (Value != 0);

  for (UINTN Index = 0; Index < Count; Index++) {
    Digits[Index] = Reversed[Count - 1 - Index];
  }
  Digits[Count] = 0;
  return Count;
}

VOID EmitNumber(OUTPUT &Out, DIRECTIVE Directive, UINT64 Magnitude, BOOLEAN Negative, BOOLEAN Hex) {
  CHAR8 Digits[kDigitBufferChars];
  CHAR16 Sign = 0;
  BOOLEAN Comma = (Directive.Flags & Z4K_PRINT_COMMA) != 0 && !Hex;

  if (Comma) {
    Directive.Flags &= ~(UINTN)Z4K_PRINT_ZERO_FILL;
  }
  if (Negative) {
    Sign = u'-';
  } else if ((Directive.Flags & Z4K_PRINT_PREFIX_SIGN) != 0) {
    Sign = u'+';
  } else if ((Directive.Flags & Z4K_PRINT_PREFIX_BLANK) != 0) {
    Sign = u' ';
  }
  // Precision applies to text only; for numbers it only stops zero fill.
  ITEM Item = {Digits, FALSE, ValueToDigits(Magnitude, Hex, Comma, Digits)};
  EmitField(Out, Directive, Sign, Item, TRUE);
}

VOID EmitText(OUTPUT &Out, CONST DIRECTIVE &Directive, CONST VOID *Text, BOOLEAN Wide) {
  if (Text == NULL) {
    Text = mNullString;
    Wide = FALSE;
  }
  ITEM Item = {Text, Wide, ItemLength(Text, Wide, Directive)};
  EmitField(Out, Directive, 0, Item, FALSE);
}

/// Format a nested 8-bit format into a small buffer and emit it as text.
VOID EFIAPI EmitNested(OUTPUT &Out, CONST DIRECTIVE &Directive, CONST CHAR8 *Format, ...) {
  CHAR8 Text[64];
  VA_LIST Marker;
  VA_START(Marker, Format);
  Z4KVSPrint(Text, sizeof(Text), 0, Format, Marker);
  VA_END(Marker);
  DIRECTIVE Plain = Directive;
  Plain.Flags &= ~(UINTN)Z4K_PRINT_PRECISION;
  EmitText(Out, Plain, Text, FALSE);
}

VOID EmitGuid(OUTPUT &Out, CONST DIRECTIVE &Directive, CONST GUID *Guid) {
  if (Guid == NULL) {
    EmitText(Out, Directive, mNullGuid, FALSE);
    return;
  }
  EmitNested(Out, Directive, mGuidFormat, Guid->Data1, Guid->Data2, Guid->Data3, Guid->Data4[0], Guid->Data4[1],
             Guid->Data4[2], Guid->Data4[3], Guid->Data4[4], Guid->Data4[5], Guid->Data4[6], Guid->Data4[7]);
}

VOID EmitTime(OUTPUT &Out, CONST DIRECTIVE &Directive, CONST EFI_TIME *Time) {
  if (Time == NULL) {
    EmitText(Out, Directive, mNullTime, FALSE);
    return;
  }
  EmitNested(Out, Directive, mTimeFormat, Time->Month, Time->Day, Time->Year, Time->Hour, Time->Minute);
}

/**
  Fixed-point text: sign, integer part, point and nine fraction digits.

  @return FALSE when the value has no valid text (fraction out of range).
**/
BOOLEAN DoubleToText(OrvaneDouble Value, CHAR8 *Text) {
  UINT64 Fraction = Value & kDoubleFractionMask;
  UINT64 Integer = (Value & ~kDoubleSign) >> kDoubleFractionBits;
  UINTN Index = 0;

  if (Fraction > kDoubleFractionLimit) {
    return FALSE;
  }
  if ((Value & kDoubleSign) != 0) {
    Text[Index++] = '-';
  }
  Index += ValueToDigits(Integer, FALSE, FALSE, &Text[Index]);
  Text[Index++] = '.';
  for (UINTN Digit = kDoubleFractionDigits; Digit > 0; Digit--) {
    Text[Index + Digit - 1] = (CHAR8)('0' + Fraction % 10);
    Fraction /= 10;
  }
  Text[Index + kDoubleFractionDigits] = 0;
  return TRUE;
}

VOID EmitDouble(OUTPUT &Out, CONST DIRECTIVE &Directive, OrvaneDouble Value) {
  CHAR8 Text[kDigitBufferChars];
  DIRECTIVE Plain = Directive;
  Plain.Flags &= ~(UINTN)Z4K_PRINT_PRECISION;
  if (!DoubleToText(Value, Text)) {
    EmitText(Out, Plain, mBadDouble, FALSE);
    return;
  }
  EmitText(Out, Plain, Text, FALSE);
}

/// Line ends: LF becomes CR LF (a CR right after it is absorbed); CR LF stays; a lone CR stays.
VOID EmitLineEnd(OUTPUT &Out, FORMAT &Format, CHAR16 Char) {
  PutChar(Out, u'\r');
  if (Char == u'\n') {
    PutChar(Out, u'\n');
    if (Format.Peek() == u'\r') {
      Format.Index++;
    }
    return;
  }
  if (Format.Peek() == u'\n') {
    PutChar(Out, u'\n');
    Format.Index++;
  }
}

UINTN ReadNumber(FORMAT &Format) {
  UINTN Value = 0;
  while (Format.Peek() >= u'0' && Format.Peek() <= u'9') {
    Value = Value * 10 + (Format.Peek() - u'0');
    Format.Index++;
  }
  return Value;
}

/**
  Read the flags, width and precision of a directive up to its conversion.

  @return The conversion character (0 when the format ended).
**/
CHAR16 ReadDirective(FORMAT &Format, DIRECTIVE &Directive, VA_LIST &Marker) {
  BOOLEAN InPrecision = FALSE;
  for (;;) {
    CHAR16 Char = Format.Peek();
    if (Char == 0) {
      return 0;
    }
    if (Char >= u'1' && Char <= u'9') {
      UINTN Value = ReadNumber(Format);
      if (InPrecision) {
        Directive.Precision = Value;
      } else {
        Directive.Width = Value;
        Directive.Flags |= Z4K_PRINT_WIDTH;
      }
      continue;
    }
    Format.Index++;
    switch (Char) {
    case u' ':
      Directive.Flags |= Z4K_PRINT_PREFIX_BLANK;
      break;
    case u'+':
      Directive.Flags |= Z4K_PRINT_PREFIX_SIGN;
      break;
    case u',':
      Directive.Flags |= Z4K_PRINT_COMMA;
      break;
    case u'-':
      Directive.Flags |= Z4K_PRINT_LEFT_JUSTIFY;
      break;
    case u'.':
      InPrecision = TRUE;
      Directive.Flags |= Z4K_PRINT_PRECISION;
      Directive.Precision = 0;
      break;
    case u'0':
      if (InPrecision) {
        Format.Index--;
        Directive.Precision = ReadNumber(Format);
      } else {
        Directive.Flags |= Z4K_PRINT_ZERO_FILL;
      }
      break;
    case u'*':
      if (InPrecision) {
        Directive.Precision = VA_ARG(Marker, UINTN) & MAX_UINT32;
      } else {
        // A negative width asks for left justification, as in C; a field never outgrows the widest text.
        INT32 Given = (INT32)(VA_ARG(Marker, UINTN) & MAX_UINT32);
        if (Given < 0) {
          Directive.Flags |= Z4K_PRINT_LEFT_JUSTIFY;
        }
        UINT64 Magnitude = Given < 0 ? (UINT64)0 - (UINT64)(INT64)Given : (UINT64)Given;
        Directive.Width = (UINTN)(Magnitude < kWidestField ? Magnitude : kWidestField);
        Directive.Flags |= Z4K_PRINT_WIDTH;
      }
      break;
    case u'L':
    case u'l':
      Directive.Flags |= Z4K_PRINT_LONG;
      break;
    default:
      return Char;
    }
  }
}

VOID EmitConversion(OUTPUT &Out, FORMAT &Format, CHAR16 Conversion, DIRECTIVE &Directive, VA_LIST &Marker) {
  BOOLEAN Long = (Directive.Flags & Z4K_PRINT_LONG) != 0;
  switch (Conversion) {
  case u'd': {
    INT64 Value = Long ? VA_ARG(Marker, INT64) : (INT64)(INT32)VA_ARG(Marker, UINTN);
    UINT64 Magnitude = Value < 0 ? (UINT64)0 - (UINT64)Value : (UINT64)Value;
    EmitNumber(Out, Directive, Magnitude, Value < 0, FALSE);
    break;
  }
  case u'X':
    Directive.Flags |= Z4K_PRINT_ZERO_FILL;
    [[fallthrough]];
  case u'x': {
    UINT64 Value = Long ? VA_ARG(Marker, UINT64) : (UINT64)(UINT32)VA_ARG(Marker, UINTN);
    EmitNumber(Out, Directive, Value, FALSE, TRUE);
    break;
  }
  case u'p': {
    UINT64 Value = VA_ARG(Marker, UINT64);
    Directive.Flags |= Z4K_PRINT_ZERO_FILL;
    Directive.Flags &= ~(UINTN)(Z4K_PRINT_PREFIX_SIGN | Z4K_PRINT_PREFIX_BLANK);
    if ((Directive.Flags & Z4K_PRINT_WIDTH) == 0) {
      Directive.Width = kPointerDigits;
    }
    EmitNumber(Out, Directive, Value, FALSE, TRUE);
    break;
  }
  case u'a':
    EmitText(Out, Directive, VA_ARG(Marker, CONST CHAR8 *), FALSE);
    break;
  case u's':
  case u'S':
    EmitText(Out, Directive, VA_ARG(Marker, CONST CHAR16 *), TRUE);
    break;
  case u'c': {
    CHAR16 Char[2] = {(CHAR16)(VA_ARG(Marker, UINTN) & 0xFFFF), 0};
    ITEM Item = {Char, TRUE, 1};
    EmitField(Out, Directive, 0, Item, FALSE);
    break;
  }
  case u'g':
    EmitGuid(Out, Directive, VA_ARG(Marker, CONST GUID *));
    break;
  case u't':
    EmitTime(Out, Directive, VA_ARG(Marker, CONST EFI_TIME *));
    break;
  case u'f':
    EmitDouble(Out, Directive, VA_ARG(Marker, UINT64));
    break;
  case u'\r':
  case u'\n':
    EmitLineEnd(Out, Format, Conversion);
    break;
  default:
    PutChar(Out, Conversion);
    break;
  }
}

} // namespace

UINTN EFIAPI Z4KVSPrint(OUT VOID *Buffer, IN UINTN Size, IN UINTN Flags, IN CONST VOID *Format, IN VA_LIST Marker) {
  BOOLEAN CountOnly = (Flags & Z4K_PRINT_COUNT_ONLY) != 0;
  OUTPUT Out = {Buffer, Size, (Flags & Z4K_PRINT_OUTPUT_WIDE) != 0, CountOnly, 0};
  FORMAT Text = {Format, (Flags & Z4K_PRINT_FORMAT_WIDE) != 0, 0};
  VA_LIST Arguments;

  if (!CountOnly && (Size == 0 || Buffer == NULL)) {
    return 0;
  }
  if (Format == NULL) {
    Text.Text = "";
    Text.Wide = FALSE;
  }

  VA_COPY(Arguments, Marker);
  for (;;) {
    CHAR16 Char = Text.Peek();
    if (Char == 0) {
      break;
    }
    Text.Index++;
    if (Char == u'\n' || Char == u'\r') {
      EmitLineEnd(Out, Text, Char);
      continue;
    }
    if (Char != u'%') {
      PutChar(Out, Char);
      continue;
    }
    DIRECTIVE Directive = {Flags & (Z4K_PRINT_OUTPUT_WIDE | Z4K_PRINT_FORMAT_WIDE), 0, 0};
    CHAR16 Conversion = ReadDirective(Text, Directive, Arguments);
    if (Conversion == 0) {
      break;
    }
    EmitConversion(Out, Text, Conversion, Directive, Arguments);
  }
  VA_END(Arguments);

  if (!CountOnly) {
    if (Out.Wide) {
      ((CHAR16 *)Buffer)[Out.Index] = 0;
    } else {
      ((CHAR8 *)Buffer)[Out.Index] = 0;
    }
  }
  return Out.Index;
}

UINTN EFIAPI Z4KSPrint(OUT VOID *Buffer, IN UINTN Size, IN UINTN Flags, IN CONST VOID *Format, ...) {
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Count = Z4KVSPrint(Buffer, Size, Flags, Format, Marker);
  VA_END(Marker);
  return Count;
}
