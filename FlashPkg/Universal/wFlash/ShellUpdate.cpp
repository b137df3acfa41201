/** @file
  The shell update: from an image file named on the command line to a
  written flash. AppCmdWriteRomFromFile reads and shows the image,
  RunShellUpdate chooses the kind of update, FlashROM runs the last checks
  and confirmations and the write.
**/
#include "ShellUpdate.h"
#include <FlashEngineGlobal.h>
#include <Protocol/SystemPassword.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <QelsaFunctions.h>
#include "BVDT/BVDT.h"
#include "CommandLine.h"
#include "Completion.h"
#include "EcUpdate.h"
#include "FdmCompare.h"
#include "IniSettings.h"
#include "NewRomCheck.h"
#include "NormalFlash.h"
#include "OemPasswordSmi.h"
#include "OemPaths.h"
#include "PfatBrick/PfatFlash.h"
#include "QueryCommand.h"
#include "RbuImage.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "SecureFlash.h"
#include "SglPackageBrick/SglPackage.h"
#include "SingleRegion.h"
#include "SmbiosPreserve.h"
#include "UefiFlashMain.h"
#include "UpdatePrep.h"
#include "wFlash.h"
#include "wFlashConsole.h"

// Shared state of one update: RunShellUpdate stores the image and its size and clears
// SecureCompletionDone, SecureFlashShutDown sets that flag once the firmware accepts the
// completion record, and ReadRomData sets MeLocked.
WFLASH_SHELL_UPDATE gShellUpdate;

namespace {

// Status byte the SMI calls here return on success. Any other value counts as a failure, except
// the locked answer that ReadRomData tolerates.
CONST UINT8 kStatusSuccess = 0x00;
// Each identification entry holds up to 255 characters plus the terminator, because CopyName and
// CopySuffix copy at most kNameChars - 1.
CONST UINTN kNameChars = 256;
CONST UINTN kResellerNameBytes = 256;
CONST CHAR16 *kNotAvailable = u"N/A";
// Only this BatteryPresent value packs as a 1 into the power status built in
// AppCmdWriteRomFromFile. Every other value packs as 0.
CONST UINT8 kPowerBatteryPresent = 1;
// The image went to the firmware as a capsule: no write of this command's own.
CONST EFI_STATUS kSecureUpdateHandedOver = 1;

// Actions of the secure capsule flash; the completion call's are in Completion.h.
CONST UINT8 kSecureActionS3 = 0;
// Action codes that SecureFlashShutDown receives from the capsule flash and may override from the
// settings. S3 and reboot both end as a reboot completion.
CONST UINT8 kSecureActionReboot = 1;
CONST UINT8 kSecureActionShutdown = 2;
CONST UINT8 kSecureActionNone = 3;

// Setup password protocol of the platform firmware (optional).
CONST UINT32 kSetupPasswordInstalled = WFLASH_SYSTEM_PASSWORD_INSTALLED;

// Vendor GUID of the reseller name variable that ReadResellerName reads.
EFI_GUID mResellerGuid = {0xD710A718, 0xC02A, 0x4658, {0xA0, 0xCE, 0x69, 0x82, 0x0A, 0x7E, 0x8D, 0x24}};
EFI_GUID mSystemPasswordGuid = WFLASH_SYSTEM_PASSWORD_PROTOCOL_GUID;

/// Names shown before the update.
struct Identification {
  // The Current entries come from the running firmware's record and the New entries from
  // mNewRecord. FillIdentification fills every entry before either display runs.
  CHAR16 CurrentModel[kNameChars];
  CHAR16 NewModel[kNameChars];
  CHAR16 CurrentVersion[kNameChars];
  CHAR16 CurrentSuffix[kNameChars];
  CHAR16 NewVersion[kNameChars];
  CHAR16 NewSuffix[kNameChars];
  CHAR16 CurrentBuild[kNameChars];
  CHAR16 NewBuild[kNameChars];
};

Identification mId;
// GetPlatformInfoFromImageBuffer fills this from the image in AppCmdWriteRomFromFile. It keeps the
// last image's values across calls, and it stays all zero until the first identification, which
// EC-only and fixed requests skip.
Z4K_PLATFORM_INFO_RECORD mNewRecord;

// A summarized display uses shorter labels and drops the loading and progress lines of
// AppCmdWriteRomFromFile.
BOOLEAN Summarized() {
  return gFlash.Settings.SummarizeDisplay;
}

// Either EC switch makes AppCmdWriteRomFromFile skip identifying the image. RunShellUpdate then
// runs the matching EC flash instead of a BIOS write.
BOOLEAN EcOnlyRequest() {
  return gFlash.Settings.EcOnly || gFlash.Settings.EcPercent;
}

VOID CopyName(CHAR16 *Target, CONST CHAR16 *Source) {
  // A NULL or empty name shows as "N/A", and a longer name is cut to 255 characters.
  StrnCpyS(Target, kNameChars, (Source == NULL || Source[0] == 0) ? kNotAvailable : Source, kNameChars - 1);
}

VOID CopySuffix(CHAR16 *Target, CONST CHAR16 *Source) {
  // Unlike CopyName, this leaves a NULL or empty suffix empty, because the suffix is printed right
  // after the version. For example, "1.05" with suffix "" shows as "1.05", not "1.05N/A".
  StrnCpyS(Target, kNameChars, Source == NULL ? u"" : Source, kNameChars - 1);
}

/** The reseller's own model name, when the platform keeps one. **/
VOID ReadResellerName() {
  // The buffer is two bytes larger than the size passed to GetVariable and fully zeroed. A name
  // that fills all 256 bytes therefore still ends in a CHAR16 zero.
  UINT8 Buffer[kResellerNameBytes + sizeof(CHAR16)];
  ZeroMem(Buffer, sizeof(Buffer));
  UINTN Size = kResellerNameBytes;
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)u"EfiD40ResellerSysName", &mResellerGuid, NULL, &Size, Buffer);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Size = kResellerNameBytes;
    Status = gRT->GetVariable((CHAR16 *)u"EfiD40ResellerSysName", &mResellerGuid, NULL, &Size, Buffer);
  }
  // Without the variable, the model names copied from the records stay.
  if (EFI_ERROR(Status)) {
    return;
  }
  // Both model lines then show the same reseller name, replacing what FillIdentification copied
  // from the two records.
  CopyName(mId.CurrentModel, (CONST CHAR16 *)Buffer);
  CopyName(mId.NewModel, (CONST CHAR16 *)Buffer);
}

