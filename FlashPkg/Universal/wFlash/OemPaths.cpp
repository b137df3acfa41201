/** @file
  The OEM secure flash, the specific-area update and the common-flash check.
**/
#include "OemPaths.h"
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include "Completion.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "SecureFlash.h"
#include "ShellUpdate.h"
#include "wFlashConsole.h"

namespace {

// SMI_OemSecureFlash runs first with validate (1) and, only when the image is valid, with flash
// (0).
CONST UINT32 kActionFlash = 0;
CONST UINT32 kActionValidate = 1;
// gBS->Stall counts microseconds, so this is a 200 µs pause.
CONST UINTN kCompletionStall = 200;

// The tags count up from 1: AC 1, battery 2, charge 3, versions 4 and 5, models 6 and 7.
enum CommonFlashTag : UINT8 {
  TagAc = 1,
  TagBattery,
  TagCharge,
  TagCurrentVersion,
  TagNewVersion,
  TagCurrentModel,
  TagNewModel,
};

/// Appends items to a fixed area; an item that does not fit whole is left out.
struct ItemWriter {
  UINT8 *Area;
  UINTN Size;
  // Used never exceeds Size, so Size - Used cannot wrap.
  UINTN Used;

  BOOLEAN Room(UINTN Bytes) const { return Bytes <= Size - Used; }
  // A byte item takes 3 bytes (tag, value, FFh). With fewer left it is skipped whole.
  VOID Byte(UINT8 Tag, UINT8 Value) {
    if (Room(3)) {
      Area[Used++] = Tag;
      Area[Used++] = Value;
      Area[Used++] = COMMON_FLASH_ITEM_END;
    }
  }
  /// The text as ASCII, cut to Max characters and to what the area still holds.
  VOID Text(UINT8 Tag, CONST CHAR16 *Value, UINTN Max) {
    UINTN Length = StrnLenS(Value, Max);
    if (!Room(2)) {
      return;
    }
    // Unlike a byte item, text is cut to fit instead of dropped. Example: with 3 bytes left,
    // Room(2) holds, and one character goes between the tag and FFh.
    if (Length > Size - Used - 2) {
      Length = Size - Used - 2;
    }
    Area[Used++] = Tag;
    for (UINTN Index = 0; Index < Length; Index++) {
      // Each character is narrowed to its low byte.
      Area[Used++] = (UINT8)Value[Index];
    }
    Area[Used++] = COMMON_FLASH_ITEM_END;
  }
};

// Request and Switches are built once per check; Second is the working copy that each SMI attempt
// overwrites with the reply.
struct CommonFlashCall {
  UINT8 Request[COMMON_FLASH_REQUEST_SIZE];
  UINT8 Second[COMMON_FLASH_SWITCHES_SIZE];
  UINT8 Switches[COMMON_FLASH_SWITCHES_SIZE];
};

UINT32 EFIAPI CallCommonFlash(VOID *Context) {
  CommonFlashCall *Call = (CommonFlashCall *)Context;
  // Every attempt hands the switch list over afresh: the reply comes back in its place.
  CopyMem(Call->Second, Call->Switches, sizeof(Call->Second));
  // The 6 reply bytes are three little-endian words: allowed, message number and action.
  return Z4KPassFlashSettings(Call->Request, sizeof(Call->Request), Call->Second, sizeof(Call->Second),
                              COMMON_FLASH_REPLY_SIZE);
}

UINT16 Read16(CONST UINT8 *Bytes) {
  // Little-endian. Example: bytes 01 00 give 1.
  return (UINT16)(Bytes[0] | (Bytes[1] << 8));
}

/** 44h with the retries; on success the reply is kept for the completion. **/
BOOLEAN SMI_FlashByBiosCheck(CommonFlashCall *Call, UINT16 *Allowed, UINT16 *Message) {
  WFLASH_TRACE_ENTER("SMI_FlashByBiosCheck");
  // The retry wrapper may call CallCommonFlash more than once, and each call restores the switch
  // list first.
  UINT32 Status = SmiCallWithRetry(CallCommonFlash, Call);
  // "Not supported" and every other nonzero status both return FALSE, which CommonFlashCheck
  // treats as "allowed".
  if (Status == QELSA_FUN_NOT_SUPPORTED) {
    WFLASH_TRACE_LEAVE("SMI_FlashByBiosCheck (byBiosReturn == QELSA_FUN_NOT_SUPPORTED)");
    return FALSE;
  }
  if (Status != 0) {
    WFLASH_TRACE_LEAVE("SMI_FlashByBiosCheck (byBiosReturn != QELSA_SUCCESS)");
    return FALSE;
  }
  *Allowed = Read16(Call->Second) == COMMON_FLASH_ALLOWED ? 1 : 0;
  *Message = Read16(Call->Second + 2);
  // The action word is kept in gRom for the completion step.
  gRom.CommonFlashAction = Read16(Call->Second + 4);
  WFLASH_TRACE_LEAVE("SMI_FlashByBiosCheck");
  return TRUE;
}

} // namespace

