/** @file
  Command-line switches: the switch table, the token parser, the joined line
  and the merge into the settings.
**/
#include "CommandLine.h"
#include "IniSettings.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Z4KPrint.h>

namespace {

using SWITCH_HANDLER = BOOLEAN (*)(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN Parameter);

/// How a table name is compared with the token (after the switch character).
enum class MatchKind : UINT8 {
  Whole,     ///< the whole token
  Value,     ///< "name:" and a value after the colon
  Remainder, ///< the name and at least one more character, handed to the handler
};

// Parameter is handed unchanged to Handler as its third argument: a byte offset into
// WFLASH_OPTIONS for the flag handlers, a type number for ForceType, or a variant for Power,
// Completion and FlashPart.
struct SWITCH_ENTRY {
  CONST CHAR8 *Name; ///< lower case, without the switch character
  MatchKind Match;
  SWITCH_HANDLER Handler;
  UINTN Parameter;
};

// A group holds the entries whose name starts with Letter. ParseArgument tries them in table order
// and the first match wins, so a Value or Remainder entry must follow any Whole entry it would
// otherwise take.
struct SWITCH_GROUP {
  CHAR8 Letter;
  CONST SWITCH_ENTRY *Entries;
  UINTN Count;
  BOOLEAN IgnoreUnknown; ///< tokens that match no entry are accepted and do nothing
};

// The byte offset of a member. SetFlag, ClearFlag and EcRequested write a single byte there, so
// every member named with it must be one byte wide.
#define OPTION_FLAG(Member) OFFSET_OF(WFLASH_OPTIONS, Member)

constexpr UINT32 kMaxDec3 = 255;
// Tokens are cut from the joined line, which has this same size, so a token copy is never shorter
// than the token.
constexpr UINTN kTokenChars = WFLASH_JOINED_LINE_CHARS;

// Only ASCII letters are folded; every other character compares as it is.
CHAR16 FoldCase(CHAR16 Char) {
  return (Char >= u'A' && Char <= u'Z') ? (CHAR16)(Char - u'A' + u'a') : Char;
}

BOOLEAN IsSwitchCharacter(CHAR16 Char) {
  return Char == u'-' || Char == u'/';
}

BOOLEAN HexDigit(CHAR16 Char, UINT32 *Value) {
  if (Char >= u'0' && Char <= u'9') {
    *Value = (UINT32)(Char - u'0');
  } else if (Char >= u'a' && Char <= u'f') {
    *Value = (UINT32)(Char - u'a' + 10);
  } else if (Char >= u'A' && Char <= u'F') {
    *Value = (UINT32)(Char - u'A' + 10);
  } else {
    return FALSE;
  }
  return TRUE;
}

/// Hexadecimal digits up to the first other character; 0 when none; saturates at 0xFFFFFFFF.
UINT32 ParseHex(CONST CHAR16 *Text, CONST CHAR16 **End) {
  UINT32 Result = 0;
  UINT32 Digit;
  for (; HexDigit(*Text, &Digit); Text++) {
    Result = (Result > 0x0FFFFFFFu) ? 0xFFFFFFFFu : (Result << 4) | Digit;
  }
  if (End != NULL) {
    *End = Text;
  }
  return Result;
}

/// Decimal digits up to the first other character; 0 when none; saturates at 0xFFFFFFFF.
UINT32 ParseDecimal(CONST CHAR16 *Text) {
  UINT32 Result = 0;
  for (; *Text >= u'0' && *Text <= u'9'; Text++) {
    UINT32 Digit = (UINT32)(*Text - u'0');
    Result = (Result > (0xFFFFFFFFu - Digit) / 10) ? 0xFFFFFFFFu : Result * 10 + Digit;
  }
  return Result;
}

/// One to three decimal digits that end the text, at most 255.
BOOLEAN ParseDec3(CONST CHAR16 *Text, UINT32 *Value) {
  UINT32 Result = 0;
  UINTN Digits = 0;
  for (; Text[Digits] >= u'0' && Text[Digits] <= u'9'; Digits++) {
    if (Digits == 3) {
      return FALSE;
    }
    Result = Result * 10 + (UINT32)(Text[Digits] - u'0');
  }
  if (Digits == 0 || Text[Digits] != u'\0' || Result > kMaxDec3) {
    return FALSE;
  }
  *Value = Result;
  return TRUE;
}

/// Whether Text begins with the lower-case Name, letters compared without case.
BOOLEAN StartsWith(CONST CHAR16 *Text, CONST CHAR8 *Name, UINTN *Length) {
  UINTN Index = 0;
  for (; Name[Index] != '\0'; Index++) {
    if (FoldCase(Text[Index]) != (CHAR16)Name[Index]) {
      return FALSE;
    }
  }
  *Length = Index;
  return TRUE;
}

UINTN TextLength(CONST CHAR16 *Text) {
  UINTN Length = 0;
  while (Text[Length] != u'\0') {
    Length++;
  }
  return Length;
}

//
// Handlers.
//

BOOLEAN SetFlag(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN Member) {
  ((UINT8 *)Options)[Member] = 1;
  return TRUE;
}

// Used by -dc to clear Compare, which ResetOptions sets to 1, so this is the only way a run turns
// comparison off.
BOOLEAN ClearFlag(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN Member) {
  ((UINT8 *)Options)[Member] = 0;
  return TRUE;
}

// Type comes from the switch table, never from user text, so it needs no bounds check here.
BOOLEAN ForceType(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN Type) {
  Options->ForceType[Type] = 1;
  return TRUE;
}

enum : UINTN { PowerBattery, PowerNoAc, PowerAcAndBattery };

// -ac only clears AcCheck, which defaults to 1. -ab adds the battery check, and -acb sets both.
// PowerGiven makes ApplyOptionsToSettings copy both checks as a pair.
BOOLEAN Power(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN Variant) {
  Options->PowerGiven = 1;
  if (Variant == PowerBattery) {
    Options->BatteryCheck = 1;
  } else if (Variant == PowerNoAc) {
    Options->AcCheck = 0;
  } else {
    Options->AcCheck = 1;
    Options->BatteryCheck = 1;
  }
  return TRUE;
}

enum : UINTN { CompleteReboot, CompleteShutdown, CompleteNoAction };

// Each call writes all three outcomes, so exactly one holds and the last completion switch on the
// line wins.
BOOLEAN Completion(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN Action) {
  Options->CompleteGiven = 1;
  Options->Reboot = (Action == CompleteReboot);
  Options->Shutdown = (Action == CompleteShutdown);
  Options->NoAction = (Action == CompleteNoAction);
  return TRUE;
}

BOOLEAN Alp2(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN) {
  Options->Alp = 1;
  Options->Alp2 = 1;
  return TRUE;
}

// MatchEntry never returns NULL for an entry that matches. For "-beep" Value points at the token's
// terminator, ParseDecimal gives 0, and ApplyOptionsToSettings replaces a 0 frequency with the
// default. "-beep:70000" is clamped to 0xFFFF.
BOOLEAN Beep(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  Options->Beep = 1;
  if (Value != NULL) {
    UINT32 Frequency = ParseDecimal(Value);
    Options->BeepFrequency = (UINT16)((Frequency > 0xFFFF) ? 0xFFFF : Frequency);
  }
  return TRUE;
}

// Hex digits up to the first other character are taken, so "-cs:" with nothing after the colon
// selects chip 0.
BOOLEAN ChipSelect(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  Options->ChipSelectGiven = 1;
  Options->ChipSelect = ParseHex(Value, NULL);
  return TRUE;
}

BOOLEAN Debug(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN) {
  Options->Debug = 1;
  Z4KEnableDebug(TRUE);
  return TRUE;
}

// The 'l' group ignores unknown tokens, so any -l switch other than "lvl:" is accepted and does
// nothing.
BOOLEAN DebugLevel(WFLASH_OPTIONS *, CONST CHAR16 *Value, UINTN) {
  Z4KSetDebugLevel((INT32)ParseHex(Value, NULL));
  return TRUE;
}

// An empty value leaves ExitDelay at 0, which ApplyOptionsToSettings treats as "keep the
// configured delay".
BOOLEAN ExitDelay(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  if (Value[0] != u'\0') {
    Options->ExitDelay = ParseDecimal(Value);
  }
  return TRUE;
}

// Sets the general EC request as well as the specific flag named by the table offset.
BOOLEAN EcRequested(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN Member) {
  Options->EcRequest = 1;
  ((UINT8 *)Options)[Member] = 1;
  return TRUE;
}

/// -e:offset,size,address; the fixed update completes without an action.
BOOLEAN FixedUpdate(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  // Each field takes the hex digits at the cursor, then skips to just past the next comma.
  // "-e:1000,2000,FFF00000" gives 0x1000, 0x2000 and 0xFFF00000. "-e:10" gives 0x10, 0 and 0, and
  // stray characters after a number are skipped.
  UINT32 *Fields[] = {&Options->FixedOffset, &Options->FixedSize, &Options->FixedAddress};
  CONST CHAR16 *Cursor = Value;
  for (UINT32 *Field : Fields) {
    *Field = ParseHex(Cursor, &Cursor);
    while (*Cursor != u'\0' && *Cursor != u',') {
      Cursor++;
    }
    if (*Cursor == u',') {
      Cursor++;
    }
  }
  Options->FixedGiven = 1;
  // Forcing "no action" overrides an earlier -r or -s, but a completion switch later on the line
  // overrides this in turn.
  return Completion(Options, NULL, CompleteNoAction);
}

/// -edt<N><kind>:<value>, N 4-9 or A-C, kind f, s, w or dw.
BOOLEAN ExtraData(WFLASH_OPTIONS *Options, CONST CHAR16 *Rest, UINTN) {
  struct KIND {
    CONST CHAR8 *Prefix;
    UINT8 Kind;
  };
  static constexpr KIND kKinds[] = {{"f:", WFLASH_EXTRA_DATA_FILE},
                                    {"s:", WFLASH_EXTRA_DATA_STRING},
                                    {"w:", WFLASH_EXTRA_DATA_WORD},
                                    {"dw:", WFLASH_EXTRA_DATA_DWORD}};
  if (Options->ExtraDataCount >= WFLASH_EXTRA_DATA_COUNT) {
    return FALSE;
  }
  CHAR16 Number = FoldCase(Rest[0]);
  UINT8 Type;
  if (Number >= u'4' && Number <= u'9') {
    Type = (UINT8)(Number - u'0');
  } else if (Number >= u'a' && Number <= u'c') {
    Type = (UINT8)(Number - u'a' + 10);
  } else {
    return FALSE;
  }
  for (CONST KIND &Kind : kKinds) {
    UINTN PrefixLength;
    if (!StartsWith(Rest + 1, Kind.Prefix, &PrefixLength)) {
      continue;
    }
    CONST CHAR16 *Value = Rest + 1 + PrefixLength;
    if (TextLength(Value) >= WFLASH_EXTRA_DATA_VALUE_CHARS) {
      return FALSE;
    }
    WFLASH_EXTRA_DATA *Entry = &Options->ExtraData[Options->ExtraDataCount++];
    Entry->Type = Type;
    Entry->Kind = Kind.Kind;
    StrCpyS(Entry->Value, WFLASH_EXTRA_DATA_VALUE_CHARS, Value);
    return TRUE;
  }
  return FALSE;
}

/// -fcr: fills the chipset region list from its first unused entry.
BOOLEAN ChipsetRegion(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  UINT32 Region;
  if (!ParseDec3(Value, &Region)) {
    return FALSE;
  }
  for (UINT8 &Slot : Options->ChipsetRegion) {
    if (Slot == WFLASH_CHIPSET_REGION_UNUSED) {
      Slot = (UINT8)Region;
      return TRUE;
    }
  }
  return FALSE;
}

// The type is checked against the array size because, unlike ForceType, it comes from user text.
BOOLEAN ForceTypeValue(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  UINT32 Type = ParseHex(Value, NULL);
  if (Type >= WFLASH_FORCE_TYPE_COUNT) {
    return FALSE;
  }
  Options->ForceType[Type] = 1;
  return TRUE;
}

// Also sets SkipModelCheck in the options, so ApplyOptionsToSettings clears the platform and
// version checks as for -mc.
BOOLEAN FlatForceFlash(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN) {
  Options->FlatForceFlash = 1;
  Options->SkipModelCheck = 1;
  return TRUE;
}

BOOLEAN FlashPart(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN Part) {
  Options->FlashPartGiven = 1;
  Options->FlashPart = (UINT8)Part;
  return TRUE;
}

// The length check leaves room for the terminator. Each character is narrowed to its low byte, not
// converted.
BOOLEAN Password(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  UINTN Length = TextLength(Value);
  if (Length >= WFLASH_PASSWORD_CHARS) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    Options->Password[Index] = (CHAR8)Value[Index];
  }
  Options->Password[Length] = '\0';
  return TRUE;
}

