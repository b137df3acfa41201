/** @file
  Multi-FD selection. Rules come from the configuration text (outside input):
  a rule with too few fields, or a type this engine does not know, does not
  match and never reads past its fields.
**/
#include "MultiFd.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/CpuIo.h>
#include <Protocol/PciRootBridgeIo.h>
#include <Z4KStdLib.h>
#include "wFlashConsole.h"

namespace {

// Fewest fields of each type: the type and its operands.
CONST UINTN kIoFields = 4;
CONST UINTN kPciFields = 7;
CONST UINTN kIdFields = 2;
CONST UINTN kOsFields = 2;
CONST UINTN kMemoryFields = 4;
CONST UINTN kMixedPciParts = 7;
CONST UINTN kMixedIoParts = 4;
// A mixed rule has, besides its conditions, the type, the count and a file name.
CONST UINTN kMixedFixedFields = 3;
CONST UINT64 kWordSize64 = 0x64;
// The configuration address has room for these: larger values would spill into the neighbouring field.
CONST UINT64 kPciMaxBus = 0xFF;
CONST UINT64 kPciMaxDevice = 0x1F;
CONST UINT64 kPciMaxFunction = 0x07;
// A 32-bit read of the 256-byte configuration space: aligned, and ending inside it.
CONST UINT64 kPciMaxRegister = 0xFC;
CONST UINT64 kPciReadWidth = 4;

// Skips leading spaces by moving the pointer and drops trailing spaces by writing terminators into
// the buffer, so the caller's text is changed in place; only the space character counts, and tabs
// stay.
CHAR16 *Trim(CHAR16 *Text) {
  while (*Text == u' ') {
    Text++;
  }
  UINTN Length = StrLen(Text);
  while (Length > 0 && Text[Length - 1] == u' ') {
    Text[--Length] = 0;
  }
  return Text;
}

/** Split at every Separator, in place; at most Max pieces (the last keeps the rest). **/
UINTN Split(CHAR16 *Text, CHAR16 Separator, CHAR16 **Pieces, UINTN Max, BOOLEAN TrimPieces) {
  // For example, "IO, 80, FF" with Separator ',' and Max 8 gives "IO", " 80", " FF" untrimmed and
  // a count of 3. An empty text still gives one empty piece.
  UINTN Count = 0;
  CHAR16 *Start = Text;
  for (CHAR16 *Cursor = Text; Count < Max; Cursor++) {
    // Once Count + 1 reaches Max, separators are no longer cut, so the last piece keeps the rest
    // of the text, separators included.
    if (*Cursor == Separator && Count + 1 < Max) {
      *Cursor = 0;
      Pieces[Count++] = TrimPieces ? Trim(Start) : Start;
      Start = Cursor + 1;
    } else if (*Cursor == 0) {
      Pieces[Count++] = TrimPieces ? Trim(Start) : Start;
      break;
    }
  }
  return Count;
}

/** A missing field means no file; a name that does not fit refuses the rule. **/
BOOLEAN CopyName(CHAR16 **Fields, UINTN Count, UINTN Index, CHAR16 *Name) {
  // Cleared first, so a field that is not there leaves an empty name and the rule is still
  // accepted.
  Name[0] = 0;
  if (Index >= Count) {
    return TRUE;
  }
  // The limit includes the terminator, so a name of exactly WFLASH_MULTI_FD_NAME_CHARS characters
  // is refused.
  if (StrLen(Fields[Index]) >= WFLASH_MULTI_FD_NAME_CHARS) {
    WriteLog(WFLASH_LOG_DETAIL, u"File name too long - %s\r\n", Fields[Index]);
    return FALSE;
  }
  StrCpyS(Name, WFLASH_MULTI_FD_NAME_CHARS, Fields[Index]);
  return TRUE;
}

/** Read width of an I/O test: half the characters of the mask, 1, 2 or 4 bytes; 0 otherwise. **/
UINTN IoWidth(CONST CHAR16 *Mask) {
  // "FF" gives 1, "FFFF" gives 2 and "FFFFFFFF" gives 4. "FFF" (3 / 2 = 1, but odd) and "FFFFFF"
  // (width 3) give 0.
  UINTN Width = StrLen(Mask) / 2;
  return (Width == 1 || Width == 2 || Width == 4) && StrLen(Mask) % 2 == 0 ? Width : 0;
}

/** The I/O test on port, mask, value at Fields[First..First+2]. **/
BOOLEAN MatchIoFields(CHAR16 **Fields, UINTN First) {
  // The port is cut to 16 bits. Any field with a non-hex character parses as 0.
  UINT16 Port = (UINT16)MultiFdHex(Fields[First]);
  UINT32 Mask = (UINT32)MultiFdHex(Fields[First + 1]);
  UINT32 Value = (UINT32)MultiFdHex(Fields[First + 2]);
  UINTN Width = IoWidth(Fields[First + 1]);
  UINT32 Data = 0;
  WriteLog(WFLASH_LOG_DETAIL, u"dwPort -     %x\r\n", Port);
  WriteLog(WFLASH_LOG_DETAIL, u"dwMask -     %lx\r\n", (UINT64)Mask);
  WriteLog(WFLASH_LOG_DETAIL, u"dwValue -    %lx\r\n", (UINT64)Value);
  WriteLog(WFLASH_LOG_DETAIL, u"dwWidth -    %d\r\n", Width);
  // A read that cannot be made has no value to compare: the rule does not match.
  if (Width == 0 || EFI_ERROR(CpuIoRead(Width, Port, &Data))) {
    WriteLog(WFLASH_LOG_DETAIL, u"IO read fail\r\n");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"dwData -     %lx\r\n", (UINT64)Data);
  // The value is not masked, so a value with bits outside the mask can never match. With mask FF,
  // value 12 and one byte read as 0x12, the rule matches.
  return (Mask & Data) == Value;
}

/** The PCI test on bus, device, function, offset, mask, value at Fields[First..First+5]. **/
BOOLEAN MatchPciFields(CHAR16 **Fields, UINTN First) {
  UINT64 RawBus = MultiFdHex(Fields[First]);
  UINT64 RawDevice = MultiFdHex(Fields[First + 1]);
  UINT64 RawFunction = MultiFdHex(Fields[First + 2]);
  UINT64 RawOffset = MultiFdHex(Fields[First + 3]);
  // Checked before any access: the bridge is never asked for a register outside configuration space.
  if (RawBus > kPciMaxBus || RawDevice > kPciMaxDevice || RawFunction > kPciMaxFunction ||
      RawOffset > kPciMaxRegister || RawOffset % kPciReadWidth != 0) {
    WriteLog(WFLASH_LOG_DETAIL, u"PCI register out of range\r\n");
    return FALSE;
  }
  // The range check above ensures these narrowing casts lose no bits.
  UINT8 Bus = (UINT8)RawBus;
  UINT8 Device = (UINT8)RawDevice;
  UINT8 Function = (UINT8)RawFunction;
  UINT16 Offset = (UINT16)RawOffset;
  UINT32 Mask = (UINT32)MultiFdHex(Fields[First + 4]);
  UINT32 Value = (UINT32)MultiFdHex(Fields[First + 5]);
  UINT32 Data = 0;
  WriteLog(WFLASH_LOG_DETAIL, u"dwBus -      %x\r\n", Bus);
  WriteLog(WFLASH_LOG_DETAIL, u"dwDevice -   %x\r\n", Device);
  WriteLog(WFLASH_LOG_DETAIL, u"dwFunction - %x\r\n", Function);
  WriteLog(WFLASH_LOG_DETAIL, u"dwOffset -   %x\r\n", Offset);
  WriteLog(WFLASH_LOG_DETAIL, u"dwAddress -  %lx\r\n", EFI_PCI_ADDRESS(Bus, Device, Function, Offset));
  WriteLog(WFLASH_LOG_DETAIL, u"dwMask -     %lx\r\n", (UINT64)Mask);
  WriteLog(WFLASH_LOG_DETAIL, u"dwValue -    %lx\r\n", (UINT64)Value);
  if (EFI_ERROR(PciIoRead(Bus, Device, Function, Offset, &Data))) {
    WriteLog(WFLASH_LOG_DETAIL, u"PCI read fail\r\n");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"dwData -     %lx\r\n", (UINT64)Data);
  return (Mask & Data) == Value;
}

/**
  The condition count n of a mixed rule: the type, n, n conditions and one file
  name at least. The count is outside input of 64 bits: compared against what
  is there, never added to.
**/
BOOLEAN MixedConditionCount(CHAR16 **Fields, UINTN Count, UINTN *Conditions) {
  // Checked before the subtraction below, so Count - kMixedFixedFields cannot wrap.
  if (Count < kMixedFixedFields) {
    return FALSE;
  }
  UINT64 Given = MultiFdHex(Fields[1]);
  // With Count 5 (type, n, two conditions, name), n may be 1 or 2. With n at 3, the conditions
  // would use up the file-name field, so the rule is refused.
  if (Given == 0 || Given > Count - kMixedFixedFields) {
    return FALSE;
  }
  *Conditions = (UINTN)Given;
  return TRUE;
}

} // namespace