BOOLEAN EFIAPI RunOemSecureFlash(IN CONST UINT8 *Image, IN UINT32 Size, OUT BOOLEAN *Continue) {
  WFLASH_TRACE_ENTER("RunSecureCapsuleFlash");
  *Continue = FALSE;
  SMI_OEM_SECURE_RESULT Result;
  if (!SMI_OemSecureFlash(Image, Size, kActionValidate, &Result)) {
    ShowMessage(u"Some error occur during calling secure flash interface.\r\n");
    WFLASH_TRACE_LEAVE("RunSecureCapsuleFlash (Can't run secure flash)");
    return FALSE;
  }
  // A feature mismatch is reported before the signature result.
  if (Result.FeatureFail) {
    ShowMessage(u"The BIOS image does not support the current hardware configuration.\nFlash update is aborted.");
    WFLASH_TRACE_LEAVE("RunSecureCapsuleFlash (Feature Flag Fail)");
    return FALSE;
  }
  if (!Result.ImageValid) {
    ShowMessage(u"ROM file digital signature failed authentication.\r\n");
    *Continue = Result.Continue != 0;
    WFLASH_TRACE_LEAVE("RunSecureCapsuleFlash (Invalid image, can't run secure flash)");
    return FALSE;
  }
  ShowMessage(u"Update will take several minutes. Please wait...\r\n");
  if (!SMI_OemSecureFlash(Image, Size, kActionFlash, &Result)) {
    ShowMessage(u"Some error occur during calling secure flash interface.\r\n");
    WFLASH_TRACE_LEAVE("RunSecureCapsuleFlash (Call secure flash interface failed)");
    return FALSE;
  }
  if (!Result.Completed) {
    ShowMessage(u"Secure update failed!\r\n");
    WFLASH_TRACE_LEAVE("RunSecureCapsuleFlash (Secure flash result failed)");
    return FALSE;
  }
  ShowMessage(u"\r\n                        Flash complete!\r\n");
  // A short pause after the completion notice, before the shutdown handling.
  gBS->Stall(kCompletionStall);
  SecureFlashShutDown(Result.Action);
  WFLASH_TRACE_LEAVE("RunSecureCapsuleFlash");
  return TRUE;
}

INT32 EFIAPI OemSecureFlashStep(IN CONST UINT8 *Image, IN UINT32 Size) {
  WriteLog(WFLASH_LOG_TRACE, u"OEM secure flash mode.\n");
  WriteVarnCommandToVariable();
  // Notice (1, 0) announces the start. A refusal returns before anything is flashed.
  if (!SMI_OemOdmCustom2(1, 0)) {
    return OEM_FLASH_NOT_STARTED;
  }
  BOOLEAN Continue = FALSE;
  if (RunOemSecureFlash(Image, Size, &Continue)) {
    // The after-flash notice (2, 1) is only logged on failure; the step still counts as done.
    if (!SMI_OemOdmCustom2(2, 1)) {
      WriteLog(WFLASH_LOG_ERROR, u"SMI_OemOdmCustom2 after flash fail\n");
    }
    return OEM_FLASH_DONE;
  }
  if (!Continue) {
    // Notice (2, 2) reports the refusal; its own result is not checked.
    SMI_OemOdmCustom2(2, 2);
    return OEM_FLASH_REFUSED;
  }
  WriteLog(WFLASH_LOG_TRACE, u"Validation fail, continue to flash.\n");
  return OEM_FLASH_CONTINUE;
}

