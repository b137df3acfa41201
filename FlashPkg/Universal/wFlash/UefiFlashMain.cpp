/** @file
  The unattended flow (UefdIrureMain) and its single-target updates.
**/
#include "UefiFlashMain.h"

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>
#include <Qelsa.h>
#include "BVDT/BVDT.h"
#include "Completion.h"
#include "FlashVariables.h"
#include "IniSettings.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "SecureUpdate.h"
#include "ShellFlashFlow.h"
#include "SingleRegion.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

// Size of the last-error text buffer in characters. RunCarriedRegions passes it to
// SMI_GetLastErrorText as the buffer's capacity.
CONST UINTN kErrorTextChars = 80;
// The value of BatteryPresent in the power record that counts as a battery being present. Any
// other value leaves bit 8 of the packed power status clear.
CONST UINT8 kPowerBatteryPresent = 1;

// Platform record parsed from the carried BIOS image. AppSecureUpdate zeroes and fills it before
// ShowNames reads it, so an image without a model name leaves ModelName[0] at 0 and the current
// name is shown in its place.
Z4K_PLATFORM_INFO_RECORD mImageRecord;

// The payload is stored directly after the block header, so the data starts
// sizeof(WFLASH_EMBEDDED_BLOCK) bytes past the block pointer.
CONST UINT8 *BlockData(CONST WFLASH_EMBEDDED_BLOCK *Block) {
  return (CONST UINT8 *)Block + sizeof(WFLASH_EMBEDDED_BLOCK);
}

// A missing block and a block with DataSize 0 are both treated as carrying nothing.
BOOLEAN HasData(CONST WFLASH_EMBEDDED_BLOCK *Block) {
  return Block != NULL && Block->DataSize != 0;
}

// Every return from UefdIrureMain goes through here, including the one after a failed QelsaInit,
// so QelsaRelease runs on each exit path.
BOOLEAN ExitMain(BOOLEAN Result) {
  QelsaRelease();
  return Result;
}

/// The carried configuration, through a runtime-data copy that LoadOption may rewrite.
BOOLEAN LoadCarriedConfiguration() {
  // The configuration text is required; without it the unattended run stops before the firmware is
  // queried.
  WFLASH_EMBEDDED_BLOCK *Ini = gFlash.Blocks[WFlashBlockIniImage];
  if (!HasData(Ini)) {
    Print(u"Error: Settings buffer is empty!\n");
    return FALSE;
  }
  UINT32 Length = Ini->DataSize;
  // One byte beyond DataSize is zeroed, so the copied text always ends in a NUL terminator.
  CHAR8 *Text = (CHAR8 *)AllocateRuntimeZeroPool(Length + 1);
  if (Text == NULL) {
    Print(u"Error: AllocatePool file buffer - %r\n", EFI_OUT_OF_RESOURCES);
    return FALSE;
  }
  CopyMem(Text, BlockData(Ini), Length);
  CheckLoadOption(Text, &Length);
  // Settings taken from a variable replace the carried text entirely; the text is loaded only when
  // no variable supplied them.
  if (!LoadOptionFromVariable()) {
    // CheckLoadOption normalised the copy in place; it is loaded as it now stands.
    LoadOption(Text, &Length);
  }
  // The text mode is chosen only after the settings are loaded, because Quiet comes from them.
  if (!gFlash.Settings.Quiet) {
    ChooseTextMode();
  }
  FreePool(Text);
  return TRUE;
}

VOID ShowNames(CONST Z4K_PLATFORM_INFO_RECORD *Current) {
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  CONST CHAR16 *NewModel = mImageRecord.ModelName[0] != 0 ? mImageRecord.ModelName : Current->ModelName;
  if (S.SummarizeDisplay) {
    if (S.IdDisplay) {
      ShowMessage(u"        Platform    Name: %s\n", Current->ModelName);
    }
    if (S.VersionInfo) {
      ShowMessage(u"        Current  Version: %s\n", Current->BiosVersion);
      ShowMessage(u"        Update   Version: %s\n", mImageRecord.BiosVersion);
    }
    return;
  }
  if (S.IdDisplay) {
    ShowMessage(u"                  Current BIOS Model Name: %s\n", Current->ModelName);
    ShowMessage(u"                  New     BIOS Model Name: %s\n", NewModel);
  }
  if (S.VersionInfo) {
    ShowMessage(u"                  Current System BIOS Version: %s\n", Current->BiosVersion);
    ShowMessage(u"                  New     BIOS  Image Version: %s\n", mImageRecord.BiosVersion);
  }
}