BOOLEAN ProtectedBlock(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  Options->PbiGiven = 1;
  Options->Pbi = ParseHex(Value, NULL);
  return TRUE;
}

BOOLEAN FdmCompare(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN) {
  Options->FdmCompare = 1;
  Options->FdmQueryUser = 1;
  return TRUE;
}

/// -rt:count[,delay]; its own splitter (commas, CR, LF, tabs) so the outer split is not disturbed.
BOOLEAN SmiRetry(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  // Tokens are split on spaces only, so a value can still hold tabs or line breaks. Up to two hex
  // numbers are taken and leading separators are skipped: "-rt:3,64" gives 3 retries and a delay
  // of 0x64.
  auto IsSeparator = [](CHAR16 Char) { return Char == u',' || Char == u'\r' || Char == u'\n' || Char == u'\t'; };
  UINT32 Pieces[2] = {0, 0};
  UINTN Count = 0;
  CONST CHAR16 *Cursor = Value;
  while (Count < 2) {
    while (IsSeparator(*Cursor)) {
      Cursor++;
    }
    if (*Cursor == u'\0') {
      break;
    }
    Pieces[Count++] = ParseHex(Cursor, NULL);
    while (*Cursor != u'\0' && !IsSeparator(*Cursor)) {
      Cursor++;
    }
  }
  // A missing or zero count becomes one attempt. Counts above 255 are clamped because the field is
  // one byte, and a missing delay is 0.
  UINT32 Retry = (Pieces[0] == 0) ? 1 : Pieces[0];
  Options->SmiRetryGiven = 1;
  Options->SmiRetry = (UINT8)((Retry > 0xFF) ? 0xFF : Retry);
  Options->SmiRetryDelay = Pieces[1];
  return TRUE;
}