BOOLEAN EFIAPI NewFSACheck(IN UINT32 FileSize) {
  WFLASH_TRACE_ENTER("NewFSACheck");
  WFLASH_SETTINGS &S = gFlash.Settings;
  WriteLog(WFLASH_LOG_TRACE, u" Offset = 0x%08x\n Size = 0x%08x\n Address = 0x%08x\n", S.FixedOffset, S.FixedSize,
           S.FixedAddress);
  UINT32 Length = S.FixedSize;
  // FixedSize stays 0 on every refusal and is set only once all checks pass.
  S.FixedSize = 0;
  if (S.FixedAddress == 0) {
    ShowMessage(u"Error: Bad argument. Update Address is 0 \r\n");
    WFLASH_TRACE_LEAVE("NewFSACheck (Address is 0)");
    return FALSE;
  }
  if (S.FixedAddress < gRom.RomBase) {
    ShowMessage(u"Error: Bad argument. Update Address must higher than 0x%lX\r\n", (UINT64)gRom.RomBase);
    WFLASH_TRACE_LEAVE("NewFSACheck (Address not in ROM area)");
    return FALSE;
  }
  // An offset equal to the file size passes here, and then a zero Length becomes 0.
  if (FileSize < S.FixedOffset) {
    ShowMessage(u"Error: File offest 0x%x is bigger than file size 0x%x\r\n", S.FixedOffset, FileSize);
    WFLASH_TRACE_LEAVE("NewFSACheck (Offset is bigger then image size)");
    return FALSE;
  }
  if (Length == 0) {
    // A zero size means the rest of the file. Example: a 0x100000-byte file at offset 0x10000
    // gives 0xF0000.
    Length = FileSize - S.FixedOffset;
  }
  // The sum is taken in 64 bits so that a large offset plus length cannot wrap past the check.
  if ((UINT64)S.FixedOffset + Length > FileSize) {
    ShowMessage(u"Error: File offest + size 0x%x is bigger than file size 0x%x\r\n", S.FixedOffset + Length, FileSize);
    WFLASH_TRACE_LEAVE("NewFSACheck (The end of update block is bigger the image size)");
    return FALSE;
  }
  // The write takes whole blocks from the area: a partial last block would be read past the file.
  if (gRom.BlockSize == 0 || FileSize % gRom.BlockSize != 0) {
    ShowMessage(u"Error: File size msut be sector size alignment.\r\n");
    WFLASH_TRACE_LEAVE("NewFSACheck (Update size is not the multiple of 4KB)");
    return FALSE;
  }
  // With 4 KB blocks, 0x1800 is refused and 0x2000 passes.
  if (Length % gRom.BlockSize != 0) {
    ShowMessage(u"Error: Bad argument. Update size 0x%x must be sector size alignment.\r\n", Length);
    WFLASH_TRACE_LEAVE("NewFSACheck (Update size is not the multiple of 4KB)");
    return FALSE;
  }
  // The area must end within the ROM; 64-bit sums keep the comparison from wrapping.
  if ((UINT64)S.FixedAddress + Length > (UINT64)gRom.RomBase + gRom.RomSize) {
    ShowMessage(u"Error: Bad argument. Update area 0x%x + 0x%x runs past the end of the ROM\r\n", S.FixedAddress,
                Length);
    WFLASH_TRACE_LEAVE("NewFSACheck (Update area past the ROM)");
    return FALSE;
  }
  S.FixedSize = Length;
  WFLASH_TRACE_LEAVE("NewFSACheck");
  return TRUE;
}

BOOLEAN EFIAPI UpdateFSAMain(IN CONST UINT8 *File, IN UINT32 FileSize) {
  WFLASH_TRACE_ENTER("UpdateFSAMain");
  if (File == NULL || !NewFSACheck(FileSize)) {
    // Completion code 1 reports a refused request before anything is written.
    SMI_FlashComplete(1);
    WFLASH_TRACE_LEAVE("UpdateFSAMain (NewFSACheck fail)");
    return FALSE;
  }
  // The cursor is hidden for the write and shown again on both outcomes.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST != NULL ? gST->ConOut : NULL;
  if (Out != NULL) {
    Out->EnableCursor(Out, FALSE);
  }
  // Writes FixedSize bytes from the file at FixedOffset, both as NewFSACheck left them.
  BOOLEAN Flashed = FlashROM(File + gFlash.Settings.FixedOffset, gFlash.Settings.FixedSize);
  if (!Flashed) {
    // Completion code 0 is sent here only on failure.
    SMI_FlashComplete(0);
  }
  if (Out != NULL) {
    Out->EnableCursor(Out, TRUE);
  }
  WFLASH_TRACE_LEAVE(Flashed ? "UpdateFSAMain" : "UpdateFSAMain (Flash ROM fail)");
  return Flashed;
}