VOID FillIdentification() {
  CONST Z4K_PLATFORM_INFO_RECORD *Current = SMI_GetCurrentPlatformRecord();
  CopyName(mId.CurrentModel, Current->ModelName);
  CopyName(mId.CurrentVersion, Current->BiosVersion);
  CopySuffix(mId.CurrentSuffix, Current->VersionSuffix);
  CopyName(mId.CurrentBuild, Current->ExtraText1);
  CopyName(mId.NewModel, mNewRecord.ModelName);
  CopyName(mId.NewVersion, mNewRecord.BiosVersion);
  CopySuffix(mId.NewSuffix, mNewRecord.OemExtendedText);
  CopyName(mId.NewBuild, mNewRecord.VersionSuffix);
  // This runs after the record copies so that the reseller name overrides both model names.
  if (gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1E4A) {
    ReadResellerName();
  }
}

/** -sb / -sc: the requested lines only. **/
VOID ShowRequestedIdentification() {
  // ShowBuildDate adds build lines to what -sb/-sc request. For example, ShowNewId with
  // ShowBuildDate prints the new model, the new version, the current build and the new build.
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  if (S.ShowCurrentId) {
    ShowMessage(u"                  Current BIOS Model Name: %s\n", mId.CurrentModel);
  }
  if (S.ShowNewId) {
    ShowMessage(u"                  New     BIOS Model Name: %s\n", mId.NewModel);
  }
  if (S.ShowCurrentId) {
    ShowMessage(u"                  Current BIOS Version: %s%s\n", mId.CurrentVersion, mId.CurrentSuffix);
  }
  if (S.ShowNewId) {
    ShowMessage(u"                  New     BIOS Version: %s%s\n", mId.NewVersion, mId.NewSuffix);
  }
  if (S.ShowCurrentId || S.ShowBuildDate) {
    ShowMessage(u"                  Current BIOS Build: %s\n", mId.CurrentBuild);
  }
  if (S.ShowNewId || S.ShowBuildDate) {
    ShowMessage(u"                  New     BIOS Build: %s\n", mId.NewBuild);
  }
}

VOID ShowIdentification() {
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  // The summarized form prints only the current model, labelled as the platform name. The full
  // form prints both the current and the new model.
  if (S.IdDisplay) {
    if (Summarized()) {
      ShowMessage(u"        Platform    Name: %s\n", mId.CurrentModel);
    } else {
      ShowMessage(u"                  Current BIOS Model Name: %s\n", mId.CurrentModel);
      ShowMessage(u"                  New     BIOS Model Name: %s\n", mId.NewModel);
    }
  }
  if (S.VersionInfo) {
    if (Summarized()) {
      ShowMessage(u"        Current  Version: %s%s\n", mId.CurrentVersion, mId.CurrentSuffix);
      ShowMessage(u"        Update   Version: %s%s\n", mId.NewVersion, mId.NewSuffix);
    } else {
      ShowMessage(u"                  Current BIOS Version: %s%s\n", mId.CurrentVersion, mId.CurrentSuffix);
      ShowMessage(u"                  New     BIOS Version: %s%s\n", mId.NewVersion, mId.NewSuffix);
    }
  }
  if (S.ShowBuildDate) {
    ShowMessage(u"                  Current BIOS Build: %s\n", mId.CurrentBuild);
    ShowMessage(u"                  New     BIOS Build: %s\n", mId.NewBuild);
  }
}

/** A secure image brings its own configuration when none was loaded in this run. **/
BOOLEAN LoadIniFromImage(CONST UINT8 *Image, UINT32 Size) {
  CHAR8 Tag[16];
  // The block is found by a tag built from its block id. The data size is the UINT32 at
  // IMAGE_BLOCK_TAG_SIZE + 4 past the tag, and the text starts IMAGE_BLOCK_HEADER_SIZE past the
  // tag.
  BuildBlockTag(WFlashBlockIniImage, Tag);
  UINTN Offset = 0;
  // The whole header must lie inside the image before the size field is read from it.
  if (!FindImageSignature(Image, Size, Tag, sizeof(Tag), &Offset) || Size - Offset < IMAGE_BLOCK_HEADER_SIZE) {
    return FALSE;
  }
  UINT32 DataSize = 0;
  CopyMem(&DataSize, Image + Offset + IMAGE_BLOCK_TAG_SIZE + sizeof(UINT32), sizeof(DataSize));
  // The size is bounded by what follows the header. For example, with Size 0x1000 and Offset
  // 0xF00, at most 0x100 - IMAGE_BLOCK_HEADER_SIZE bytes are accepted.
  if (DataSize > Size - Offset - IMAGE_BLOCK_HEADER_SIZE) {
    return FALSE;
  }
  // The extra zeroed byte terminates the text for LoadOption.
  CHAR8 *Text = (CHAR8 *)AllocateZeroPool(DataSize + 1);
  if (Text == NULL) {
    return FALSE;
  }
  CopyMem(Text, Image + Offset + IMAGE_BLOCK_HEADER_SIZE, DataSize);
  UINT32 Length = DataSize;
  LoadOption(Text, &Length);
  FreePool(Text);
  // The settings are recomputed from the new configuration, the platform switches and the
  // command-line options, the same way RunShellFlash does after its filter checks.
  ApplyOptionsToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Options);
  return TRUE;
}