BOOLEAN SmbiosAll(WFLASH_OPTIONS *Options, CONST CHAR16 *, UINTN) {
  Options->SmbiosGiven = 1;
  SetMem(Options->SmbiosType, sizeof(Options->SmbiosType), 1);
  return TRUE;
}

/// -r<type>: one to three digits, at most 255.
BOOLEAN SmbiosType(WFLASH_OPTIONS *Options, CONST CHAR16 *Rest, UINTN) {
  UINT32 Type;
  if (!ParseDec3(Rest, &Type)) {
    return FALSE;
  }
  Options->SmbiosGiven = 1;
  Options->SmbiosType[Type] = 1;
  return TRUE;
}

// Bounds-checked for the same reason as ForceTypeValue, because the type comes from user text.
BOOLEAN SpecialType(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  UINT32 Type = ParseHex(Value, NULL);
  if (Type >= WFLASH_SPECIAL_TYPE_COUNT) {
    return FALSE;
  }
  Options->SpecialTypeGiven = 1;
  Options->SpecialType[Type] = 1;
  return TRUE;
}

BOOLEAN VerifyRetry(WFLASH_OPTIONS *Options, CONST CHAR16 *Value, UINTN) {
  Options->VerifyRetryGiven = 1;
  Options->VerifyRetry = ParseDecimal(Value);
  return TRUE;
}

//
// The switch table, one group per letter after the switch character.
//
constexpr SWITCH_ENTRY kHelp[] = {{"?", MatchKind::Whole, SetFlag, OPTION_FLAG(Help)},
                                  {"h", MatchKind::Whole, SetFlag, OPTION_FLAG(Help)}};
// All entries here are Whole, which demands the full token, so "alp" cannot take "-alp2" and order
// does not matter.
constexpr SWITCH_ENTRY kA[] = {
    {"ab", MatchKind::Whole, Power, PowerBattery},        {"ac", MatchKind::Whole, Power, PowerNoAc},
    {"acb", MatchKind::Whole, Power, PowerAcAndBattery},  {"all", MatchKind::Whole, SetFlag, OPTION_FLAG(ForceAll)},
    {"alp", MatchKind::Whole, SetFlag, OPTION_FLAG(Alp)}, {"alp2", MatchKind::Whole, Alp2, 0}};