// Needs bare hex digits: "0x10" hits 'x' and yields 0, as does an empty text. Past 16 digits, the
// earliest digits are shifted out.
UINT64 EFIAPI MultiFdHex(IN CONST CHAR16 *Text) {
  UINT64 Value = 0;
  for (CONST CHAR16 *Cursor = Text; *Cursor != 0; Cursor++) {
    CHAR16 C = *Cursor;
    UINT64 Digit = 0;
    if (C >= u'0' && C <= u'9') {
      Digit = (UINT64)(C - u'0');
    } else if (C >= u'a' && C <= u'f') {
      Digit = (UINT64)(C - u'a' + 10);
    } else if (C >= u'A' && C <= u'F') {
      Digit = (UINT64)(C - u'A' + 10);
    } else {
      return 0;
    }
    // "1aF" builds 0x1, then 0x1A, then 0x1AF.
    Value = (Value << 4) | Digit;
  }
  return Value;
}

EFI_STATUS EFIAPI PciIoRead(IN UINT8 Bus, IN UINT8 Device, IN UINT8 Function, IN UINT16 Offset, OUT UINT32 *Value) {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *RootBridge = NULL;
  // The protocol is located on every call, and the first instance found is used.
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiPciRootBridgeIoProtocolGuid, NULL, (VOID **)&RootBridge);
  if (EFI_ERROR(Status) || RootBridge == NULL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  // One 32-bit element at the packed configuration address.
  return RootBridge->Pci.Read(RootBridge, EfiPciWidthUint32, EFI_PCI_ADDRESS(Bus, Device, Function, Offset), 1, Value);
}