/** The image checks compare against the running firmware. **/
VOID PrepareImageChecks() {
  // RunShellUpdate fills this context just before LoadFileEx. RomBuffer records the image pointer
  // as it is at this moment.
  IMAGE_CHECK_CONTEXT *Context = GetImageCheckContext();
  Context->FirmwareVersion = SMI_GetQelsaVersion();
  Context->Current = SMI_GetCurrentPlatformRecord();
  CONST Z4K_PLATFORM_SWITCHES *Firmware = SMI_GetPlatformSwitches();
  FillPlatformCheckSettings(Firmware->SameVersionAllowed, SMI_IsATpInForce(), &Context->Checks);
  // This is set after FillPlatformCheckSettings, so a firmware request to skip the model check
  // cannot be cleared by it.
  if (Firmware->SkipModelCheck) {
    Context->Checks.SkipModelCheck = TRUE;
  }
  Context->RomBuffer = gFlash.m_pbyNewBiosImage;
  Context->RomSize = gRom.RomSize;
}

/** The setup password of the platform, when its firmware has one installed. **/
BOOLEAN SetupPasswordGate() {
  WFLASH_SYSTEM_PASSWORD_PROTOCOL *Password = NULL;
  // Without the password protocol there is no gate and the update goes on.
  if (EFI_ERROR(gBS->LocateProtocol(&mSystemPasswordGuid, NULL, (VOID **)&Password)) || Password == NULL) {
    return TRUE;
  }
  UINT32 Status = 0;
  // An unreadable status, or no setup password installed, also lets the update go on.
  if (EFI_ERROR(Password->GetStatus(Password, &Status)) || (Status & kSetupPasswordInstalled) == 0) {
    return TRUE;
  }
  ShowMessage(u"\r\nEnter SetUp Password:");
  CHAR16 Typed[SETUP_PASSWORD_MAX_CHARS + 1];
  UINTN Length = ReadMaskedLine(Typed, SETUP_PASSWORD_MAX_CHARS);
  EFI_STATUS Check = Password->CheckPassword(Password, Typed, Length);
  // The typed password is wiped from the stack before its result is acted on.
  ZeroMem(Typed, sizeof(Typed));
  if (EFI_ERROR(Check)) {
    ShowMessage(u"\r\nCheck Password Fail\n\r");
    return FALSE;
  }
  ShowMessage(u"\r\nCheck Password Pass\n\r");
  return TRUE;
}

VOID ShowCursor(BOOLEAN Visible) {
  if (gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->EnableCursor(gST->ConOut, Visible);
  }
}