// "beep" must stay before "beep:". The Whole entry refuses "-beep:...", which then falls to the
// Value entry.
constexpr SWITCH_ENTRY kB[] = {{"b", MatchKind::Whole, ForceType, WFLASH_TYPE_BB_PEI},
                               {"beep", MatchKind::Whole, Beep, 0},
                               {"beep:", MatchKind::Value, Beep, 0},
                               {"bios", MatchKind::Whole, SetFlag, OPTION_FLAG(RegionBios)}};
constexpr SWITCH_ENTRY kC[] = {{"c", MatchKind::Whole, SetFlag, OPTION_FLAG(ClearCmos)},
                               {"cm", MatchKind::Whole, SetFlag, OPTION_FLAG(ClearCmos)},
                               {"cs:", MatchKind::Value, ChipSelect, 0}};
// "-d" and "-debug" are the same switch.
constexpr SWITCH_ENTRY kD[] = {{"dc", MatchKind::Whole, ClearFlag, OPTION_FLAG(Compare)},
                               {"debug", MatchKind::Whole, Debug, 0},
                               {"d", MatchKind::Whole, Debug, 0},
                               {"delayexit:", MatchKind::Value, ExitDelay, 0},
                               {"desc", MatchKind::Whole, SetFlag, OPTION_FLAG(RegionDesc)},
                               {"df", MatchKind::Whole, SetFlag, OPTION_FLAG(DirectFlash)},
                               {"di", MatchKind::Whole, SetFlag, OPTION_FLAG(NoIdDisplay)}};
// "-e" alone sets EcBios, while "-e:" starts a fixed update. "edt" is a Remainder entry, so a bare
// "-edt" matches nothing and is rejected.
constexpr SWITCH_ENTRY kE[] = {{"e", MatchKind::Whole, SetFlag, OPTION_FLAG(EcBios)},
                               {"e:", MatchKind::Value, FixedUpdate, 0},
                               {"ecbp", MatchKind::Whole, SetFlag, OPTION_FLAG(EcBiosPercent)},
                               {"ecp", MatchKind::Whole, EcRequested, OPTION_FLAG(EcPercent)},
                               {"ecb", MatchKind::Whole, SetFlag, OPTION_FLAG(EcBios)},
                               {"ec", MatchKind::Whole, EcRequested, OPTION_FLAG(EcOnly)},
                               {"ep", MatchKind::Whole, SetFlag, OPTION_FLAG(PauseOnError)},
                               {"edt", MatchKind::Remainder, ExtraData, 0},
                               {"eob", MatchKind::Whole, SetFlag, OPTION_FLAG(EndOfBlock)},
                               {"esp", MatchKind::Whole, SetFlag, OPTION_FLAG(SecureViaEsp)}};
constexpr SWITCH_ENTRY kF[] = {{"fcr:", MatchKind::Value, ChipsetRegion, 0},
                               {"fd", MatchKind::Whole, ForceType, WFLASH_TYPE_DXE},
                               {"fe", MatchKind::Whole, ForceType, WFLASH_TYPE_EC},
                               {"ff", MatchKind::Whole, FlatForceFlash, 0},
                               {"fl", MatchKind::Whole, ForceType, WFLASH_TYPE_LOGO},
                               {"fm", MatchKind::Whole, ForceType, WFLASH_TYPE_CPU_MICROCODE},
                               {"fn", MatchKind::Whole, ForceType, WFLASH_TYPE_OEM_NVS},
                               {"fp", MatchKind::Whole, ForceType, WFLASH_TYPE_PASSWORD},
                               {"ft:", MatchKind::Value, ForceTypeValue, 0},
                               {"fv", MatchKind::Whole, ForceType, WFLASH_TYPE_VARIABLE}};
// "-g" and "-o" set the same SaveCurrent flag.
constexpr SWITCH_ENTRY kG[] = {{"g", MatchKind::Whole, SetFlag, OPTION_FLAG(SaveCurrent)},
                               {"gbe", MatchKind::Whole, SetFlag, OPTION_FLAG(RegionGbe)}};
constexpr SWITCH_ENTRY kK[] = {{"kvodual", MatchKind::Whole, SetFlag, OPTION_FLAG(DualImage)}};
// The only group besides 'y' that accepts tokens it cannot match.
constexpr SWITCH_ENTRY kL[] = {{"lvl:", MatchKind::Value, DebugLevel, 0}};
constexpr SWITCH_ENTRY kM[] = {{"mc", MatchKind::Whole, SetFlag, OPTION_FLAG(SkipModelCheck)},
                               {"me", MatchKind::Whole, SetFlag, OPTION_FLAG(RegionMe)},
                               {"mfg", MatchKind::Whole, SetFlag, OPTION_FLAG(Manufacturing)}};
constexpr SWITCH_ENTRY kN[] = {{"n", MatchKind::Whole, Completion, CompleteNoAction},
                               {"nv", MatchKind::Whole, SetFlag, OPTION_FLAG(UpdateNvStorage)}};
constexpr SWITCH_ENTRY kO[] = {{"o", MatchKind::Whole, SetFlag, OPTION_FLAG(SaveCurrent)},
                               {"oemcus", MatchKind::Whole, SetFlag, OPTION_FLAG(OemCustomization)}};
