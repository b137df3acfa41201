/** @file
  Platform and version checks of a new image.
**/
#include "PltCheck.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <QelsaFunctions.h>
#include "BVDT/BVDT.h"
#include "NormalFlash.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "wFlashConsole.h"

// This is one less than the buffer size, so a terminator always fits after the longest copied
// text.
#define PLT_CHECK_MAX_CHARS (PLT_CHECK_TEXT_CHARS - 1)
#define PLT_CHECK_NO_VERSION_TEXT "N/A"
#define PLT_CHECK_EMPTY_VERSION_SHOWN u"<N/A>"
#define PLT_CHECK_RESELLER_BYTES 2048
#define PLT_CHECK_DCS_BYTES 256
/// The Varn content comparison: areas of the whole ROM map with this attribute, read in pieces.
#define PLT_CHECK_COMPARED_AREA 0x1u
// The flash is read back and compared in pieces of 64 KiB, so one buffer of this size serves
// regions of any length.
#define PLT_CHECK_COMPARE_PIECE 0x10000u
// The ROM is taken to end at the top of the 32-bit address space; FlashHoldsImage derives the ROM
// base from this.
#define PLT_CHECK_ADDRESS_SPACE 0x100000000ull
/// 45h request and reply.

// Variables of the Varn systems.
STATIC EFI_GUID mDcsGuid = {0xA04A27F4, 0xDF00, 0x4D42, {0xB5, 0x52, 0x39, 0x51, 0x13, 0x02, 0x11, 0x3D}};
STATIC EFI_GUID mResellerGuid = {0xD710A718, 0xC02A, 0x4658, {0xA0, 0xCE, 0x69, 0x82, 0x0A, 0x7E, 0xBD, 0x24}};

/// Copy at most PLT_CHECK_MAX_CHARS characters, always terminated.
STATIC VOID CopyText(OUT CHAR8 *Destination, IN CONST CHAR8 *Source) {
  // Longer sources are cut at 255 characters without notice. Destination must hold
  // PLT_CHECK_TEXT_CHARS characters.
  UINTN Index = 0;
  for (; Source[Index] != '\0' && Index < PLT_CHECK_MAX_CHARS; Index++) {
    Destination[Index] = Source[Index];
  }
  Destination[Index] = '\0';
}

VOID EFIAPI FillPlatformCheckSettings(IN BOOLEAN SameVersionAllowed, IN BOOLEAN AtpInForce,
                                      OUT PLT_CHECK_SETTINGS *Settings) {
  CONST WFLASH_CONFIG *Config = &gFlash.Config;
  // Zeroing first leaves every flag not set below as FALSE and every text empty.
  ZeroMem(Settings, sizeof(*Settings));
  Settings->PlatformCheck = gFlash.Settings.PlatformCheck;
  // List mode is used only when PlatformCheckFlag equals 2; any other value means a direct model
  // comparison.
  Settings->ListMode = Config->PlatformCheckFlag == 2;
  Settings->PlatformVersionList = Config->PlatformVersionFlag == 1;
  for (UINTN Index = 0; Index < PLT_CHECK_NAMES; Index++) {
    CopyText(Settings->PlatformName[Index], Config->PlatformName[Index]);
    CopyText(Settings->PlatformVersion[Index], Config->Version[Index]);
  }
  Settings->VersionCheck = gFlash.Settings.VersionCheck;
  Settings->SameVersionAllowed = SameVersionAllowed;
  Settings->CheckByBios = gFlash.Settings.CheckByBios;
  // An empty configured message or version format is replaced by the built-in default.
  CopyText(Settings->RefusalMessage,
           Config->CheckByBiosErrorMessage[0] != '\0' ? Config->CheckByBiosErrorMessage : PLT_CHECK_DEFAULT_REFUSAL);
  Settings->VersionFormatEnabled = gFlash.Settings.BiosVfEnable;
  CopyText(Settings->VersionFormat,
           Config->VersionFormat[0] != '\0' ? Config->VersionFormat : PLT_CHECK_DEFAULT_VERSION_FORMAT);
  Settings->SkipModelCheck = gFlash.Settings.SkipModelCheck;
  Settings->AtpInForce = AtpInForce;
  Settings->CustomerId = gFlash.Settings.CustomerId;
}