/** Switch the selected flash device back; FALSE when that fails. **/
BOOLEAN SwitchBack(BOOLEAN Switched, UINT8 Original) {
  // The switch back happens only when FlashROM changed the device. With Switched FALSE this
  // returns TRUE without an SMI call.
  if (Switched && !SMI_Z4KSetBiosRomIdx(Original)) {
    ShowRefusal(u"Error: Cannot switch back to flash device %d.\n", Original);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN EndUpdate(BOOLEAN Result) {
  // Exits through here call FreeResource and return Result unchanged.
  FreeResource();
  return Result;
}

} // namespace

VOID EFIAPI SecureFlashShutDown(IN UINT8 Action) {
  WFLASH_TRACE_ENTER("SecureFlashShutDown");
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  // The settings override the firmware's action, and the first one set in this order wins. For
  // example, SecureReboot together with SecureNoAction gives a reboot.
  if (S.SecureS3) {
    Action = kSecureActionS3;
  } else if (S.SecureReboot) {
    Action = kSecureActionReboot;
  } else if (S.SecureShutdown) {
    Action = kSecureActionShutdown;
  } else if (S.SecureNoAction) {
    Action = kSecureActionNone;
  }
  // Shutdown and none map to their own completion codes. S3, reboot and any other value map to a
  // reboot.
  UINT8 Code = Action == kSecureActionShutdown ? COMPLETE_ACTION_SHUTDOWN
               : Action == kSecureActionNone   ? COMPLETE_ACTION_NONE
                                               : COMPLETE_ACTION_REBOOT;
  // With OEM secure flash the completion always asks for no action.
  if (gRom.OemSecureFlash) {
    Code = COMPLETE_ACTION_NONE;
  }
  FlashCompleteRecord Record;
  CHAR8 Signature[8] = {'#', 'F', 'I', 'N', 'I', 'S', 'H', 'I'};
  Signature[0] = '$';
  CopyMem(Record.Signature, Signature, sizeof(Signature));
  Record.Size = COMPLETE_RECORD_SIZE;
  Record.Hint = S.CustomerId == WFLASH_CUSTOMER_ID_1E4A ? 1 : 0;
  // There are up to SmiRetry tries, with a stall of SmiRetryDelay microseconds after each failure.
  // With SmiRetry 0 no call is made and the flag stays FALSE, so RunShellUpdate then sends its own
  // completion.
  for (UINT32 Try = 0; Try < S.SmiRetry; Try++) {
    if (Z4KFlashComplete(0, Code, (UINT8 *)&Record) == kStatusSuccess) {
      gShellUpdate.SecureCompletionDone = TRUE;
      break;
    }
    gBS->Stall(S.SmiRetryDelay);
  }
  WFLASH_TRACE_LEAVE("SecureFlashShutDown");
}

EFI_STATUS EFIAPI ReadRomData(OUT UINT8 *Buffer, IN BOOLEAN ShowProgress) {
  WFLASH_TRACE_ENTER("ReadRomData");
  SMI_ApHookPoint(HOOK_READ_ROM);
  // The flag is cleared on each call so that a lock seen by an earlier read is not reported again.
  gShellUpdate.MeLocked = FALSE;
  if (ShowProgress) {
    StartBlockProgress(gRom.RomBase, gRom.RomSize);
  }
  UINT32 Done = 0;
  // Blocks are read in table order into consecutive parts of Buffer, which must hold RomSize
  // bytes. The loop stops once RomSize bytes are counted.
  for (UINT32 Index = 0; Index < gRom.Blocks.Count && Done < gRom.RomSize; Index++) {
    CONST FlashBlock *Block = &gRom.Blocks.Blocks[Index];
    if (ShowProgress) {
      ShowBlockProgress(Block->Address, Block->Size);
    }
    UINT8 Status = SMI_ReadRom(Block->Address, Block->Size, Buffer + Done);
    // A locked block is not a failure. Its part of the buffer keeps whatever the SMI returned, and
    // the lock is reported after the loop.
    if (Status == SHELL_UPDATE_READ_LOCKED) {
      gShellUpdate.MeLocked = TRUE;
    } else if (Status != kStatusSuccess) {
      WFLASH_TRACE_LEAVE("ReadRomData (SMI_ReadRom fail)");
      return EFI_UNSUPPORTED;
    }
    Done += Block->Size;
  }
  if (gShellUpdate.MeLocked) {
    ShowMessage(u"ME is locked. The ME region of the saved file is invalid.");
  }
  WriteLog(WFLASH_LOG_TRACE, u"ME lock status = %d\r\n", gShellUpdate.MeLocked);
  WFLASH_TRACE_LEAVE("ReadRomData");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadRomBiosOnlyData(OUT UINT8 *Buffer, IN UINT32 BiosStart, IN UINT32 Length,
                                      IN BOOLEAN ShowProgress) {
  WFLASH_TRACE_ENTER("ReadRomBiosOnlyData");
  SMI_ApHookPoint(HOOK_READ_ROM);
  // With no blocks there is no base address from which to count BiosStart.
  if (gRom.Blocks.Count == 0) {
    WFLASH_TRACE_LEAVE("ReadRomBiosOnlyData (SMI_ReadRom fail)");
    return EFI_UNSUPPORTED;
  }
  // For example, with blocks of 0x1000 from 0xFF000000, BiosStart 0x2000 and Length 0x1800, the
  // block at 0xFF002000 is read whole and only 0x800 bytes of the one at 0xFF003000 are read.
  UINT64 From = (UINT64)gRom.Blocks.Blocks[0].Address + BiosStart;
  if (ShowProgress) {
    StartBlockProgress((UINT32)From, Length);
  }
  UINT32 Done = 0;
  for (UINT32 Index = 0; Index < gRom.Blocks.Count && Done < Length; Index++) {
    CONST FlashBlock *Block = &gRom.Blocks.Blocks[Index];
    // A block that starts below From is skipped whole, even if it reaches past From.
    if (Block->Address < From) {
      continue;
    }
    // The last block may reach past the length asked for: read only what fits.
    UINT32 Size = Block->Size < Length - Done ? Block->Size : Length - Done;
    if (ShowProgress) {
      ShowBlockProgress(Block->Address, Block->Size);
    }
    if (SMI_ReadRom(Block->Address, Size, Buffer + Done) != kStatusSuccess) {
      WFLASH_TRACE_LEAVE("ReadRomBiosOnlyData (SMI_ReadRom fail)");
      return EFI_UNSUPPORTED;
    }
    Done += Size;
  }
  WFLASH_TRACE_LEAVE("ReadRomBiosOnlyData");
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI FlashROM(IN CONST UINT8 *Image, IN UINT32 Size) {
  WFLASH_TRACE_ENTER("FlashROM");
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  IMAGE_KIND_STATE *Kind = GetImageKindState();
  // What the region selection of the image left reserved stays so through every later marking.
  KeepRegionSelection(IsRegionUpdateRequested());
  MarkReservedBlock();

  // With the platform check switched off, the firmware must agree to the skip for this image and
  // EC image.
  if (!S.PlatformCheck &&
      !SMI_SkipModelCheckVerify(gRom.RomSize, Kind->EcSize, gFlash.m_pbyNewBiosImage, gFlash.m_pbyEcImage)) {
    ShowRefusal(u"Error: The firmware does not allow the platform check to be skipped.\n");
    WFLASH_TRACE_LEAVE("FlashROM (SMI_SkipModelCheckVerify fail)");
    return FALSE;
  }

  if (S.Confirm) {
    ShowMessage(u"\r\n                Dangerous! Do you want to flash BIOS? (Y/N)\r\n");
    if (!WaitForYes()) {
      ShowRefusal(u"\r\n                Exit by user.\r\n");
      WFLASH_TRACE_LEAVE("FlashROM (Exit by user)");
      return FALSE;
    }
  }

  // Special-area mode exempts the write from the secure-platform refusal and from both the capsule
  // and the OEM paths below.
  BOOLEAN Special = SpecialAreaMode();

  if (!CheckFlashPassword()) {
    WFLASH_TRACE_LEAVE("FlashROM (Password check fail)");
    return FALSE;
  }

  // On a secure platform, a normal image is refused unless special-area mode or the engineering
  // switch is on.
  if (gUpdatePrep.SecurePlatform && !Kind->Secure && !Special && !S.Engineering) {
    if (S.CustomerId == WFLASH_CUSTOMER_ID_1A57) {
      ShowRefusal(u"Please update to the same type of BIOS (v2.x)\r\n");
    } else {
      ShowRefusal(u"It only supports to flash secure BIOS on current platform.\nThe image to be updated is not a "
                  u"secure BIOS.\r\n");
    }
    WFLASH_TRACE_LEAVE("FlashROM (Flash normal BIOS on secure platform.)");
    return FALSE;
  }
  // A secure image on a secure platform goes to the firmware as a capsule and FlashROM ends here.
  // The device is not switched, and TRUE is returned whether or not the completion record was
  // accepted.
  if (gUpdatePrep.SecurePlatform && Kind->Secure && !Special && !S.DirectFlash) {
    if (!UpdateOEMME()) {
      WFLASH_TRACE_LEAVE("FlashROM (UpdateOEMME fail)");
      return FALSE;
    }
    if (!SMI_OemOdmCustom2(1, 0)) {
      WFLASH_TRACE_LEAVE("FlashROM (SMI_OemOdmCustom2 before flash fail)");
      return FALSE;
    }
    if (S.CustomerId == WFLASH_CUSTOMER_ID_1E4A) {
      WriteVarnCommandToVariable();
    }
    UINT8 Action = 0;
    if (!SMI_SecureCapsuleFlash(Image, Size, &Action)) {
      ShowRefusal(u"The BIOS image to be updated is invalid or\r\n onboard BIOS does not support Secure Flash.\r\n");
      WFLASH_TRACE_LEAVE("FlashROM (Invalid image, can't run secure flash)");
      return FALSE;
    }
    SecureFlashShutDown(Action);
    WFLASH_TRACE_LEAVE("FlashROM (Secure update OK)");
    return TRUE;
  }
  if (gRom.OemSecureFlash && !Special && !S.DirectFlash) {
    INT32 Oem = OemSecureFlashStep(Image, Size);
    // OEM_FLASH_CONTINUE falls through to the normal write below. OEM_FLASH_DONE ends with TRUE,
    // and every other answer ends with FALSE.
    if (Oem != OEM_FLASH_CONTINUE) {
      WFLASH_TRACE_LEAVE(Oem == OEM_FLASH_DONE          ? "FlashROM (OEM secure flash OK)"
                         : Oem == OEM_FLASH_NOT_STARTED ? "FlashROM (SMI_OemOdmCustom2 before flash fail)"
                                                        : "FlashROM (Validation fail, not continue to flash.)");
      return Oem == OEM_FLASH_DONE;
    }
  }
  if (!UpdateOEMME()) {
    WFLASH_TRACE_LEAVE("FlashROM (UpdateOEMME fail)");
    return FALSE;
  }

  BOOLEAN Switched = FALSE;
  UINT8 Original = 0;
  if (gFlash.Options.ChipSelectGiven || S.SelectFlashRom) {
    UINT8 Count = 0;
    // A chip select given on the command line wins over the configuration's SelectNumber.
    UINT8 Wanted = (UINT8)(gFlash.Options.ChipSelectGiven ? gFlash.Options.ChipSelect : S.SelectNumber);
    if (!SMI_Z4KGetBiosRomIdx(&Count, &Original)) {
      WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail)");
      return FALSE;
    }
    // The device is switched only when it differs, so Switched, and with it SwitchBack, act only
    // when there is something to undo.
    if (Original != Wanted) {
      if (!SMI_Z4KSetBiosRomIdx(Wanted)) {
        WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail)");
        return FALSE;
      }
      Switched = TRUE;
    }
  }

  // This call announces the start of the write. The closing call passes 2 with 1 after a good
  // write or 2 after a failed one, and the closing call's own failure is only logged.
  if (!SMI_OemOdmCustom2(1, 0)) {
    ShowRefusal(u"Error: The firmware refused the start of flashing.\n");
    // A failed switch back adds only a trace here, because FALSE is returned either way.
    if (!SwitchBack(Switched, Original)) {
      WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail 2)");
    }
    WFLASH_TRACE_LEAVE("FlashROM (SMI_OemOdmCustom2 before flash fail)");
    return FALSE;
  }

  UINT32 PfatHeader = 0;
  UINT32 PfatCertificate = 0;
  BOOLEAN PfatValid = FALSE;
  if (Kind->Pfat) {
    // The PFAT values found here are passed to RunPfatFlash, and PfatValid decides the check
    // below.
    IsPfatImage(Image, Size, &PfatHeader, &PfatCertificate, &PfatValid);
  }
  WriteLog(WFLASH_LOG_TRACE, u"bPfatImage - %d, bPfatValid - %d, bPfatEnable - %d\n", Kind->Pfat, PfatValid,
           Kind->PfatPlatform);
  // A PFAT platform takes only a valid PFAT image. A PFAT image on a platform without PFAT goes
  // down the normal write path.
  if (Kind->Pfat && Kind->PfatPlatform && !PfatValid) {
    ShowRefusal(u"Error : PFAT image NOT valid.\r\n");
    if (!SwitchBack(Switched, Original)) {
      WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail 3)");
    }
    return FALSE;
  }
  BOOLEAN Written;
  // A PFAT image on a board without PFAT: the data in front of its header goes the normal way.
  if (Kind->Pfat && Kind->PfatPlatform) {
    UINT64 PfatCode = 0;
    UINTN PfatResult = RunPfatFlash(Image, Size, PfatHeader, PfatCertificate, 0, &PfatCode);
    ShowPfatResult(PfatResult, PfatCode);
    Written = PfatResult == PFAT_RESULT_SUCCESS;
  } else {
    if (Special) {
      ProcessSecureDataBlock();
    }
    ReProcessBlock(gFlash.m_pbyNewBiosImage);
    if (S.FlatForceFlash) {
      OpenSelectedBlocks();
    }
    // DirectFlash selects the newer normal write. Both writers get the original image, while
    // ReProcessBlock worked on the loaded image buffer.
    Written = S.DirectFlash ? RunNewNormalFlash(Image, Size) : RunNormalFlash(Image, Size);
  }
  if (!Written) {
    if (!SMI_OemOdmCustom2(2, 2)) {
      WriteLog(WFLASH_LOG_ERROR, u"SMI_OemOdmCustom2 after flash fail\n");
    }
    if (!SwitchBack(Switched, Original)) {
      WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail 4)");
      return FALSE;
    }
    WFLASH_TRACE_LEAVE("FlashROM (Write fail)");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_TRACE, u"Flash Completed\n");
  if (!SMI_OemOdmCustom2(2, 1)) {
    WriteLog(WFLASH_LOG_ERROR, u"SMI_OemOdmCustom2 after flash fail\n");
  }
  if (!SwitchBack(Switched, Original)) {
    WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail 6)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("FlashROM");
  return TRUE;
}