// "-p" forces the same DXE type as "-fd".
constexpr SWITCH_ENTRY kP[] = {{"p", MatchKind::Whole, ForceType, WFLASH_TYPE_DXE},
                               {"pass:", MatchKind::Value, Password, 0},
                               {"pbi:", MatchKind::Value, ProtectedBlock, 0},
                               {"pdr", MatchKind::Whole, SetFlag, OPTION_FLAG(RegionPlatformData)},
                               {"pn", MatchKind::Whole, FlashPart, WFLASH_FLASH_PART_NON_SPI},
                               {"ps", MatchKind::Whole, FlashPart, WFLASH_FLASH_PART_SPI},
                               {"pq", MatchKind::Whole, SetFlag, OPTION_FLAG(QueryProtectMap)},
                               {"priv", MatchKind::Whole, SetFlag, OPTION_FLAG(QueryPrivate)},
                               {"pi", MatchKind::Whole, SetFlag, OPTION_FLAG(QueryPlatformInfo)},
                               {"pr", MatchKind::Whole, SetFlag, OPTION_FLAG(QueryRegionMap)}};
constexpr SWITCH_ENTRY kQ[] = {{"q", MatchKind::Whole, SetFlag, OPTION_FLAG(Quiet)}};
// The Remainder "r" must stay last, because it would take every r switch that is longer than one
// letter. A bare "-r" and "-reboot" both reboot.
constexpr SWITCH_ENTRY kR[] = {{"r", MatchKind::Whole, Completion, CompleteReboot},
                               {"reboot", MatchKind::Whole, Completion, CompleteReboot},
                               {"ra", MatchKind::Whole, SmbiosAll, 0},
                               {"rmc", MatchKind::Whole, FdmCompare, 0},
                               {"rmp", MatchKind::Whole, SetFlag, OPTION_FLAG(QueryRomMap)},
                               {"rt:", MatchKind::Value, SmiRetry, 0},
                               {"rva", MatchKind::Whole, SetFlag, OPTION_FLAG(PreserveVariable)},
                               {"r", MatchKind::Remainder, SmbiosType, 0}};
// "sp:" cannot take "-spn" and the like, because those lack the colon.
constexpr SWITCH_ENTRY kS[] = {{"s", MatchKind::Whole, Completion, CompleteShutdown},
                               {"sb", MatchKind::Whole, SetFlag, OPTION_FLAG(ShowNewId)},
                               {"sc", MatchKind::Whole, SetFlag, OPTION_FLAG(ShowCurrentId)},
                               {"sdt", MatchKind::Whole, SetFlag, OPTION_FLAG(ShowBuildDate)},
                               {"skipsbp", MatchKind::Whole, SetFlag, OPTION_FLAG(SkipSecureBootCheck)},
                               {"spn", MatchKind::Whole, SetFlag, OPTION_FLAG(SpecialNvStorage)},
                               {"spo", MatchKind::Whole, SetFlag, OPTION_FLAG(SpecialOemData)},
                               {"spv", MatchKind::Whole, SetFlag, OPTION_FLAG(SpecialVariable)},
                               {"sp:", MatchKind::Value, SpecialType, 0},
                               {"src", MatchKind::Whole, SetFlag, OPTION_FLAG(SkipRegionCheck)},
                               {"ssb", MatchKind::Whole, SetFlag, OPTION_FLAG(SkipSecureBootNv)}};
constexpr SWITCH_ENTRY kU[] = {{"u", MatchKind::Whole, SetFlag, OPTION_FLAG(Confirm)},
                               {"ufc", MatchKind::Whole, SetFlag, OPTION_FLAG(UpdateFactoryCopy)},
                               {"unvs", MatchKind::Whole, SetFlag, OPTION_FLAG(UpdateNvStorage)}};
constexpr SWITCH_ENTRY kV[] = {{"v", MatchKind::Whole, SetFlag, OPTION_FLAG(Verify)},
                               {"vrt:", MatchKind::Value, VerifyRetry, 0}};
constexpr SWITCH_ENTRY kX[] = {{"x", MatchKind::Whole, SetFlag, OPTION_FLAG(SkipModelCheck)}};
// Because this group ignores unknown tokens, "-yes" is accepted without setting AutoYes.
constexpr SWITCH_ENTRY kY[] = {{"y", MatchKind::Whole, SetFlag, OPTION_FLAG(AutoYes)}};

#define SWITCH_GROUP_OF(Letter, Table, Ignore)                                                                         \
  { Letter, Table, sizeof(Table) / sizeof(Table[0]), Ignore }
// Both '?' and 'h' lead to the help table. A switch starting with i, j, t, w or z finds no group
// and is rejected.
constexpr SWITCH_GROUP kGroups[] = {
    SWITCH_GROUP_OF('?', kHelp, FALSE), SWITCH_GROUP_OF('h', kHelp, FALSE), SWITCH_GROUP_OF('a', kA, FALSE),
    SWITCH_GROUP_OF('b', kB, FALSE),    SWITCH_GROUP_OF('c', kC, FALSE),    SWITCH_GROUP_OF('d', kD, FALSE),
    SWITCH_GROUP_OF('e', kE, FALSE),    SWITCH_GROUP_OF('f', kF, FALSE),    SWITCH_GROUP_OF('g', kG, FALSE),
    SWITCH_GROUP_OF('k', kK, FALSE),    SWITCH_GROUP_OF('l', kL, TRUE),     SWITCH_GROUP_OF('m', kM, FALSE),
    SWITCH_GROUP_OF('n', kN, FALSE),    SWITCH_GROUP_OF('o', kO, FALSE),    SWITCH_GROUP_OF('p', kP, FALSE),
    SWITCH_GROUP_OF('q', kQ, FALSE),    SWITCH_GROUP_OF('r', kR, FALSE),    SWITCH_GROUP_OF('s', kS, FALSE),
    SWITCH_GROUP_OF('u', kU, FALSE),    SWITCH_GROUP_OF('v', kV, FALSE),    SWITCH_GROUP_OF('x', kX, FALSE),
    SWITCH_GROUP_OF('y', kY, TRUE)};