EFI_STATUS EFIAPI PlatformCmp(IN CONST PLT_CHECK_SETTINGS *Settings, IN CONST CHAR8 *NewModel,
                              IN CONST CHAR8 *CurrentModel, OUT INTN *Index) {
  *Index = -1;
  // In list mode the new image's model is not used. The current model must equal one of the
  // non-empty configured names. Index is left at the matching name, or at the last non-empty name
  // tried on failure, or at -1 when all names are empty.
  if (Settings->ListMode) {
    for (UINTN Name = 0; Name < PLT_CHECK_NAMES; Name++) {
      if (Settings->PlatformName[Name][0] == '\0') {
        continue;
      }
      *Index = (INTN)Name;
      if (AsciiStrCmp(CurrentModel, Settings->PlatformName[Name]) == 0) {
        return EFI_SUCCESS;
      }
    }
    return PLT_CHECK_NOT_IN_LIST;
  }
  // Otherwise the two models must match exactly, case-sensitively.
  EFI_STATUS Status = AsciiStrCmp(CurrentModel, NewModel) == 0 ? EFI_SUCCESS : PLT_CHECK_MODEL_MISMATCH;
  WriteLog(WFLASH_LOG_TRACE, u"PlatformCmp (%d)\n", (INT32)Status);
  return Status;
}

/// First difference of two texts; a text that ends first is smaller.
STATIC INTN CompareTexts(IN CONST CHAR8 *New, IN CONST CHAR8 *Current) {
  UINTN Index = 0;
  // The loop stops at the end of New, so a shorter New compares its terminator against Current's
  // next character. For example, "1.2" against "1.20" gives '\0' - '0' = -48.
  while (New[Index] != '\0' && New[Index] == Current[Index]) {
    Index++;
  }
  return (INTN)(UINT8)New[Index] - (INTN)(UINT8)Current[Index];
}

STATIC EFI_STATUS OrderResult(IN INTN Difference) {
  // A negative difference means older. A difference of 0 is returned as 0, which is EFI_SUCCESS
  // and means the same version. A positive difference is returned as the status itself; it has no
  // high bit set, so EFI_ERROR treats it as success.
  return Difference < 0 ? PLT_CHECK_OLDER : (EFI_STATUS)Difference;
}

/// Longest dot-separated field of a text.
STATIC UINTN LongestField(IN CONST CHAR8 *Text) {
  // Example: "1.10.3" gives 2. Runs between two adjacent dots count as 0.
  UINTN Longest = 0;
  UINTN Run = 0;
  for (UINTN Index = 0;; Index++) {
    if (Text[Index] == '.' || Text[Index] == '\0') {
      Longest = Run > Longest ? Run : Longest;
      Run = 0;
      if (Text[Index] == '\0') {
        return Longest;
      }
    } else {
      Run++;
    }
  }
}

/// The fields of Text right-aligned in Width columns, concatenated; cut at the buffer end.
STATIC VOID AlignFields(IN CONST CHAR8 *Text, IN UINTN Width, OUT CHAR8 *Out) {
  // Each non-empty field is padded with leading spaces to Width, and the dots are dropped. Empty
  // fields, as in "1..2", vanish entirely.
  UINTN Used = 0;
  UINTN Start = 0;
  for (UINTN Index = 0;; Index++) {
    if (Text[Index] != '.' && Text[Index] != '\0') {
      continue;
    }
    UINTN Length = Index - Start;
    if (Length > 0) {
      for (UINTN Pad = Length; Pad < Width && Used < PLT_CHECK_MAX_CHARS; Pad++) {
        Out[Used++] = ' ';
      }
      for (UINTN At = Start; At < Index && Used < PLT_CHECK_MAX_CHARS; At++) {
        Out[Used++] = Text[At];
      }
    }
    if (Text[Index] == '\0') {
      break;
    }
    Start = Index + 1;
  }
  Out[Used] = '\0';
}