BOOLEAN PowerAllowsUpdate() {
  SMI_POWER_RECORD Power = GetPowerStatus();
  // For this customer ID the power check is skipped and the update is always allowed, although the
  // power status is still read first.
  if (gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1E4A) {
    return TRUE;
  }
  // Packs the power record into one word: AC presence in the low byte, the battery-present flag at
  // bit 8, the limit in bits 16 to 23 and the charge in bits 24 to 31. For example, AC 1, a
  // battery present, limit 20 and charge 80 give 0x50140101.
  UINT32 Status = (UINT32)Power.AcPresent | ((UINT32)(Power.BatteryPresent == kPowerBatteryPresent) << 8) |
                  ((UINT32)Power.BatteryLimit << 16) | ((UINT32)Power.BatteryCharge << 24);
  return CheckPowerStatus(Status);
}

/// The carried ME, ISH and PDT blocks in turn, each only when it has data, up to the first failure.
BOOLEAN RunCarriedRegions() {
  BOOLEAN Result = TRUE;
  if (HasData(gFlash.Blocks[WFlashBlockMeImage])) {
    Result = UpdateMeOnly();
  }
  // Each later region runs only while the earlier ones succeeded. A failed ME update therefore
  // skips both ISH and PDT.
  if (Result && HasData(gFlash.Blocks[WFlashBlockIshImage])) {
    Result = UpdateQelsa32hByType(gFlash.Blocks[WFlashBlockIshImage], QELSA32H_TYPE_ISH);
  }
  if (Result && HasData(gFlash.Blocks[WFlashBlockPdtImage])) {
    Result = UpdateQelsa32hByType(gFlash.Blocks[WFlashBlockPdtImage], QELSA32H_TYPE_PDT);
  }
  CHAR16 Text[kErrorTextChars];
  // On failure the firmware's last error text is shown and the run waits for a key, so the message
  // stays readable before the run ends.
  if (!Result && SMI_GetLastErrorText(Text, kErrorTextChars, TRUE)) {
    ShowMessage(u"%s", Text);
    WaitForKey();
  }
  // The end of the flash is reported with 0 whatever the result, so the firmware is always told
  // this process finished.
  SMI_FlashComplete(0);
  return Result;
}

} // namespace

BOOLEAN EFIAPI UefdIrureMain(VOID) {
  ResetIniSettings();
  InitialFunctionalSwitch(FALSE);
  SMI_ResetState();
  RomRunReset();
  if (QelsaInit() != 0) {
    return ExitMain(FALSE);
  }
  // The hook point is raised before the configuration is loaded, and therefore before any setting
  // can affect it.
  SMI_ApHookPoint(1);
  if (!LoadCarriedConfiguration()) {
    return ExitMain(FALSE);
  }
  WriteLog(WFLASH_LOG_DETAIL, u"Working directory: %s\n", gFlash.Binding.WorkingDirectory);
  WriteLog(WFLASH_LOG_DETAIL, u"SMI command port: %x, software SMI: %x\n", gFlash.Smi.CommandPort,
           gFlash.Smi.SwSmiValue);
  SMI_OEMODMCustomization();
  SMI_IDENTIFY_RECORD Identify;
  if (SMI_IsSupport(&Identify) != SMI_SUPPORTED) {
    ShowRefusal(u"Platform not support! %d, %d", Identify.Ch, Identify.Cl);
    return ExitMain(FALSE);
  }
  // The customer ID must be stored here, before AppSecureUpdate, because PowerAllowsUpdate and
  // other code read it from the settings.
  gFlash.Settings.CustomerId = Identify.CustomerId;
  if (!InitGetPlatformInfo()) {
    return ExitMain(FALSE);
  }
  ShowPowerWarningBanner();
  return ExitMain(AppSecureUpdate());
}