// The token's letter is folded to lower case; every group letter is lower case or '?'.
CONST SWITCH_GROUP *FindGroup(CHAR16 Letter) {
  for (CONST SWITCH_GROUP &Group : kGroups) {
    if ((CHAR16)Group.Letter == FoldCase(Letter)) {
      return &Group;
    }
  }
  return NULL;
}

/// The argument a matching entry's handler gets, or NULL when the entry does not match.
CONST CHAR16 *MatchEntry(CONST SWITCH_ENTRY &Entry, CONST CHAR16 *Body) {
  UINTN Length;
  if (!StartsWith(Body, Entry.Name, &Length)) {
    return NULL;
  }
  switch (Entry.Match) {
  case MatchKind::Whole:
    return (Body[Length] == u'\0') ? Body + Length : NULL;
  case MatchKind::Value:
    return Body + Length;
  case MatchKind::Remainder:
    return (Body[Length] != u'\0') ? Body + Length : NULL;
  }
  return NULL;
}

/// Customisation text: the whole token, upper-cased, cut to fit.
VOID RecordCustomText(WFLASH_OPTIONS *Options, CONST CHAR16 *Token) {
  UINTN Index = 0;
  for (; Index + 1 < WFLASH_CUSTOM_TEXT_CHARS && Token[Index] != u'\0'; Index++) {
    CHAR16 Char = Token[Index];
    Options->CustomText[Index] = (CHAR8)((Char >= u'a' && Char <= u'z') ? Char - u'a' + u'A' : Char);
  }
  Options->CustomText[Index] = '\0';
}

/// Appends to a line of Size units; what does not fit is cut.
struct LINE_BUILDER {
  CHAR16 *Buffer;
  UINTN Size;
  UINTN Length;

  VOID Append(CHAR16 Char) {
    if (Length + 1 < Size) {
      Buffer[Length++] = Char;
      Buffer[Length] = u'\0';
    }
  }
};

VOID CopyCut(CHAR16 *Destination, UINTN Size, CONST CHAR16 *Source, UINTN Length) {
  // Copies the smaller of Length and Size - 1 and then terminates, so a copy from a longer source
  // is cut but still terminated. Size must be at least 1.
  UINTN Count = (Length < Size - 1) ? Length : Size - 1;
  CopyMem(Destination, Source, Count * sizeof(CHAR16));
  Destination[Count] = u'\0';
}

} // namespace

// AcCheck and Compare start at 1, so their switches can only clear them. Chipset slots start as
// unused, which ChipsetRegion and ApplyOptionsToSettings rely on to tell given regions apart.
VOID EFIAPI ResetOptions(OUT WFLASH_OPTIONS *Options) {
  ZeroMem(Options, sizeof(*Options));
  Options->AcCheck = 1;
  Options->SmiRetry = WFLASH_DEFAULT_SMI_RETRY;
  Options->SmiRetryDelay = WFLASH_DEFAULT_SMI_RETRY_DELAY;
  Options->VerifyRetry = WFLASH_DEFAULT_VERIFY_RETRY;
  SetMem(Options->ChipsetRegion, sizeof(Options->ChipsetRegion), WFLASH_CHIPSET_REGION_UNUSED);
  Options->Compare = 1;
}

// The parsed result lands in the global options, which ParseCommandLine resets first. A non-switch
// token is accepted only as customisation text beginning with "cus", and only after -oemcus has
// been seen earlier on the line.
BOOLEAN EFIAPI ParseArgument(IN CONST CHAR16 *Token) {
  WFLASH_OPTIONS *Options = &gFlash.Options;
  if (Token == NULL || Token[0] == u'\0') {
    return FALSE;
  }
  if (!IsSwitchCharacter(Token[0])) {
    UINTN Length;
    if (Options->OemCustomization && StartsWith(Token, "cus", &Length)) {
      RecordCustomText(Options, Token);
      return TRUE;
    }
    return FALSE;
  }
  CONST CHAR16 *Body = Token + 1;
  // For a bare "-", Body[0] is the terminator, so no group is found and the token is rejected.
  CONST SWITCH_GROUP *Group = FindGroup(Body[0]);
  if (Group == NULL) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Group->Count; Index++) {
    CONST SWITCH_ENTRY &Entry = Group->Entries[Index];
    CONST CHAR16 *Argument = MatchEntry(Entry, Body);
    if (Argument != NULL) {
      // The first matching entry decides, and its handler's result is the result. A handler that
      // refuses its value does not fall through to later entries.
      return Entry.Handler(Options, Argument, Entry.Parameter);
    }
  }
  return Group->IgnoreUnknown;
}