EFI_STATUS EFIAPI BiosVerCmp(IN CONST CHAR8 *New, IN CONST CHAR8 *Current) {
  CHAR8 NewAligned[PLT_CHECK_TEXT_CHARS];
  CHAR8 CurrentAligned[PLT_CHECK_TEXT_CHARS];
  // Both versions are aligned to the same width, so fields compare numerically without parsing.
  // For example, "1.9" against "1.10" uses width 2: " 1 9" against " 110". At index 2, ' ' is
  // below '1', so the result is older.
  UINTN Width = LongestField(New);
  UINTN CurrentWidth = LongestField(Current);
  Width = CurrentWidth > Width ? CurrentWidth : Width;
  AlignFields(New, Width, NewAligned);
  AlignFields(Current, Width, CurrentAligned);
  return OrderResult(CompareTexts(NewAligned, CurrentAligned));
}

EFI_STATUS EFIAPI BiosVerFmtCmp(IN CONST CHAR8 *Format, IN CONST CHAR8 *New, IN CONST CHAR8 *Current) {
  CHAR8 NewMasked[PLT_CHECK_TEXT_CHARS];
  CHAR8 CurrentMasked[PLT_CHECK_TEXT_CHARS];
  // Only the letters N (compared exactly), T (case-insensitive), X, D and '.' (all ignored) are
  // valid. The format must be at least as long as both versions and at most 255 characters.
  UINTN FormatLength = AsciiStrnLenS(Format, PLT_CHECK_TEXT_CHARS);
  UINTN NewLength = AsciiStrnLenS(New, PLT_CHECK_TEXT_CHARS);
  UINTN CurrentLength = AsciiStrnLenS(Current, PLT_CHECK_TEXT_CHARS);
  if (FormatLength < NewLength || FormatLength < CurrentLength || FormatLength > PLT_CHECK_MAX_CHARS) {
    return PLT_CHECK_FORMAT_MISMATCH;
  }
  // Leading "D" fields absorb the characters a version has beyond the rest of the format.
  while (*Format == 'D') {
    Format++;
    FormatLength--;
  }
  // A version longer than the remaining format loses its leading characters. For example, format
  // "DNN" with New "45" and Current "145" strips to format "NN", and Current becomes "45", so the
  // two are equal.
  if (NewLength > FormatLength) {
    New += NewLength - FormatLength;
    NewLength = FormatLength;
  }
  if (CurrentLength > FormatLength) {
    Current += CurrentLength - FormatLength;
    CurrentLength = FormatLength;
  }
  for (UINTN Index = 0; Index < FormatLength; Index++) {
    BOOLEAN Ended = Index >= NewLength || Index >= CurrentLength;
    // After the leading D's, a version may end early only where the format still has 'D'. Those
    // positions are masked to '.', so the missing characters never matter.
    if (Ended && Format[Index] != 'D') {
      return PLT_CHECK_FORMAT_MISMATCH;
    }
    CHAR8 NewChar = Index < NewLength ? New[Index] : '\0';
    CHAR8 CurrentChar = Index < CurrentLength ? Current[Index] : '\0';
    switch (Format[Index]) {
    case 'N':
      break;
    case 'T':
      NewChar = (NewChar >= 'A' && NewChar <= 'Z') ? (CHAR8)(NewChar - 'A' + 'a') : NewChar;
      CurrentChar = (CurrentChar >= 'A' && CurrentChar <= 'Z') ? (CHAR8)(CurrentChar - 'A' + 'a') : CurrentChar;
      break;
    case 'X':
    case 'D':
    case '.':
      NewChar = '.';
      CurrentChar = '.';
      break;
    default:
      return PLT_CHECK_FORMAT_INVALID;
    }
    NewMasked[Index] = NewChar;
    CurrentMasked[Index] = CurrentChar;
  }
  // FormatLength is at most PLT_CHECK_MAX_CHARS here, so both terminators fit inside the buffers.
  NewMasked[FormatLength] = '\0';
  CurrentMasked[FormatLength] = '\0';
  return OrderResult(CompareTexts(NewMasked, CurrentMasked));
}