VOID EFIAPI BuildCommonFlashRequest(IN CONST Z4K_PLATFORM_INFO_RECORD *Current, IN CONST Z4K_PLATFORM_INFO_RECORD *New,
                                    OUT UINT8 Request[COMMON_FLASH_REQUEST_SIZE],
                                    OUT UINT8 Switches[COMMON_FLASH_SWITCHES_SIZE]) {
  ZeroMem(Request, COMMON_FLASH_REQUEST_SIZE);
  SMI_POWER_RECORD Power = GetPowerStatus();
  // Only the value 1 counts as a battery being present.
  BOOLEAN Battery = Power.BatteryPresent == 1;
  ItemWriter Items = {Request, COMMON_FLASH_REQUEST_SIZE, 0};
  Items.Byte(TagAc, Power.AcPresent != 0 ? 1 : 0);
  Items.Byte(TagBattery, Battery ? 1 : 0);
  // With no battery, the charge is sent as 0.
  Items.Byte(TagCharge, Battery ? Power.BatteryCharge : 0);
  Items.Text(TagCurrentVersion, Current->BiosVersion, COMMON_FLASH_VERSION_CHARS);
  Items.Text(TagNewVersion, New->BiosVersion, COMMON_FLASH_VERSION_CHARS);
  Items.Text(TagCurrentModel, Current->ModelName, COMMON_FLASH_MODEL_CHARS);
  Items.Text(TagNewModel, New->ModelName, COMMON_FLASH_MODEL_CHARS);

  // The switch string's tokens, each with a zero byte, then FFh; a token that does not fit is left out.
  ZeroMem(Switches, COMMON_FLASH_SWITCHES_SIZE);
  CONST CHAR8 *Text = gFlash.Config.SwitchString;
  UINTN Used = 0;
  UINTN At = 0;
  // Bounded by WFLASH_INI_STRING_SIZE, so a string with no terminator stops at the field's end.
  while (At < WFLASH_INI_STRING_SIZE && Text[At] != 0) {
    while (At < WFLASH_INI_STRING_SIZE && (Text[At] == ' ' || Text[At] == '\t')) {
      At++;
    }
    UINTN Start = At;
    while (At < WFLASH_INI_STRING_SIZE && Text[At] != 0 && Text[At] != ' ' && Text[At] != '\t') {
      At++;
    }
    UINTN Length = At - Start;
    // Room for the token, its zero byte and the closing FFh.
    if (Length == 0 || Length + 2 > COMMON_FLASH_SWITCHES_SIZE - Used) {
      break;
    }
    CopyMem(Switches + Used, Text + Start, Length);
    // The extra byte skips over the zero already left there by ZeroMem, which separates the
    // tokens.
    Used += Length + 1;
  }
  // With no tokens, FFh is the first byte.
  Switches[Used] = COMMON_FLASH_ITEM_END;
}

BOOLEAN EFIAPI CommonFlashCheck(IN CONST Z4K_PLATFORM_INFO_RECORD *Current, IN CONST Z4K_PLATFORM_INFO_RECORD *New) {
  WFLASH_TRACE_ENTER("CommonFlashCheck");
  STATIC CommonFlashCall Call;
  // The one static call area is cleared on each check, so nothing from an earlier request stays.
  ZeroMem(&Call, sizeof(Call));
  BuildCommonFlashRequest(Current, New, Call.Request, Call.Switches);
  UINT16 Allowed = 0;
  UINT16 Message = 0;
  // Whether the SMI ran is kept in gRom for later steps.
  gRom.CommonFlashRan = SMI_FlashByBiosCheck(&Call, &Allowed, &Message);
  // A check that could not run does not block the flash.
  if (!gRom.CommonFlashRan || Allowed) {
    WFLASH_TRACE_LEAVE("CommonFlashCheck");
    return TRUE;
  }
  // The message number picks a configured text. A number out of range, or an empty text, shows the
  // number instead.
  if (Message < WFLASH_CONFIG_ERROR_MESSAGES && gFlash.Config.ErrorMsg[Message][0] != 0) {
    ShowMessage(u"%a\r\n", gFlash.Config.ErrorMsg[Message]);
  } else {
    ShowMessage(u"Not allow flash.\r\nMessage Number: 0x%02X", Message);
  }
  WFLASH_TRACE_LEAVE("CommonFlashCheck (Not allow flash)");
  return FALSE;
}