// From a package, Argv[0] is the image and every later argument is a switch. Otherwise Argv[0] is
// the program, and Argv[1] is the image only when it does not start with a switch character. With
// "wflash bios.bin -v -r" the line becomes " -v -r" and is parsed as "-v", then "-r".
BOOLEAN EFIAPI ParseCommandLine(IN UINT32 Argc, IN CHAR16 **Argv, IN BOOLEAN FromPackage,
                                IN CONST CHAR8 *PackageOptions OPTIONAL, OUT CHAR16 *ImageName, OUT CHAR16 *JoinedLine,
                                OUT CHAR16 *Rejected) {
  WFLASH_OPTIONS *Options = &gFlash.Options;
  ResetOptions(Options);
  ImageName[0] = u'\0';
  JoinedLine[0] = u'\0';
  Rejected[0] = u'\0';
  if (Argv == NULL) {
    Argc = 0;
  }

  UINT32 First = 1;
  CONST CHAR16 *Image = NULL;
  if (FromPackage) {
    Image = (Argc >= 1) ? Argv[0] : NULL;
  } else if (Argc >= 2 && Argv[1] != NULL && Argv[1][0] != u'\0' && !IsSwitchCharacter(Argv[1][0])) {
    Image = Argv[1];
    First = 2;
  }
  if (Image != NULL && Image[0] != u'\0') {
    CopyCut(ImageName, WFLASH_IMAGE_NAME_CHARS, Image, TextLength(Image));
    // The options keep a pointer to the caller's ImageName buffer, so that buffer must outlive
    // every later use of the options.
    Options->ImageFile = ImageName;
  }

  // The joined line has a fixed size; what does not fit is cut.
  CHAR16 Line[WFLASH_JOINED_LINE_CHARS];
  LINE_BUILDER Builder = {Line, WFLASH_JOINED_LINE_CHARS, 0};
  Line[0] = u'\0';
  for (UINT32 Index = First; Index < Argc; Index++) {
    if (Argv[Index] == NULL) {
      continue;
    }
    // Each argument is preceded by a space, so the line begins with one and tokens split exactly
    // at argument boundaries, unless an argument itself holds a space.
    Builder.Append(u' ');
    for (CONST CHAR16 *Char = Argv[Index]; *Char != u'\0'; Char++) {
      Builder.Append(*Char);
    }
  }
  if (FromPackage && PackageOptions != NULL) {
    Builder.Append(u' ');
    for (CONST CHAR8 *Char = PackageOptions; *Char != '\0'; Char++) {
      Builder.Append((CHAR16)(UINT8)*Char);
    }
  }
  // The joined line is handed back before any token is parsed, so the caller has it even when a
  // token is rejected.
  CopyCut(JoinedLine, WFLASH_JOINED_LINE_CHARS, Line, Builder.Length);

  CHAR16 Token[kTokenChars];
  UINTN Position = 0;
  while (Position < Builder.Length) {
    while (Position < Builder.Length && Line[Position] == u' ') {
      Position++;
    }
    UINTN Start = Position;
    while (Position < Builder.Length && Line[Position] != u' ') {
      Position++;
    }
    // An empty token means only trailing spaces were left.
    if (Position == Start) {
      break;
    }
    CopyCut(Token, kTokenChars, Line + Start, Position - Start);
    if (!ParseArgument(Token)) {
      // Parsing stops at the first refused token, but switches from earlier tokens stay set in the
      // global options.
      CopyCut(Rejected, WFLASH_REJECTED_ARG_CHARS, Token, Position - Start);
      return FALSE;
    }
  }
  return TRUE;
}