/**
  Ask the firmware to judge the new version (45h, version condition).

  @param[in]  Version  The new version text.
  @param[out] Judged   TRUE when the firmware answered.
  @param[out] Allowed  Its judgement.

  @retval FALSE  The reply was malformed.
**/
STATIC BOOLEAN AskFirmwareAboutVersion(IN CONST CHAR8 *Version, OUT BOOLEAN *Judged, OUT BOOLEAN *Allowed) {
  UINT8 Result = 0;
  *Allowed = FALSE;
  // The length passed to SMI_CheckCondData is capped at SMI_45H_MAX_DATA characters.
  UINT16 Length = (UINT16)AsciiStrnLenS(Version, SMI_45H_MAX_DATA);
  if (!SMI_CheckCondData(PLT_CHECK_45H_TYPE_VERSION, PLT_CHECK_45H_FORMAT_TEXT, Length, (CONST UINT8 *)Version, &Result,
                         Judged)) {
    return FALSE;
  }
  if (!*Judged) {
    // No answer at all: the order rule alone decides.
    WriteLog(WFLASH_LOG_TRACE, u"VersionCmp (45h unanswered, firmware check skipped)\n");
    return TRUE;
  }
  *Allowed = Result != 0;
  return TRUE;
}

EFI_STATUS EFIAPI VersionCmp(IN CONST PLT_CHECK_SETTINGS *Settings, IN CONST CHAR8 *New, IN CONST CHAR8 *Current) {
  // The firmware's judgement comes first, so its refusal stands even when the text comparison
  // would allow the update.
  if (Settings->CheckByBios) {
    BOOLEAN Judged;
    BOOLEAN Allowed;
    if (!AskFirmwareAboutVersion(New, &Judged, &Allowed)) {
      return PLT_CHECK_45H_FAILED;
    }
    if (Judged && !Allowed) {
      return PLT_CHECK_FIRMWARE_REFUSED;
    }
  }
  // "N/A" as the current version, or an empty new version, means there is nothing to compare.
  if (New[0] == '\0' || AsciiStrCmp(Current, PLT_CHECK_NO_VERSION_TEXT) == 0) {
    return PLT_CHECK_NO_VERSION;
  }
  EFI_STATUS Status =
      Settings->VersionFormatEnabled ? BiosVerFmtCmp(Settings->VersionFormat, New, Current) : BiosVerCmp(New, Current);
  // A same-version result is refused unless allowed. An older result stays an error, and a newer
  // one is returned as a positive non-error status.
  if (Status == 0 && !Settings->SameVersionAllowed) {
    return PLT_CHECK_SAME_VERSION;
  }
  return Status;
}

BOOLEAN EFIAPI CheckVarnDcsPlatform(VOID) {
  UINT8 Data[PLT_CHECK_DCS_BYTES];
  UINTN Size = sizeof(Data);
  if (gRT == NULL) {
    return FALSE;
  }
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)u"DcsFlashType", &mDcsGuid, NULL, &Size, Data);
  // EFI_BUFFER_TOO_SMALL also means the variable exists. Any other status, such as not found,
  // gives FALSE.
  return Status == EFI_SUCCESS || Status == EFI_BUFFER_TOO_SMALL;
}

/// Narrow a UTF-16 text to at most 255 single-byte characters.
STATIC VOID NarrowText(IN CONST CHAR16 *Source, OUT CHAR8 *Destination) {
  UINTN Index = 0;
  // Only the low byte of each UTF-16 character is kept. A NULL Source gives an empty text.
  for (; Source != NULL && Source[Index] != 0 && Index < PLT_CHECK_MAX_CHARS; Index++) {
    Destination[Index] = (CHAR8)Source[Index];
  }
  Destination[Index] = '\0';
}

STATIC VOID WidenText(IN CONST CHAR8 *Source, OUT CHAR16 *Destination) {
  UINTN Index = 0;
  for (; Source[Index] != '\0' && Index < PLT_CHECK_MAX_CHARS; Index++) {
    Destination[Index] = (CHAR16)(UINT8)Source[Index];
  }
  Destination[Index] = 0;
}