BOOLEAN EFIAPI AppSecureUpdate(VOID) {
  WFLASH_TRACE_ENTER("AppSecureUpdate");
  ShowVersionBanner(FALSE);
  WFLASH_EMBEDDED_BLOCK *Bios = gFlash.Blocks[WFlashBlockBiosImage];
  // When no BIOS image is carried, only the ME, ISH and PDT blocks are flashed. Power is not
  // checked and no names are shown on this path.
  if (!HasData(Bios)) {
    BOOLEAN Result = RunCarriedRegions();
    WFLASH_TRACE_LEAVE(Result ? "AppSecureUpdate" : "AppSecureUpdate (Single region update failed)");
    return Result;
  }
  ZeroMem(&mImageRecord, sizeof(mImageRecord));
  EFI_STATUS Status = GetPlatformInfoFromImageBuffer(BlockData(Bios), Bios->DataSize, &mImageRecord);
  if (EFI_ERROR(Status)) {
    ShowRefusal(u"Error: Get image platform info - %r\n", Status);
    WFLASH_TRACE_LEAVE("AppSecureUpdate (Get Image info failed)");
    return FALSE;
  }
  ShowNames(SMI_GetCurrentPlatformRecord());
  if (!PowerAllowsUpdate()) {
    WFLASH_TRACE_LEAVE("AppSecureUpdate (Check power failed)");
    return FALSE;
  }
  ShowMessage(u"\n\n");
  WFLASH_EMBEDDED_BLOCK *Ec = gFlash.Blocks[WFlashBlockEcImage];
  // The EC image is optional: an empty or missing EC block is passed as NULL with length 0.
  BOOLEAN Result = RunSecureUpdate(BlockData(Bios), Bios->DataSize, HasData(Ec) ? BlockData(Ec) : NULL,
                                   HasData(Ec) ? Ec->DataSize : 0);
  ShowMessage(u"\n");
  WFLASH_TRACE_LEAVE("AppSecureUpdate");
  return Result;
}

BOOLEAN EFIAPI UpdateMeOnly(VOID) {
  WFLASH_TRACE_ENTER("UpdateMeOnly");
  WriteLog(WFLASH_LOG_DETAIL, u"Update Native ME only\r\n");
  ShowProgressText(u"\r\n                           Start Native ME Update\r\n\r\n");
  CONST WFLASH_EMBEDDED_BLOCK *Me = gFlash.Blocks[WFlashBlockMeImage];
  CONST WFLASH_EMBEDDED_BLOCK *Oem = gFlash.Blocks[WFlashBlockOemId];
  // The OEM ID block is passed only when it is longer than QELSA32H_EXTRA_MIN. A 16-byte block is
  // passed; a 15-byte one is not.
  BOOLEAN WithOem = Oem != NULL && Oem->DataSize > QELSA32H_EXTRA_MIN;
  BOOLEAN Result =
      UpdateNativeMe(BlockData(Me), Me->DataSize, WithOem ? BlockData(Oem) : NULL, WithOem ? Oem->DataSize : 0);
  if (Result) {
    ShowProgressText(u"\r%s", u"                           Updating Native ME completed.\r\n");
  } else {
    WFLASH_TRACE_LEAVE("UefdIrureMain(Update Native ME failed)");
    ShowMessage(u"\r\n%s", u"                           Updating Native ME failed.\r\n");
  }
  WFLASH_TRACE_LEAVE("UefdIrureMain(Update Native ME Only)");
  return Result;
}

BOOLEAN EFIAPI UpdateQelsa32hByType(IN CONST WFLASH_EMBEDDED_BLOCK *Block, IN UINT8 Type) {
  WFLASH_TRACE_ENTER("UpdateQelsa32hByType");
  CONST CHAR16 *Name = Qelsa32hTypeName(Type);
  WriteLog(WFLASH_LOG_DETAIL, u"Update %s only\r\n", Name);
  ShowProgressText(u"\r\n                           Start %s Update\r\n\r\n", Name);
  // The type selects the region. The name is used only for the log and the progress text.
  BOOLEAN Result = UpdateCommonQelsa32h(BlockData(Block), Block->DataSize, Type);
  ShowProgressText(u"\r\n");
  if (Result) {
    ShowProgressText(u"                           Updating %s completed.\r\n", Name);
  } else {
    ShowMessage(u"                           Updating %s failed.\r\n", Name);
  }
  WFLASH_TRACE_LEAVE("UefdIrureMain(Update QELSA 32H Only)");
  return Result;
}