BOOLEAN EFIAPI RunShellUpdate(IN CONST UINT8 *Image, IN UINT32 Size) {
  WFLASH_TRACE_ENTER("RunShellUpdate");
  WFLASH_SETTINGS &S = gFlash.Settings;
  gShellUpdate.Image = Image;
  gShellUpdate.ImageSize = Size;
  gShellUpdate.SecureCompletionDone = FALSE;
  // KvoProcessor forces SkipRegionCheck on for the rest of this run, because it writes into the
  // shared settings.
  if (gFlash.KvoProcessor) {
    S.SkipRegionCheck = TRUE;
  }
  // A BIOS-only image forces RegionBios on.
  if (Image != NULL && IsBiosOnlyImg(Image, Size)) {
    S.RegionBios = TRUE;
  }

  // A failed BVDT map stops the update only when the map is needed for the ROM map or a platform
  // query. A NULL image skips the load.
  if (Image != NULL && !LoadBvdtRomMap(Image, Size) && (S.UseBvdtRomMap || S.QueryPlatformInfo)) {
    ShowRefusal(u"Error: Get BVDT ROM map failed\r\n");
    WFLASH_TRACE_LEAVE("RunShellUpdate (Get BVDT ROM map filed)");
    return FALSE;
  }

  // A negative answer is a failure and QUERY_ANSWERED ends the command with success. Any other
  // answer goes on to the update.
  INTN Query = ProcessQueryCommand();
  if (Query < 0) {
    WFLASH_TRACE_LEAVE("RunShellUpdate (Process query command fail)");
    return EndUpdate(FALSE);
  }
  if (Query == QUERY_ANSWERED) {
    WFLASH_TRACE_LEAVE("RunShellUpdate (Process query command success)");
    return EndUpdate(TRUE);
  }

  if (Image == NULL) {
    ShowMessage(u"No image file name input\n");
    ShowUsageExample();
    WFLASH_TRACE_LEAVE("RunShellUpdate (Input buffer is NULL)");
    return EndUpdate(FALSE);
  }

  if (!VerifyRbuImage(Image, Size)) {
    WFLASH_TRACE_LEAVE("RunShellUpdate (RBU image check fail)");
    return EndUpdate(FALSE);
  }

  if (!InitialSmi(TRUE)) {
    WFLASH_TRACE_LEAVE("RunShellUpdate (InitialSmi fail)");
    return EndUpdate(FALSE);
  }

  // This runs before gUpdatePrep.SecurePlatform is read below and in FlashROM.
  IsSecurePlatformCheck();
  // An image signed by an older security-flash signer is the firmware's to refuse when it verifies
  // the capsule (48h): neither the image nor the probe's answer carries a signer version to compare.
  if (gUpdatePrep.SecurePlatform && GetImageKindState()->Secure && !gUpdatePrep.SpecificMethod) {
    ShowRefusal(u"Platform Secure flash not support specific method.\r\n");
    WFLASH_TRACE_LEAVE("RunShellUpdate (Platform Secure flash not support specific method)");
    return FALSE;
  }

  IsOemSecurePlatformCheck(Size);

  if (!SetupPasswordGate()) {
    WFLASH_TRACE_LEAVE("RunShellUpdate (Check setup password fail)");
    return FALSE;
  }

  // EcPercent wins over EcOnly when both are set.
  if (S.EcPercent) {
    BOOLEAN Done = EcForceFlashWithPercentage();
    WFLASH_TRACE_LEAVE(Done ? "RunShellUpdate (EcForceFlashWithPercentage success)"
                            : "RunShellUpdate (EcForceFlashWithPercentage fail)");
    return EndUpdate(Done);
  }
  if (S.EcOnly) {
    BOOLEAN Done = EcForceFlash();
    WFLASH_TRACE_LEAVE(Done ? "RunShellUpdate (EcForceFlash success)" : "RunShellUpdate (EcForceFlash fail)");
    return EndUpdate(Done);
  }
  // After the FSA update, the completion with 0 is sent here only if the secure path has not
  // already sent one.
  if (S.FixedGiven) {
    if (!UpdateFSAMain(Image, Size)) {
      WFLASH_TRACE_LEAVE("RunShellUpdate (Update FSA fail)");
      return FALSE;
    }
    WFLASH_TRACE_LEAVE("RunShellUpdate (Update FSA success)");
    if (!gShellUpdate.SecureCompletionDone) {
      SMI_FlashComplete(0);
    }
    return TRUE;
  }

  PrepareImageChecks();
  if (!LoadFileEx(Image, Size)) {
    WFLASH_TRACE_LEAVE("RunShellUpdate (Load file fail)");
    return FALSE;
  }

  // Any answer other than FDM_RESULT_CONTINUE halts the flash, and the ALP refusal adds its own
  // explanation first.
  UINT32 FdmResult = FdmCompareWithScreen(gFlash.m_pbyNewBiosImage, gRom.RomSize, gRom.RomBase);
  if (FdmResult != FDM_RESULT_CONTINUE) {
    if (FdmResult == FDM_RESULT_ALP_REFUSED) {
      ShowMessage(u"Current BIOS doesn't support to flash private table area, please contact vendor for more "
                  u"detail.\r\n");
    }
    ShowMessage(u"Flashing halted.\r\n");
    WFLASH_TRACE_LEAVE("The FDM region between image file and platform doesn't equal");
    return FALSE;
  }

  // The new image needs platform information unless a forced flat flash, a specific block or the
  // engineering switch is given.
  if (!S.FlatForceFlash && !S.PbiGiven && !S.Engineering && !SearchBvdt(gFlash.m_pbyNewBiosImage, gRom.RomSize, NULL)) {
    ShowRefusal(u"Error: The new image has no platform information (BVDT).\n");
    WFLASH_TRACE_LEAVE("RunShellUpdate (Get new image info fail)");
    return FALSE;
  }

  if (S.SmbiosPreserve && !PreserveSmbiosStructures(gFlash.m_pbyNewBiosImage)) {
    WFLASH_TRACE_LEAVE("RunShellUpdate (SMBIOS preservation fail)");
    return FALSE;
  }

  GetSecureDataMap();

  // The cursor is hidden during the write and restored whatever the result.
  ShowCursor(FALSE);
  BOOLEAN Flashed = FlashROM(Image, Size);
  ShowCursor(TRUE);
  if (!Flashed) {
    // A failed write always reports completion code 1, even after a secure completion.
    SMI_FlashComplete(1);
    WFLASH_TRACE_LEAVE("RunShellUpdate (Update BIOS Fail!)");
    return FALSE;
  }

  if (!FunctionsAfterFlash()) {
    // The BIOS is written but the EC step is not: the run fails, and the firmware hears it as a failed update.
    ShowRefusal(u"Error: The EC update failed after the BIOS was updated.\r\n");
    if (!gShellUpdate.SecureCompletionDone) {
      SMI_FlashComplete(1);
    }
    WFLASH_TRACE_LEAVE("RunShellUpdate (FunctionsAfterFlash Fail!)");
    return FALSE;
  }

  if (S.Pause) {
    // With the pause setting, the second configured message is shown before waiting for a key.
    ShowMessage(u"%a\n", S.Message[1]);
    WaitForKey();
  }

  if (!gShellUpdate.SecureCompletionDone) {
    SMI_FlashComplete(0);
  }
  WFLASH_TRACE_LEAVE("RunShellUpdate");
  return TRUE;
}