/// The message of a check result.
STATIC VOID ShowCheckMessage(IN EFI_STATUS Status, IN CONST PLT_CHECK_SETTINGS *Settings) {
  // Success and positive, newer-version statuses fall to default and show nothing.
  switch (Status) {
  case PLT_CHECK_OLDER:
    ShowRefusal(u"Your BIOS is already the latest.\r\n");
    break;
  case PLT_CHECK_MODEL_MISMATCH:
    ShowRefusal(u"Model name not match.\r\n");
    break;
  case PLT_CHECK_NOT_IN_LIST:
    ShowRefusal(u"No matched ID in [Platform_Check].\r\n");
    break;
  case PLT_CHECK_SAME_VERSION:
    ShowRefusal(u"The version of ROM file is the same as current BIOS.\r\n");
    break;
  case PLT_CHECK_FORMAT_INVALID:
    ShowRefusal(u"The version format in [BIOSVersionFormat] invalid.\r\n");
    break;
  case PLT_CHECK_FORMAT_MISMATCH:
    ShowRefusal(u"The version format in [BIOSVersionFormat] NOT match.\r\n");
    break;
  case PLT_CHECK_45H_FAILED:
    ShowRefusal(u"QELSA 45h fail.\r\n");
    break;
  case PLT_CHECK_FIRMWARE_REFUSED:
    ShowRefusal(u"%a\r\n", Settings->RefusalMessage);
    break;
  // No wording of their own: a refusal must still say why.
  case PLT_CHECK_NO_BVDT:
    ShowRefusal(u"The ROM file has no platform information (BVDT).\r\n");
    break;
  case PLT_CHECK_NO_VERSION:
    ShowRefusal(u"The version of the ROM file or of the current BIOS is unknown.\r\n");
    break;
  case PLT_CHECK_NO_ATP_MARKER:
    ShowRefusal(u"The ROM file lacks the AT-p marker this platform requires.\r\n");
    break;
  default:
    break;
  }
}

/// Spaces up to a column count (none when the text is already that long).
STATIC VOID ShowPadding(IN INTN Count) {
  for (INTN Index = 0; Index < Count; Index++) {
    ShowMessage(u" ");
  }
}

STATIC VOID ShowRule(IN UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    ShowMessage(u"=");
  }
}

/// The red box of a platform mismatch on a Varn system; relies on the console wrapping at 80 columns.
STATIC EFI_STATUS ShowVarnMismatchBox(IN CONST CHAR8 *NewModel, IN CONST CHAR8 *CurrentModel) {
  // The current attribute is saved so it can be restored after the warning colours. Without a
  // console, the normal attribute is assumed.
  UINTN Saved = (gST != NULL && gST->ConOut != NULL) ? (UINTN)gST->ConOut->Mode->Attribute : WFLASH_ATTRIBUTE_NORMAL;
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->SetAttribute(gST->ConOut, WFLASH_ATTRIBUTE_WARNING);
  }
  ShowMessage(u" ");
  // The top line is 1 + 37 + 7 + 34 + 1 = 80 columns.
  ShowRule(37);
  ShowMessage(u" ERROR ");
  ShowRule(34);
  ShowMessage(u" ");
  ShowMessage(u" Cannot use a \"%a\" BIOS", NewModel);
  // ' Cannot use a "' is 15 characters and '" BIOS' is 6, so 21 + model length + (58 - model
  // length) + 1 = 80. A longer model makes the count negative, and no padding is printed.
  ShowPadding(58 - (INTN)AsciiStrLen(NewModel));
  ShowMessage(u" ");
  ShowMessage(u" In a \"%a\"", CurrentModel);
  // ' In a "' plus the closing quote is 8 characters, so 8 + 71 + 1 = 80 columns.
  ShowPadding(71 - (INTN)AsciiStrLen(CurrentModel));
  ShowMessage(u" ");
  ShowPadding(80);
  ShowMessage(u" Rom update not performed.");
  // " Rom update not performed." is 26 characters, and 26 + 54 = 80.
  ShowPadding(78 - 25 + 1);
  ShowMessage(u" press any key to exit.");
  ShowPadding(78 - 22 + 1);
  ShowMessage(u" ");
  ShowRule(78);
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->SetAttribute(gST->ConOut, Saved);
  }
  WaitForKey();
  // The box always ends in a refusal, after a key press.
  return PLT_CHECK_BOX_REFUSED;
}