EFI_STATUS EFIAPI CpuIoRead(IN UINTN Width, IN UINT16 Port, OUT UINT32 *Value) {
  EFI_CPU_IO_PROTOCOL *CpuIo = NULL;
  // Zeroed so that a 1- or 2-byte read leaves the upper bytes of the result at 0.
  UINT8 Bytes[4] = {0, 0, 0, 0};
  if (Width != 1 && Width != 2 && Width != 4) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = gBS->LocateProtocol(&gEfiCpuIoProtocolGuid, NULL, (VOID **)&CpuIo);
  if (EFI_ERROR(Status) || CpuIo == NULL) {
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  // Width single bytes from consecutive ports starting at Port, then put together little-endian:
  // bytes 12 34 give 0x3412.
  Status = CpuIo->Io.Read(CpuIo, EfiCpuIoWidthUint8, Port, Width, Bytes);
  if (!EFI_ERROR(Status)) {
    *Value = (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
  }
  return Status;
}

BOOLEAN EFIAPI IsMatchIo(IN CHAR16 **Fields, IN UINTN Count) {
  // The operands follow the type, so they start at field 1. The count check comes first, so
  // MatchIoFields never indexes past the fields.
  return Count >= kIoFields && MatchIoFields(Fields, 1);
}

BOOLEAN EFIAPI IsMatchPci(IN CHAR16 **Fields, IN UINTN Count) {
  return Count >= kPciFields && MatchPciFields(Fields, 1);
}

BOOLEAN EFIAPI IsMatchMemory(IN CHAR16 **Fields, IN UINTN Count) {
  if (Count < kMemoryFields) {
    return FALSE;
  }
  // The address keeps all 64 bits. The mask and the value keep only the low 32.
  UINT64 Address = MultiFdHex(Fields[1]);
  UINT32 Mask = (UINT32)MultiFdHex(Fields[2]);
  UINT32 Value = (UINT32)MultiFdHex(Fields[3]);
  UINT32 Data = 0;
  // A failed read gives no value to compare, so the rule does not match.
  if (!Z4KReadPhyMem(Address, &Data, sizeof(Data))) {
    return FALSE;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"dwAddress -  %lx\r\n", Address);
  WriteLog(WFLASH_LOG_DETAIL, u"dwData -     %lx\r\n", (UINT64)Data);
  return (Mask & Data) == Value;
}

BOOLEAN EFIAPI IsMatchOS(IN CHAR16 **Fields, IN UINTN Count) {
  // No hardware is queried: the rule depends only on field 1 parsing to kWordSize64.
  return Count >= kOsFields && MultiFdHex(Fields[1]) == kWordSize64;
}

BOOLEAN EFIAPI IsMatchPciIo(IN CHAR16 **Fields, IN UINTN Count) {
  UINTN Conditions = 0;
  if (!MixedConditionCount(Fields, Count, &Conditions)) {
    return FALSE;
  }
  // The conditions are alternatives. The first one that matches ends the search with a match, and
  // if none matches the rule fails.
  for (UINTN Index = 0; Index < Conditions; Index++) {
    CHAR16 *Parts[MULTI_FD_MAX_PARTS];
    // Each condition is one field with its parts joined by '-', for example "IO-80-FF-12". Its
    // parts are not trimmed.
    UINTN PartCount = Split(Fields[2 + Index], u'-', Parts, MULTI_FD_MAX_PARTS, FALSE);
    for (UINTN Part = 0; Part < PartCount; Part++) {
      WriteLog(WFLASH_LOG_DETAIL, u"[Mix %02d] - %s\r\n", Part, Parts[Part]);
    }
    if (PartCount == 0) {
      return FALSE;
    }
    // A condition with an unknown prefix or too few parts is passed over, and the next one is
    // tried.
    if (StrCmp(Parts[0], u"PCI") == 0 && PartCount >= kMixedPciParts && MatchPciFields(Parts, 1)) {
      return TRUE;
    }
    if (StrCmp(Parts[0], u"IO") == 0 && PartCount >= kMixedIoParts && MatchIoFields(Parts, 1)) {
      return TRUE;
    }
  }
  return FALSE;
}

INTN EFIAPI MultiFdCmp(IN OUT CHAR16 *Rule, IN CONST CHAR16 *CurrentModel OPTIONAL, OUT CHAR16 *FdName,
                       OUT CHAR16 *MeName, OUT CHAR16 *IniName) {
  CHAR16 *Fields[MULTI_FD_MAX_FIELDS];
  WriteLog(WFLASH_LOG_DETAIL, u"FD## - %s\r\n", Rule);
  // Splitting writes terminators into Rule, so the caller's buffer no longer holds the whole rule
  // afterwards.
  UINTN Count = Split(Rule, u',', Fields, MULTI_FD_MAX_FIELDS, TRUE);
  for (UINTN Index = 0; Index < Count; Index++) {
    WriteLog(WFLASH_LOG_DETAIL, u"[%02d] - %s\r\n", Index, Fields[Index]);
  }
  if (Count == 0) {
    return -1;
  }
  BOOLEAN Match = FALSE;
  UINTN NameField = 0;
  CONST CHAR16 *Type = Fields[0];
  if (StrCmp(Type, u"IO") == 0) {
    Match = IsMatchIo(Fields, Count);
    NameField = 4;
  } else if (StrCmp(Type, u"PCI") == 0) {
    Match = IsMatchPci(Fields, Count);
    NameField = 7;
  } else if (StrCmp(Type, u"MPCIIO") == 0) {
    UINTN Conditions = 0;
    // The count is read again only to place the names. Because of the short-circuit, Conditions is
    // set only when the rule matched. The names follow the type, n and the n conditions, so with n
    // = 2 the FD name is field 4.
    Match = IsMatchPciIo(Fields, Count) && MixedConditionCount(Fields, Count, &Conditions);
    NameField = Conditions + 2;
  } else if (StrCmp(Type, u"ID") == 0) {
    Match = Count >= kIdFields && CurrentModel != NULL && StrCmp(Fields[1], CurrentModel) == 0;
    // Logged only when the rule has a model field to show.
    if (!Match && Count >= kIdFields) {
      WriteLog(WFLASH_LOG_DETAIL, u"[%s] - [%s] NOT MATCH\r\n", Fields[1], CurrentModel == NULL ? u"" : CurrentModel);
    }
    NameField = 2;
  } else if (StrCmp(Type, u"OS") == 0) {
    Match = IsMatchOS(Fields, Count);
    NameField = 2;
  } else if (StrCmp(Type, u"MEMORY") == 0) {
    Match = IsMatchMemory(Fields, Count);
    NameField = 4;
  } else {
    WriteLog(WFLASH_LOG_DETAIL, u"Unknown rule type - %s\r\n", Type);
  }
  if (!Match) {
    return -1;
  }
  // The FD, ME and INI names are consecutive fields, and missing trailing ones are left empty. If
  // any name is too long, all three are cleared, so a refused rule never leaves partial names.
  if (!CopyName(Fields, Count, NameField, FdName) || !CopyName(Fields, Count, NameField + 1, MeName) ||
      !CopyName(Fields, Count, NameField + 2, IniName)) {
    FdName[0] = MeName[0] = IniName[0] = 0;
    return -1;
  }
  return 0;
}

BOOLEAN EFIAPI ProcessMultiFd(IN OUT WFLASH_SETTINGS *Settings, IN CONST CHAR16 *CurrentModel OPTIONAL) {
  // Cleared first, so when the feature is off or no rule matches, the caller sees empty names.
  Settings->MultiFdFile[0] = 0;
  Settings->MultiFdMeFile[0] = 0;
  Settings->MultiFdIniFile[0] = 0;
  if (!Settings->MultiFd) {
    return FALSE;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"Current Platform - [%s]\r\n", CurrentModel == NULL ? u"" : CurrentModel);
  // Entries are tried in order and the first match wins. Empty entries are skipped.
  for (UINTN Index = 0; Index < WFLASH_CONFIG_FD_ENTRIES; Index++) {
    CONST CHAR8 *Text = gFlash.Config.FdEntry[Index];
    if (Text[0] == 0) {
      continue;
    }
    CHAR16 Rule[WFLASH_INI_STRING_SIZE];
    UINTN Length = 0;
    // Each byte is widened through UINT8, so bytes above 0x7F are not sign-extended. The rule is
    // cut to WFLASH_INI_STRING_SIZE - 1 characters.
    for (; Length + 1 < WFLASH_INI_STRING_SIZE && Text[Length] != 0; Length++) {
      Rule[Length] = (CHAR16)(UINT8)Text[Length];
    }
    Rule[Length] = 0;
    // The names are written straight into the settings. A failing rule leaves them empty, so a
    // later entry starts clean.
    if (MultiFdCmp(Rule, CurrentModel, Settings->MultiFdFile, Settings->MultiFdMeFile, Settings->MultiFdIniFile) >= 0) {
      WriteLog(WFLASH_LOG_DETAIL, u"FD Match at %d.\r\n", Index + 1);
      WriteLog(WFLASH_LOG_DETAIL, u"FD  - %s(%d)\r\n", Settings->MultiFdFile, StrLen(Settings->MultiFdFile));
      WriteLog(WFLASH_LOG_DETAIL, u"ME  - %s(%d)\r\n", Settings->MultiFdMeFile, StrLen(Settings->MultiFdMeFile));
      WriteLog(WFLASH_LOG_DETAIL, u"INI - %s(%d)\r\n", Settings->MultiFdIniFile, StrLen(Settings->MultiFdIniFile));
      return TRUE;
    }
  }
  return FALSE;
}
