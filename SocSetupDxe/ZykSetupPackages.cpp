/** @file
  The form package and the string packages, encoded at compile time from the
  option table. Each encoder runs twice: once to measure, once to fill.
**/
#include <Uefi.h>
#include <Uefi/UefiHii.h>

#include "ZykSetupOptionTable.h"
#include "ZykSetupPackages.h"

namespace {

/// Byte writer; without a buffer it only counts.
struct ZYK_SINK {
  UINT8 *Bytes;
  // Counts every byte the encoder emits, whether or not it is stored, so the measuring pass and
  // the filling pass end with the same Length.
  UINT32 Length;

  // Length advances even when Bytes is NULL; Build relies on this, because its buffer is exactly
  // the size the NULL pass counted, so both passes must emit the same sequence.
  constexpr void U8(UINT32 Value) {
    if (Bytes != NULL) {
      Bytes[Length] = (UINT8)Value;
    }
    Length++;
  }
  // Little-endian: U16(0x1234) emits 0x34 then 0x12.
  constexpr void U16(UINT32 Value) {
    U8(Value & 0xFF);
    U8((Value >> 8) & 0xFF);
  }
  constexpr void U32(UINT32 Value) {
    U16(Value & 0xFFFF);
    U16(Value >> 16);
  }
  // Emits the low Width bytes, least significant first; higher bytes are dropped, so Value(0x1FF,
  // 1) writes only 0xFF.
  constexpr void Value(UINT32 Value, UINT32 Width) {
    for (UINT32 Index = 0; Index < Width; Index++) {
      U8((Value >> (8 * Index)) & 0xFF);
    }
  }
  // Writes the GUID in its in-memory layout: Data1 to Data3 little-endian, then the eight Data4
  // bytes in order.
  constexpr void Guid(const EFI_GUID &Guid) {
    U32(Guid.Data1);
    U16(Guid.Data2);
    U16(Guid.Data3);
    for (UINT32 Index = 0; Index < 8; Index++) {
      U8(Guid.Data4[Index]);
    }
  }
  // Builds an IFR opcode header: the second byte holds the length in its low 7 bits and the scope
  // flag in bit 7, so Size must stay below 128.
  constexpr void Op(UINT8 OpCode, UINTN Size, BOOLEAN Scope) {
    U8(OpCode);
    U8((UINT32)Size | (Scope ? 0x80 : 0));
  }
};

constexpr EFI_GUID mFormSetGuid = ZYK_SETUP_FORMSET_GUID;
constexpr EFI_GUID mVariableGuid = ZYK_SETUP_VARIABLE_GUID;
constexpr EFI_GUID mPlatformSetupClass = EFI_HII_PLATFORM_SETUP_FORMSET_GUID;
constexpr EFI_GUID mTianoGuid = EFI_IFR_TIANO_GUID;

/// Class and subclass the setup front end files the page under.
constexpr UINT16 mFormSetClass = 0x55;
constexpr UINT16 mFormSetSubclass = 0;

/// String ids every form uses.
constexpr EFI_STRING_ID mTitleString = 2;
constexpr EFI_STRING_ID mHelpString = 3;
constexpr EFI_STRING_ID mEmptyString = 4;
constexpr EFI_STRING_ID mLanguageNameString = 1;

// Width 1 and 2 map to their own size codes; any other width is encoded as 4 bytes.
constexpr UINT32 WidthFlags(UINT32 Width) {
  return Width == 1 ? EFI_IFR_NUMERIC_SIZE_1 : Width == 2 ? EFI_IFR_NUMERIC_SIZE_2 : EFI_IFR_NUMERIC_SIZE_4;
}

// Width 4 is handled on its own because shifting 1u by 32 bits is undefined; Width 2 gives 0xFFFF.
constexpr UINT32 WidthMaximum(UINT32 Width) {
  return Width == 4 ? 0xFFFFFFFFu : (1u << (8 * Width)) - 1;
}

/// Question id of the stored question at a variable offset (0 when none).
constexpr EFI_QUESTION_ID QuestionAt(UINT16 Offset) {
  // The first row with that offset wins.
  for (const ZYK_SETUP_OPTION &Option : mZykSetupOptions) {
    if (Option.Offset == Offset) {
      return Option.QuestionId;
    }
  }
  // With no match, a condition compares question id 0.
  return 0;
}

constexpr void QuestionHeader(ZYK_SINK &Sink, EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Id,
                              EFI_VARSTORE_ID VarStore, UINT16 Offset, UINT8 Flags) {
  Sink.U16(Prompt);
  Sink.U16(Help);
  Sink.U16(Id);
  Sink.U16(VarStore);
  Sink.U16(Offset);
  Sink.U8(Flags);
}

constexpr void StoredQuestion(ZYK_SINK &Sink, const ZYK_SETUP_OPTION &Option) {
  // Questions numbered from 0x7000 upward are flagged for callback so the driver sees their
  // changes; lower ones only ask for a reset.
  UINT8 QuestionFlags =
      Option.QuestionId >= ZYK_FIRST_INTERACTIVE_QUESTION ? EFI_IFR_FLAG_CALLBACK : EFI_IFR_FLAG_RESET_REQUIRED;
  UINT32 Width = Option.Width;
  UINT32 Type = WidthFlags(Width); // value types and size flags share their codes

  if (Option.Condition != ZykConditionNone) {
    Sink.Op(Option.Condition == ZykConditionSuppress ? EFI_IFR_SUPPRESS_IF_OP : EFI_IFR_GRAY_OUT_IF_OP,
            sizeof(EFI_IFR_OP_HEADER), TRUE);
    // An expression of more than one opcode opens a scope on its first
    // opcode and closes it after its last: form browsers take an unscoped
    // first opcode for the whole expression.
    Sink.Op(EFI_IFR_EQ_ID_VAL_OP, sizeof(EFI_IFR_EQ_ID_VAL), TRUE);
    // EQ_ID_VAL tests the controlling question against ConditionValue, and NOT inverts the result,
    // so the question is hidden or grayed out while the controller does not hold that value.
    Sink.U16(QuestionAt(Option.ConditionOffset));
    Sink.U16(Option.ConditionValue);
    Sink.Op(EFI_IFR_NOT_OP, sizeof(EFI_IFR_OP_HEADER), FALSE);
    // Closes the expression scope opened by EQ_ID_VAL.
    Sink.Op(EFI_IFR_END_OP, sizeof(EFI_IFR_OP_HEADER), FALSE);
  }

  // The length covers the question header plus the minimum, maximum and step, each Width bytes
  // long; for Width 2 that adds 6.
  Sink.Op(Option.Kind == ZykOneOf ? EFI_IFR_ONE_OF_OP : EFI_IFR_NUMERIC_OP, sizeof(EFI_IFR_NUMERIC_HEAD) + 3 * Width,
          TRUE);
  QuestionHeader(Sink, Option.Prompt, Option.Help, Option.QuestionId, ZYK_SETUP_VARSTORE_ID, Option.Offset,
                 QuestionFlags);
  if (Option.Kind == ZykOneOf) {
    // A one-of carries a minimum of 0, a maximum of all ones for its width and a step of 0.
    Sink.U8(Type);
    Sink.Value(0, Width);
    Sink.Value(WidthMaximum(Width), Width);
    Sink.Value(0, Width);
    // Choices are read from mZykSetupChoices[FirstChoice] onward; each choice whose value equals
    // Default is flagged as default, so if none matches, no choice is.
    for (UINT32 Index = 0; Index < Option.ChoiceCount; Index++) {
      const ZYK_SETUP_CHOICE &Choice = mZykSetupChoices[Option.FirstChoice + Index];
      Sink.Op(EFI_IFR_ONE_OF_OPTION_OP, sizeof(EFI_IFR_ONE_OF_OPTION_HEAD) + Width, FALSE);
      Sink.U16(Choice.Label);
      Sink.U8(Choice.Value == Option.Default ? EFI_IFR_OPTION_DEFAULT : 0);
      Sink.U8(Type);
      Sink.Value(Choice.Value, Width);
    }
  } else {
    // The flags byte combines the size code with decimal or hexadecimal display.
    Sink.U8(Type | ((Option.Flags & ZYK_OPTION_HEX) != 0 ? EFI_IFR_DISPLAY_UINT_HEX : EFI_IFR_DISPLAY_UINT_DEC));
    Sink.Value(Option.Minimum, Width);
    Sink.Value(Option.Maximum, Width);
    Sink.Value(0, Width);
    // A numeric states its default through a DEFAULT opcode in the standard class, not through an
    // option flag.
    Sink.Op(EFI_IFR_DEFAULT_OP, sizeof(EFI_IFR_DEFAULT_HEAD) + Width, FALSE);
    Sink.U16(EFI_HII_DEFAULT_CLASS_STANDARD);
    Sink.U8(Type);
    Sink.Value(Option.Default, Width);
  }
  // Closes the one-of or numeric scope.
  Sink.Op(EFI_IFR_END_OP, sizeof(EFI_IFR_OP_HEADER), FALSE);

  // Closes the suppress or gray-out scope opened above.
  if (Option.Condition != ZykConditionNone) {
    Sink.Op(EFI_IFR_END_OP, sizeof(EFI_IFR_OP_HEADER), FALSE);
  }
}

constexpr void Subtitle(ZYK_SINK &Sink, EFI_STRING_ID Prompt) {
  Sink.Op(EFI_IFR_SUBTITLE_OP, sizeof(EFI_IFR_SUBTITLE), FALSE);
  Sink.U16(Prompt);
  Sink.U16(0);
  Sink.U8(0);
}

// A form is laid out as its title subtitle, a blank subtitle, its stored questions, its texts and
// then its references, each in table order.
constexpr void Form(ZYK_SINK &Sink, const ZYK_SETUP_FORM &Form) {
  Sink.Op(EFI_IFR_FORM_OP, sizeof(EFI_IFR_FORM), TRUE);
  Sink.U16(Form.FormId);
  Sink.U16(Form.Title);
  Subtitle(Sink, Form.Title);
  Subtitle(Sink, mEmptyString);
  for (const ZYK_SETUP_OPTION &Option : mZykSetupOptions) {
    if (Option.FormId == Form.FormId) {
      StoredQuestion(Sink, Option);
    }
  }
  for (const ZYK_SETUP_TEXT &Text : mZykSetupTexts) {
    if (Text.FormId == Form.FormId) {
      Sink.Op(EFI_IFR_TEXT_OP, sizeof(EFI_IFR_TEXT), FALSE);
      Sink.U16(Text.Prompt);
      Sink.U16(Text.Help);
      Sink.U16(Text.TextTwo);
    }
  }
  for (const ZYK_SETUP_REFERENCE &Reference : mZykSetupReferences) {
    if (Reference.FormId == Form.FormId) {
      Sink.Op(EFI_IFR_REF_OP, sizeof(EFI_IFR_REF), FALSE);
      // References store nothing, so they use varstore 0 and the invalid offset.
      QuestionHeader(Sink, Reference.Prompt, mEmptyString, Reference.QuestionId, 0, EFI_VAROFFSET_INVALID, 0);
      Sink.U16(Reference.Target);
    }
  }
  Sink.Op(EFI_IFR_END_OP, sizeof(EFI_IFR_OP_HEADER), FALSE);
}

constexpr void ClassExtension(ZYK_SINK &Sink, UINT8 ExtendOpCode, UINT16 Value) {
  Sink.Op(EFI_IFR_GUID_OP, sizeof(EFI_IFR_GUID_CLASS), FALSE);
  Sink.Guid(mTianoGuid);
  Sink.U8(ExtendOpCode);
  Sink.U16(Value);
}

// The default store's name string is 0.
constexpr void DefaultStore(ZYK_SINK &Sink, UINT16 DefaultId) {
  Sink.Op(EFI_IFR_DEFAULTSTORE_OP, sizeof(EFI_IFR_DEFAULTSTORE), FALSE);
  Sink.U16(0);
  Sink.U16(DefaultId);
}

/// The whole form package behind its length prefix; Total is the measured size.
constexpr void FormPackage(ZYK_SINK &Sink, UINT32 Total) {
  // The first UINT32 is the full length including itself; the package header after it carries
  // Total - 4 in its low 24 bits. Measure passes Total 0, which changes only these values and not
  // the count.
  Sink.U32(Total);
  Sink.U32((Total - 4) | ((UINT32)EFI_HII_PACKAGE_FORMS << 24));
  Sink.Op(EFI_IFR_FORM_SET_OP, sizeof(EFI_IFR_FORM_SET) + sizeof(EFI_GUID), TRUE);
  Sink.Guid(mFormSetGuid);
  Sink.U16(mTitleString);
  Sink.U16(mHelpString);
  // Flag 1 announces the one class GUID that follows, which is why the length adds
  // sizeof(EFI_GUID).
  Sink.U8(1);
  Sink.Guid(mPlatformSetupClass);
  ClassExtension(Sink, EFI_IFR_EXTEND_OP_CLASS, mFormSetClass);
  ClassExtension(Sink, EFI_IFR_EXTEND_OP_SUBCLASS, mFormSetSubclass);
  DefaultStore(Sink, EFI_HII_DEFAULT_CLASS_STANDARD);
  DefaultStore(Sink, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
  // sizeof(Name) and the loop both include the terminating NUL.
  const CHAR8 Name[] = ZYK_SETUP_VARSTORE_NAME;
  Sink.Op(EFI_IFR_VARSTORE_OP, sizeof(EFI_IFR_VARSTORE_HEAD) + sizeof(Name), FALSE);
  Sink.Guid(mVariableGuid);
  Sink.U16(ZYK_SETUP_VARSTORE_ID);
  Sink.U16(ZYK_SETUP_VARIABLE_SIZE);
  for (CHAR8 Character : Name) {
    Sink.U8((UINT8)Character);
  }
  for (const ZYK_SETUP_FORM &Each : mZykSetupForms) {
    Form(Sink, Each);
  }
  Sink.Op(EFI_IFR_END_OP, sizeof(EFI_IFR_OP_HEADER), FALSE);
}

/// A language's string package; Strings[1..Count] become ids 1..Count.
constexpr void StringPackage(ZYK_SINK &Sink, const CHAR8 *Language, const CHAR16 *const *Strings, UINT32 Count) {
  // Starts at 1 to count the NUL: "en-US" gives 6.
  UINT32 LanguageBytes = 1;
  for (const CHAR8 *Scan = Language; *Scan != 0; Scan++) {
    LanguageBytes++;
  }
  // The package header type ends in a one-byte Language field, so that byte is replaced by the
  // real language length.
  UINT32 HeaderSize = sizeof(EFI_HII_STRING_PACKAGE_HDR) - 1 + LanguageBytes;
  // The extra byte is the closing SIBT_END.
  UINT32 Size = HeaderSize + 1;
  for (UINT32 Index = 1; Index <= Count; Index++) {
    Size += 1 + 2;
    for (const CHAR16 *Scan = Strings[Index]; *Scan != 0; Scan++) {
      Size += 2;
    }
  }
  // The string blocks begin right after the header, so the header size and the string offset are
  // both HeaderSize.
  Sink.U32(Size | ((UINT32)EFI_HII_PACKAGE_STRINGS << 24));
  Sink.U32(HeaderSize);
  Sink.U32(HeaderSize);
  // Sixteen zero UINT16 entries fill the language window.
  for (UINT32 Index = 0; Index < 16; Index++) {
    Sink.U16(0);
  }
  // Points at string 1 of each package, so every language's first string must be its own name.
  Sink.U16(mLanguageNameString);
  for (UINT32 Index = 0; Index < LanguageBytes; Index++) {
    Sink.U8((UINT8)Language[Index]);
  }
  // Strings are written in order, so Strings[n] gets string id n.
  for (UINT32 Index = 1; Index <= Count; Index++) {
    Sink.U8(EFI_HII_SIBT_STRING_UCS2);
    for (const CHAR16 *Scan = Strings[Index]; *Scan != 0; Scan++) {
      Sink.U16(*Scan);
    }
    Sink.U16(0);
  }
  Sink.U8(EFI_HII_SIBT_END);
}

// Entry 0 is never read, because string ids start at 1.
constexpr const CHAR16 *mFrenchName[] = {NULL, u"Fran\u00e7ais"};
constexpr const CHAR16 *mChineseName[] = {NULL, u"\uFFF1\u4E2D\u6587\uFFF0"};
constexpr const CHAR16 *mJapaneseName[] = {NULL, u"\uFFF1\u65E5\u672C\u8A9E\uFFF0"};

constexpr void StringPackages(ZYK_SINK &Sink, UINT32 Total) {
  Sink.U32(Total);
  // The count subtracts 1 because entry 0 is unused.
  StringPackage(Sink, "en-US", mZykSetupStrings, ARRAY_SIZE(mZykSetupStrings) - 1);
  StringPackage(Sink, "fr-FR", mFrenchName, 1);
  StringPackage(Sink, "zh-TW", mChineseName, 1);
  StringPackage(Sink, "ja-JP", mJapaneseName, 1);
}

// The measuring pass uses no buffer; Total does not affect the count, so 0 is passed.
template <void (*Encode)(ZYK_SINK &, UINT32)> constexpr UINT32 Measure() {
  ZYK_SINK Sink{NULL, 0};
  Encode(Sink, 0);
  return Sink.Length;
}

template <UINT32 Size> struct ZYK_PACKAGE_BYTES { UINT8 Bytes[Size]; };

// In constant evaluation, a write past Size stops compilation, so the two passes disagreeing
// cannot go unnoticed.
template <UINT32 Size, void (*Encode)(ZYK_SINK &, UINT32)> constexpr ZYK_PACKAGE_BYTES<Size> Build() {
  ZYK_PACKAGE_BYTES<Size> Package{};
  ZYK_SINK Sink{Package.Bytes, 0};
  Encode(Sink, Size);
  return Package;
}

constexpr UINT32 mFormSize = Measure<FormPackage>();
constexpr UINT32 mStringsSize = Measure<StringPackages>();
static_assert(mFormSize < (1u << 24), "a package length has 24 bits");

// Aligned to 4 so each leading UINT32 length can be read in place.
alignas(4) constexpr ZYK_PACKAGE_BYTES<mFormSize> mFormPackage = Build<mFormSize, FormPackage>();
alignas(4) constexpr ZYK_PACKAGE_BYTES<mStringsSize> mStringPackages = Build<mStringsSize, StringPackages>();

} // namespace

// Both exports start with their UINT32 total length, followed by the packages.
CONST UINT8 *CONST KvoZykFormBin = mFormPackage.Bytes;
CONST UINT8 *CONST ZykSetupLibInstanceStrings = mStringPackages.Bytes;