/// A reseller name variable as UTF-16; single-byte contents are widened.
STATIC BOOLEAN ReadResellerName(IN CONST CHAR16 *Name, OUT CHAR16 *Text, IN UINTN TextChars) {
  // The 2 spare bytes, never offered to GetVariable, stay zero after the fill below, so the text
  // is terminated even when the variable fills all 2048 bytes.
  UINT8 Data[PLT_CHECK_RESELLER_BYTES + 2];
  UINTN Size = PLT_CHECK_RESELLER_BYTES;
  Text[0] = 0;
  if (gRT == NULL || gRT->GetVariable((CHAR16 *)Name, &mResellerGuid, NULL, &Size, Data) != EFI_SUCCESS || Size == 0) {
    return FALSE;
  }
  ZeroMem(Data + Size, sizeof(Data) - Size);
  CHAR16 First;
  CHAR16 Second;
  CopyMem(&First, Data, sizeof(First));
  CopyMem(&Second, Data + 2, sizeof(Second));
  UINTN Index = 0;
  // A non-zero first UTF-16 unit followed by a zero second unit is taken as single-byte text;
  // everything else is read as UTF-16. For example, UTF-16 "AB" gives units 0x0041 and 0x0042, so
  // it is read as UTF-16.
  if (First != 0 && Second == 0) {
    for (; Index < Size && Data[Index] != 0 && Index + 1 < TextChars; Index++) {
      Text[Index] = Data[Index];
    }
  } else {
    // Index * 2 + 1 < Size keeps every read within the bytes GetVariable returned.
    for (; Index * 2 + 1 < Size && Index + 1 < TextChars; Index++) {
      CopyMem(&Text[Index], Data + Index * 2, sizeof(CHAR16));
      if (Text[Index] == 0) {
        break;
      }
    }
  }
  // Both loops stop at TextChars - 1, so the terminator stays inside Text.
  Text[Index] = 0;
  return TRUE;
}

/// The cancel path of the Varn confirmations.
STATIC EFI_STATUS CancelByUser(VOID) {
  ShowMessage(u"ERROR: BIOS update cancelled by user\r\nPress any key to exit\r\n");
  WaitForKey();
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->ClearScreen(gST->ConOut);
  }
  ShowMessage(u"ROM update not performed\r\n");
  return PLT_CHECK_USER_CANCELLED;
}

/**
  Whether the flash already holds the image's content: every region of the
  whole ROM map with attribute bit 0 is read back and compared. A map that
  cannot be read counts as identical; a region that cannot be read, or that
  lies outside the image, does not.
**/
STATIC BOOLEAN FlashHoldsImage(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  // The table is static, so it stays off the stack. It is zeroed on each call so entries from an
  // earlier call do not count.
  STATIC WholeRomMapEntry Entries[ROM_MAP_WHOLE_RECORDS];
  ZeroMem(Entries, sizeof(Entries));
  // An unreadable map counts as identical, so the "already the same" prompt is then shown.
  if (!SMI_GetWholeRomMap(Entries, ROM_MAP_WHOLE_RECORDS)) {
    return TRUE;
  }
  SMI_ApHookPoint(HOOK_READ_ROM);
  UINT8 *Piece = (UINT8 *)AllocatePool(PLT_CHECK_COMPARE_PIECE);
  if (Piece == NULL) {
    return FALSE;
  }
  // The image is a whole ROM: its first byte is at the ROM base.
  UINT64 RomBase = PLT_CHECK_ADDRESS_SPACE - ImageSize;
  BOOLEAN Same = TRUE;
  for (UINTN Index = 0; Same && Index < ROM_MAP_WHOLE_RECORDS; Index++) {
    CONST WholeRomMapEntry *Entry = &Entries[Index];
    // An entry with both Start and Size zero ends the map.
    if (Entry->Start == 0 && Entry->Size == 0) {
      break;
    }
    if ((Entry->Attributes & PLT_CHECK_COMPARED_AREA) == 0) {
      continue;
    }
    // A region starting below RomBase or ending above 4 GiB is not backed by the image. An image
    // larger than 4 GiB would make RomBase wrap.
    if (ImageSize > PLT_CHECK_ADDRESS_SPACE || Entry->Start < RomBase ||
        (UINT64)Entry->Start + Entry->Size > PLT_CHECK_ADDRESS_SPACE) {
      Same = FALSE;
      break;
    }
    UINTN Offset = (UINTN)(Entry->Start - RomBase);
    for (UINT32 Done = 0; Same && Done < Entry->Size; Done += PLT_CHECK_COMPARE_PIECE) {
      // The last piece may be shorter: a size of 0x18000 is read as 0x10000 and then 0x8000.
      UINT32 Length = Entry->Size - Done < PLT_CHECK_COMPARE_PIECE ? Entry->Size - Done : PLT_CHECK_COMPARE_PIECE;
      // A non-zero return from SMI_ReadRom counts as a difference.
      Same =
          SMI_ReadRom(Entry->Start + Done, Length, Piece) == 0 && CompareMem(Piece, Image + Offset + Done, Length) == 0;
    }
  }
  FreePool(Piece);
  return Same;
}