VOID EFIAPI ApplyOptionsToSettings(IN OUT WFLASH_SETTINGS *Settings,
                                   IN CONST WFLASH_PLATFORM_SWITCH *PlatformSwitch OPTIONAL,
                                   IN CONST WFLASH_OPTIONS *Options) {
  // The platform defaults are used only when no configuration file was loaded, so a loaded file
  // takes priority over them.
  if (PlatformSwitch != NULL && !gFlash.IniLoaded) {
    Settings->PlatformCheck = PlatformSwitch->PlatformCheck != 0;
    Settings->VersionCheck = PlatformSwitch->VersionCheck != 0;
    Settings->IdDisplay = PlatformSwitch->IdDisplay != 0;
    Settings->VersionInfo = PlatformSwitch->VersionInfo != 0;
    Settings->PlatformFlag3 = PlatformSwitch->PlatformFlag3 != 0;
    Settings->Compare = PlatformSwitch->Compare != 0;
    Settings->Verify = PlatformSwitch->Verify != 0;
    Settings->AlpPermitted = PlatformSwitch->AlpPermitted != 0;
    ApplyEngineeringOverrides(Settings);
  }

  // Per-run switches: copied as they are, so a later run without them clears them.
  Settings->Confirm = Options->Confirm;
  Settings->QueryProtectMap = Options->QueryProtectMap;
  Settings->QueryPrivate = Options->QueryPrivate;
  Settings->QueryPlatformInfo = Options->QueryPlatformInfo;
  Settings->QueryRegionMap = Options->QueryRegionMap;
  Settings->QueryRomMap = Options->QueryRomMap;
  // A skip that the configuration or the engineering flag asked for stays.
  Settings->SkipModelCheck = Options->SkipModelCheck || Settings->FlatForceFlash || Settings->Engineering;
  // A model-check skip from this run also turns off both the platform and the version checks.
  if (Options->SkipModelCheck) {
    Settings->PlatformCheck = FALSE;
    Settings->VersionCheck = FALSE;
  }
  if (Options->PowerGiven) {
    Settings->AcCheck = Options->AcCheck;
    Settings->BatteryCheck = Options->BatteryCheck;
  }
  // Compare can only be turned off here, because its option defaults to 1 and only -dc clears it.
  if (!Options->Compare) {
    Settings->Compare = FALSE;
  }
  if (Options->NoIdDisplay) {
    Settings->IdDisplay = FALSE;
  }
  if (Options->SmiRetryGiven) {
    Settings->SmiRetry = Options->SmiRetry;
    Settings->SmiRetryDelay = Options->SmiRetryDelay;
  }
  if (Options->VerifyRetryGiven) {
    Settings->VerifyRetry = Options->VerifyRetry;
  }

  // Options add: a flag copies only when it is set.
  struct FLAG_PAIR {
    const UINT8 *Option;
    BOOLEAN *Setting;
  };
  // Some options feed differently named settings: Alp2 enables AlpPermitted, SmbiosGiven enables
  // SmbiosPreserve, and EndOfBlock enables EcBiosOnly. None of these settings is ever cleared
  // here.
  const FLAG_PAIR Flags[] = {
      {&Options->EcRequest, &Settings->EcRequest},
      {&Options->Verify, &Settings->Verify},
      {&Options->ForceAll, &Settings->ForceAll},
      {&Options->Alp, &Settings->Alp},
      {&Options->Alp2, &Settings->AlpPermitted},
      {&Options->RegionBios, &Settings->RegionBios},
      {&Options->RegionGbe, &Settings->RegionGbe},
      {&Options->RegionMe, &Settings->RegionMe},
      {&Options->RegionPlatformData, &Settings->RegionPlatformData},
      {&Options->RegionDesc, &Settings->RegionDesc},
      {&Options->SkipRegionCheck, &Settings->SkipRegionCheck},
      {&Options->EcBiosPercent, &Settings->EcBiosPercent},
      {&Options->EcBios, &Settings->EcBios},
      {&Options->EcPercent, &Settings->EcPercent},
      {&Options->EcOnly, &Settings->EcOnly},
      {&Options->ClearCmos, &Settings->ClearCmos},
      {&Options->UpdateFactoryCopy, &Settings->UpdateFactoryCopy},
      {&Options->UpdateNvStorage, &Settings->UpdateNvStorage},
      {&Options->SkipSecureBootCheck, &Settings->SkipSecureBootCheck},
      {&Options->SkipSecureBootNv, &Settings->SkipSecureBootNv},
      {&Options->ShowNewId, &Settings->ShowNewId},
      {&Options->ShowCurrentId, &Settings->ShowCurrentId},
      {&Options->Quiet, &Settings->Quiet},
      {&Options->SummarizeDisplay, &Settings->SummarizeDisplay},
      {&Options->SmbiosGiven, &Settings->SmbiosPreserve},
      {&Options->DirectFlash, &Settings->DirectFlash},
      {&Options->PreserveVariable, &Settings->PreserveVariable},
      {&Options->ShowBuildDate, &Settings->ShowBuildDate},
      {&Options->FlatForceFlash, &Settings->FlatForceFlash},
      {&Options->PauseOnError, &Settings->PauseOnError},
      {&Options->Manufacturing, &Settings->Manufacturing},
      {&Options->EndOfBlock, &Settings->EcBiosOnly},
      {&Options->SecureViaEsp, &Settings->SecureViaEsp},
      {&Options->Debug, &Settings->Debug},
      {&Options->DualImage, &Settings->DualImage},
      {&Options->Beep, &Settings->Beep},
      {&Options->FdmCompare, &Settings->FdmCompare},
      {&Options->FdmQueryUser, &Settings->FdmQueryUser},
      {&Options->AutoYes, &Settings->AutoYes},
  };
  for (const FLAG_PAIR &Pair : Flags) {
    if (*Pair.Option) {
      *Pair.Setting = TRUE;
    }
  }
  for (UINTN Type = 0; Type < WFLASH_FORCE_TYPE_COUNT; Type++) {
    if (Options->ForceType[Type]) {
      Settings->ForceType[Type] = TRUE;
    }
  }
  for (UINTN Type = 0; Type < WFLASH_SMBIOS_TYPE_COUNT; Type++) {
    if (Options->SmbiosType[Type]) {
      Settings->SmbiosType[Type] = TRUE;
    }
  }
  // Only slots given on this line replace the configured region at the same index; the others keep
  // their setting.
  for (UINTN Index = 0; Index < WFLASH_CHIPSET_REGION_COUNT; Index++) {
    if (Options->ChipsetRegion[Index] != WFLASH_CHIPSET_REGION_UNUSED) {
      Settings->ChipsetRegion[Index] = Options->ChipsetRegion[Index];
    }
  }
  // Repeats the earlier skip so -ff holds even if the list above changed nothing for it.
  if (Options->FlatForceFlash) {
    Settings->SkipModelCheck = TRUE;
  }
  if (Options->FixedGiven) {
    Settings->FixedGiven = TRUE;
    Settings->FixedOffset = Options->FixedOffset;
    Settings->FixedSize = Options->FixedSize;
    Settings->FixedAddress = Options->FixedAddress;
  }
  if (Options->PbiGiven) {
    Settings->PbiGiven = TRUE;
    Settings->Pbi = Options->Pbi;
  }
  if (Options->ChipSelectGiven) {
    Settings->SelectFlashRom = TRUE;
    Settings->SelectNumber = Options->ChipSelect;
  }
  if (Options->FlashPartGiven) {
    Settings->FlashPartGiven = TRUE;
    Settings->FlashPart = Options->FlashPart;
  }
  if (Options->CustomText[0] != '\0') {
    CopyMem(Settings->CustomText, Options->CustomText, sizeof(Settings->CustomText));
  }
  // Always written: a run without a frequency gets the default, not the previous value.
  Settings->BeepFrequency = (Options->BeepFrequency == 0) ? WFLASH_DEFAULT_BEEP_FREQUENCY : Options->BeepFrequency;
  if (Options->ExitDelay != 0) {
    Settings->ExitDelay = Options->ExitDelay;
  }
  if (Options->CompleteGiven) {
    // Each completion also sets its secure counterpart, and all six are rewritten together, so
    // exactly one pair is on.
    Settings->Reboot = Settings->SecureReboot = Options->Reboot;
    Settings->Shutdown = Settings->SecureShutdown = Options->Shutdown;
    Settings->NoAction = Settings->SecureNoAction = Options->NoAction;
  }
}