EFI_STATUS EFIAPI AppCmdWriteRomFromFile(IN CONST CHAR16 *Path, IN BOOLEAN FromPackage) {
  WFLASH_TRACE_ENTER("AppCmdWriteRomFromFile");
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  // Any break that leaves Result unset reports EFI_UNSUPPORTED.
  EFI_STATUS Result = EFI_UNSUPPORTED;
  ShowVersionBanner(FALSE);
  if (!Summarized()) {
    ShowMessage(u"                      Loading New BIOS Image File: ");
  }

  UINT8 *FileBuffer = NULL;
  UINTN FileSize = 0;
  CONST UINT8 *Image = NULL;
  UINT32 ImageSize = 0;
  BOOLEAN Updated = FALSE;
  if (FromPackage) {
    // A package image stays owned by the package. Only FileBuffer, set in the file branch, is
    // freed at the end.
    if (!GetPackageRom(&Image, &ImageSize)) {
      ShowMessage(u"ERROR\n");
      ShowRefusal(u"Error: The package carries no BIOS image.\n");
      WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Read file failed)");
      return EFI_UNSUPPORTED;
    }
  } else {
    EFI_STATUS Read = LoadFileToBuffer(Path, FALSE, &FileBuffer, &FileSize);
    // A file larger than 4 GiB cannot be passed on as a UINT32 size and is reported as
    // EFI_BAD_BUFFER_SIZE.
    if (EFI_ERROR(Read) || FileSize > MAX_UINT32) {
      if (FileBuffer != NULL) {
        FreePool(FileBuffer);
      }
      ShowMessage(u"ERROR\n");
      ShowRefusal(u"Error: Cannot read the image file %s - %r\n", Path, EFI_ERROR(Read) ? Read : EFI_BAD_BUFFER_SIZE);
      WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Read file failed)");
      return EFI_UNSUPPORTED;
    }
    Image = FileBuffer;
    ImageSize = (UINT32)FileSize;
  }
  if (!Summarized()) {
    ShowMessage(u"Done\n\n");
  }

  // A single pass, so that every break reaches the one release of FileBuffer.
  do {
    if (FromPackage && !VerifyRbuImage(Image, ImageSize)) {
      break;
    }
    // A specific protect block update is the whole command and ends before any identification or
    // power check.
    if (S.PbiGiven) {
      if (!UpdataSpecificProtectBlockByBuffer((UINT8)S.Pbi, Image, ImageSize)) {
        WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Flash specific block failed)");
        break;
      }
      WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Flash specific block successed)");
      Result = EFI_SUCCESS;
      break;
    }

    // A secure image supplies its own configuration only when no configuration file was loaded in
    // this run. If that load fails, the command stops.
    if (IsSecureImageCheck(Image, ImageSize) && !gFlash.IniLoaded && !LoadIniFromImage(Image, ImageSize)) {
      ShowRefusal(u"Error: Load settings failed!\n");
      WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Load ini from secure capsule failed)");
      break;
    }

    if (GetImageKindState()->UpdateVia32h && gUpdatePrep.SecurePlatform) {
      UINT8 Action = 0;
      if (SMI_SecureCapsuleFlash(Image, ImageSize, &Action)) {
        SecureFlashShutDown(Action);
        // This value is 1, which EFI_ERROR does not count as an error, so the dispatcher in
        // RunShellFlash treats the hand-over as success.
        Result = kSecureUpdateHandedOver;
        break;
      }
      ShowRefusal(u"Updata Native Me failed \r\n");
      WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Updata Native Me failed)");
      break;
    }

    // Identification is skipped for EC-only and fixed requests, so mNewRecord keeps its earlier
    // contents for them.
    BOOLEAN Identify = !EcOnlyRequest() && !S.FixedGiven;
    if (Identify) {
      EFI_STATUS Status = GetPlatformInfoFromImageBuffer(Image, ImageSize, &mNewRecord);
      if (EFI_ERROR(Status)) {
        if (S.FlatForceFlash) {
          ShowRefusal(u"Error: Get target platform info - %r\n", Status);
          WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Get onboard platform information failed)");
        } else {
          ShowRefusal(u"Error: Get image platform info - %r\n", Status);
          WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Get image platform information failed)");
        }
        Result = Status;
        break;
      }
      WriteLog(WFLASH_LOG_TRACE, u" [Functional Switch]\n Model Name : %d\n Version : %d\n", gFlash.Config.DisplayId,
               gFlash.Config.VersionInfo);
      WriteLog(WFLASH_LOG_TRACE, u" [BIOS Control Switch]\n Model Name : %d\n Version : %d\n",
               gFlash.PlatformSwitch.IdDisplay, gFlash.PlatformSwitch.VersionInfo);
      FillIdentification();
      WriteLog(WFLASH_LOG_TRACE, u" Display Platform : %d\n Display Version : %d\n", S.IdDisplay, S.VersionInfo);
      // With -sb or -sc the requested lines are the whole command, and nothing is written.
      if (S.ShowNewId || S.ShowCurrentId) {
        ShowRequestedIdentification();
        Result = EFI_SUCCESS;
        break;
      }
      ShowIdentification();
    }

    if (!InitialSmi(TRUE)) {
      ShowRefusal(u"Flash interface initial failure! \n");
      WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (Init SMI failed)");
      break;
    }

    SMI_POWER_RECORD Power = GetPowerStatus();
    // AcPresent is in the low bits, the battery flag at bit 8, the limit in bits 16 to 23 and the
    // charge in bits 24 to 31. For example, AC present, a battery, limit 20 and charge 80 pack as
    // 0x50140101.
    UINT32 PowerStatus = (UINT32)Power.AcPresent | ((UINT32)(Power.BatteryPresent == kPowerBatteryPresent) << 8) |
                         ((UINT32)Power.BatteryLimit << 16) | ((UINT32)Power.BatteryCharge << 24);
    if (!CheckPowerStatus(PowerStatus)) {
      WFLASH_TRACE_LEAVE("AppCmdWriteRomFromFile (AC DC check failed)");
      break;
    }

    // This marks that the update was tried. Together with a success, it only decides the closing
    // trace.
    Updated = TRUE;
    if (!RunShellUpdate(Image, ImageSize)) {
      Result = EFI_UNSUPPORTED;
      break;
    }
    Result = EFI_SUCCESS;
    if (Summarized()) {
      ShowMessage(u"\n");
    } else {
      ShowMessage(u"                           Update Progress: Completed  \n\n");
      ShowFinalizingMessages();
    }
  } while (FALSE);

  if (FileBuffer != NULL) {
    FreePool(FileBuffer);
  }
  if (Updated || Result == EFI_SUCCESS) {
    WFLASH_TRACE_LEAVE(Result == EFI_SUCCESS ? "AppCmdWriteRomFromFile" : "AppCmdWriteRomFromFile (Update failed)");
  }
  return Result;
}

CONST Z4K_PLATFORM_INFO_RECORD *EFIAPI GetNewImageRecord(VOID) {
  // This points at the module's record, whose contents are those of the last image identified by
  // AppCmdWriteRomFromFile.
  return &mNewRecord;
}