/// The Varn confirmation dialogue.
STATIC EFI_STATUS ConfirmVarnUpdate(IN CONST UINT8 *Image, IN UINTN ImageSize, IN CONST CHAR16 *CurrentVersion,
                                    IN CONST CHAR16 *NewVersion) {
  STATIC CHAR16 Reseller[PLT_CHECK_RESELLER_BYTES / 2];
  STATIC CHAR16 ResellerSystem[PLT_CHECK_RESELLER_BYTES / 2];
  BOOLEAN Same = StrCmp(CurrentVersion, NewVersion) == 0;
  // The flash is read back only when the version texts are equal.
  BOOLEAN Identical = Same && FlashHoldsImage(Image, ImageSize);

  BOOLEAN HasReseller = ReadResellerName(u"D40ResellerName", Reseller, ARRAY_SIZE(Reseller));
  BOOLEAN HasSystem = ReadResellerName(u"EfiD40ResellerSysName", ResellerSystem, ARRAY_SIZE(ResellerSystem));
  // When only one name is found, the other prints empty, because ReadResellerName clears its Text
  // first.
  if (HasReseller || HasSystem) {
    ShowMessage(u"About to replace %s - %s BIOS.", Reseller, ResellerSystem);
  } else {
    ShowMessage(u"About to replace Varn System");
  }
  ShowMessage(u"\r\nPress 'Y' to replace \"%s\" BIOS with \"%s\" BIOS\r\n", CurrentVersion, NewVersion);
  EFI_INPUT_KEY Key = WaitForKey();
  if (Key.UnicodeChar != u'Y' && Key.UnicodeChar != u'y') {
    return CancelByUser();
  }
  // The second prompt appears only when the flash already holds the image.
  if (!Identical) {
    return PLT_CHECK_CONFIRMED;
  }
  ShowMessage(u"Flash contents already the same\r\nUpgrade will have no effect\r\nPress 'C' to continue anyway\r\n");
  Key = WaitForKey();
  if (Key.UnicodeChar != u'C' && Key.UnicodeChar != u'c') {
    return CancelByUser();
  }
  return PLT_CHECK_CONFIRMED;
}

EFI_STATUS EFIAPI CheckNewRomFVPlatformInfo(IN CONST UINT8 *Image, IN UINTN ImageSize, IN UINT16 FirmwareVersion,
                                            IN CONST CHAR16 *CurrentModel, IN CONST CHAR16 *CurrentVersion,
                                            IN CONST PLT_CHECK_SETTINGS *Settings) {
  STATIC CHAR8 CurrentModelText[PLT_CHECK_TEXT_CHARS];
  STATIC CHAR8 CurrentVersionText[PLT_CHECK_TEXT_CHARS];
  STATIC CHAR8 NewModel[PLT_CHECK_TEXT_CHARS];
  STATIC CHAR8 NewVersion[PLT_CHECK_TEXT_CHARS];
  STATIC CHAR16 CurrentVersionWide[PLT_CHECK_TEXT_CHARS];
  STATIC CHAR16 NewVersionWide[PLT_CHECK_TEXT_CHARS];
  // On a Varn system the platform check is forced, the skip-model setting is ignored, the version
  // order is never compared, and a passing check ends in the confirmation dialogue.
  BOOLEAN Varn = Settings->CustomerId == PLT_CHECK_VARN_CUSTOMER_ID;
  BOOLEAN PlatformCheck = Settings->PlatformCheck;

  if (Varn) {
    // Read for the firmware's record of the flash type; the check is on whether or not it is there.
    CheckVarnDcsPlatform();
    PlatformCheck = TRUE;
  }
  // The marker is required only when FirmwareVersion exceeds the minimum and AT-p is in force.
  if (FirmwareVersion > PLT_CHECK_ATP_MARKER_MIN_VERSION && Settings->AtpInForce &&
      !FindImageSignature(Image, ImageSize, PLT_CHECK_ATP_MARKER, 4, NULL)) {
    ShowCheckMessage(PLT_CHECK_NO_ATP_MARKER, Settings);
    WriteLog(WFLASH_LOG_TRACE, u"CheckNewRomFVPlatformInfo (%d)\n", (INT32)PLT_CHECK_NO_ATP_MARKER);
    return PLT_CHECK_NO_ATP_MARKER;
  }
  if (Settings->SkipModelCheck && !Varn) {
    return PLT_CHECK_CONFIRMED;
  }
  NarrowText(CurrentModel, CurrentModelText);
  NarrowText(CurrentVersion, CurrentVersionText);
  // With neither check enabled, the image passes without a BVDT being searched for.
  if (!PlatformCheck && !Settings->VersionCheck) {
    return EFI_SUCCESS;
  }

  UINTN Offset;
  if (!SearchBvdt(Image, ImageSize, &Offset)) {
    ShowCheckMessage(PLT_CHECK_NO_BVDT, Settings);
    WriteLog(WFLASH_LOG_TRACE, u"CheckNewRomFVPlatformInfo (%d)\n", (INT32)PLT_CHECK_NO_BVDT);
    return PLT_CHECK_NO_BVDT;
  }
  ReadBvdtField(Image, ImageSize, Offset + OFFSET_OF(BVDT_HEAD, Version), sizeof(((BVDT_HEAD *)0)->Version), NewVersion,
                sizeof(NewVersion));
  ReadBvdtField(Image, ImageSize, Offset + OFFSET_OF(BVDT_HEAD, ModelName), sizeof(((BVDT_HEAD *)0)->ModelName),
                NewModel, sizeof(NewModel));

  EFI_STATUS Status = EFI_SUCCESS;
  CONST CHAR8 *VersionToCheck = NewVersion;
  if (PlatformCheck) {
    INTN Index;
    Status = PlatformCmp(Settings, NewModel, CurrentModelText, &Index);
    // With a platform version list, the configured version of the name PlatformCmp reached
    // replaces the image's BVDT version in the comparison.
    if (Settings->PlatformVersionList && Index >= 0 && Index < PLT_CHECK_NAMES) {
      VersionToCheck = Settings->PlatformVersion[Index];
    }
  }
  if (Varn && EFI_ERROR(Status)) {
    return ShowVarnMismatchBox(NewModel, CurrentModelText);
  }
  if (!Varn) {
    if (!EFI_ERROR(Status) && Settings->VersionCheck) {
      Status = VersionCmp(Settings, VersionToCheck, CurrentVersionText);
    }
    ShowCheckMessage(Status, Settings);
    WriteLog(WFLASH_LOG_TRACE, u"CheckNewRomFVPlatformInfo (%d)\n", (INT32)Status);
    // Positive, newer-version statuses collapse to EFI_SUCCESS.
    return EFI_ERROR(Status) ? Status : EFI_SUCCESS;
  }

  // A NULL current version is shown as empty.
  StrCpyS(CurrentVersionWide, ARRAY_SIZE(CurrentVersionWide), CurrentVersion != NULL ? CurrentVersion : u"");
  if (NewVersion[0] == '\0') {
    StrCpyS(NewVersionWide, ARRAY_SIZE(NewVersionWide), PLT_CHECK_EMPTY_VERSION_SHOWN);
  } else {
    WidenText(NewVersion, NewVersionWide);
  }
  return ConfirmVarnUpdate(Image, ImageSize, CurrentVersionWide, NewVersionWide);
}
