/** @file
  The in-memory secure update of an image the engine already holds: load the
  image and its EC image, check them, then write the selected ROMs (both
  chips of a dual-ROM board), hand a PFAT image to the firmware, restore the
  factory copy when asked, and finish with the EC step and the completion.
**/
#include "SecureUpdate.h"
#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include "BVDT/BVDT.h"
#include "Completion.h"
#include "EcUpdate.h"
#include "NewRomCheck.h"
#include "NormalFlash.h"
#include "PfatBrick/PfatFlash.h"
#include "QueryCommand.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "SecureFlash.h"
#include "ShellUpdate.h"
#include "SingleRegion.h"
#include "SmbiosPreserve.h"
#include "UpdatePrep.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

// Codes of the status-report and display hooks.
CONST UINT32 kReportStart = 1;
CONST UINT32 kReportFailed = 129;
CONST UINT32 kReportWriteFailed = 130;
CONST UINT8 kShowFailed = 129;
CONST UINT8 kShowWriteFailed = 131;
CONST INT32 kFlashDone = 1;
CONST INT32 kFlashFailed = -1;
CONST INT32 kFlashRestoreFailed = 0;
// What the PFAT update does once the last chunk has gone: the completion call follows.
CONST UINT8 kPfatNoAction = 0;

/// The file buffer: allocated by the first call with that call's size, kept for the process.
UINT32 mFileCapacity = 0;
UINT32 mFileSize = 0;

/// The ROM selection of FlashROM_S: restored on every way out.
struct RomSelection {
  BOOLEAN Switched;
  UINT8 Original;
};

BOOLEAN Restore(CONST RomSelection &Selection) {
  return !Selection.Switched || SMI_Z4KSetBiosRomIdx(Selection.Original);
}

VOID ReportFailure(UINT32 Code, UINT8 Show) {
  ReportStatusHook(Code, 0);
  ShowProgressHook(Show);
}

/// The checks compare against the running firmware; the image goes to the new-image buffer.
VOID PrepareChecks() {
  IMAGE_CHECK_CONTEXT *Context = GetImageCheckContext();
  Context->FirmwareVersion = SMI_GetQelsaVersion();
  Context->Current = SMI_GetCurrentPlatformRecord();
  CONST Z4K_PLATFORM_SWITCHES *Firmware = SMI_GetPlatformSwitches();
  FillPlatformCheckSettings(Firmware->SameVersionAllowed, SMI_IsATpInForce(), &Context->Checks);
  Context->Checks.SkipModelCheck = Context->Checks.SkipModelCheck || Firmware->SkipModelCheck;
  Context->RomBuffer = gFlash.m_pbyNewBiosImage;
  Context->RomSize = gRom.RomSize;
}

/// A PFAT image carried in the engine file itself, on a platform that takes PFAT: its update. The
/// header and the certificate come as blocks of their own behind the firmware image, so the search
/// runs over the whole embedded area, not only the image's data.
INT32 PfatUpdate(CONST RomSelection &Selection, BOOLEAN *Ran) {
  *Ran = FALSE;
  WFLASH_EMBEDDED_BLOCK *Block = gFlash.Blocks[WFlashBlockBiosImage];
  if (Block == NULL || gFlash.EmbeddedImage == NULL || Block->DataSize == 0) {
    return kFlashDone;
  }
  UINT32 Header = 0, Certificate = 0;
  BOOLEAN Valid = FALSE;
  BOOLEAN Image = IsPfatImage(gFlash.EmbeddedImage, gFlash.EmbeddedLength, &Header, &Certificate, &Valid);
  // The platform is asked only about a PFAT image.
  BOOLEAN Enable = Image && IsPfatSupport();
  WriteLog(WFLASH_LOG_TRACE, u"bPfatImage - %d, bPfatValid - %d, bPfatEnable - %d\n", Image, Valid, Enable);
  if (!Image || !Enable) {
    return kFlashDone;
  }
  *Ran = TRUE;
  if (!Valid) {
    ShowMessage(u"Error : PFAT image NOT valid.\r\n");
    if (!Restore(Selection)) {
      WFLASH_TRACE_LEAVE("FlashROM (PFAT SMI_SetBiosRomIdx fail 3)");
    }
    return kFlashFailed;
  }
  UINT64 Code = 0;
  UINTN Result = RunPfatFlash(gFlash.EmbeddedImage, gFlash.EmbeddedLength, Header, Certificate, kPfatNoAction, &Code);
  if (Result == PFAT_RESULT_SUCCESS) {
    ShowMessage(u"\r\n");
    WFLASH_TRACE_LEAVE("FlashROM_S (PFAT update complete)");
    return kFlashDone;
  }
  ShowPfatResult(Result, Code);
  SMI_OemOdmCustom2(2, 2);
  if (!Restore(Selection)) {
    WFLASH_TRACE_LEAVE("FlashROM_S (PFAT SMI_SetBiosRomIdx fail 3)");
  }
  return kFlashFailed;
}

/**
  Dual ROM writes chip 1 from the image's second ROM-size half: without both
  halves in the new-image buffer that chip would get bytes never loaded, or
  the copy would read past the buffer's end.
**/
BOOLEAN DualImageHeld() {
  if (GetImageKindState()->DualRom) {
    return TRUE;
  }
  ShowRefusal(u"Error: Dual ROM needs an image of two ROM-size halves (2 x %u bytes).\r\n"
              u"The image has %u bytes; the new-image buffer holds %u bytes.\r\n",
              gRom.RomSize, GetImageKindState()->PayloadSize, WFLASH_NEW_IMAGE_BUFFER_SIZE);
  return FALSE;
}

/// The write of one chip, then the factory copy restore when asked; the ROM index is restored on failure.
INT32 WriteChip(CONST RomSelection &Selection) {
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  UINT8 *Image = gFlash.m_pbyNewBiosImage;
  if (!(S.DirectFlash ? RunNewNormalFlash(Image, gRom.RomSize) : RunNormalFlash(Image, gRom.RomSize))) {
    SMI_OemOdmCustom2(2, 2);
    if (!Restore(Selection)) {
      WFLASH_TRACE_LEAVE("FlashROM_S (SMI_SetBiosRomIdx fail 3)");
    }
    return kFlashFailed;
  }
  if (S.FactoryCopyRestore && !SMI_FactoryCopyRestore()) {
    ShowMessage(u"Flash process will be terminated!\r\n  Restoring factory copy failed.\r\n  It may cause by onboard "
                u"BIOS doesn't support the QELSA interface of factory copy restore.\r\n  Please contact OEM BIOS "
                u"engineer to add the feature.\r\n\r\n  Press any key to end flash process.\r\n  ");
    WaitForKey();
    SMI_OemOdmCustom2(2, 2);
    if (!Restore(Selection)) {
      WFLASH_TRACE_LEAVE("FlashROM_S (SMI_SetBiosRomIdx fail 4)");
    }
    return kFlashFailed;
  }
  if (gRom.Blocks.Count != 0) {
    CONST FlashBlock *Last = &gRom.Blocks.Blocks[gRom.Blocks.Count - 1];
    ShowBlockProgress(Last->Address, Last->Size);
  }
  return kFlashDone;
}

} // namespace

BOOLEAN EFIAPI LoadImage_S(IN CONST UINT8 *Image, IN UINT32 Size, IN CONST UINT8 *EcImage OPTIONAL, IN UINT32 EcSize) {
  WFLASH_TRACE_ENTER("LoadImage_S");
  if (gFlash.ImageWork == NULL) {
    gFlash.ImageWork = (UINT8 *)AllocatePool(Size);
    mFileCapacity = gFlash.ImageWork == NULL ? 0 : Size;
  }
  if (gFlash.ImageWork == NULL) {
    WFLASH_TRACE_LEAVE("LoadImage_S (Allocate BIOS memory fail)");
    return FALSE;
  }
  // The buffer was sized by the first call: a larger image is refused, not copied past its end.
  if (Image == NULL || Size == 0 || Size > mFileCapacity) {
    ShowRefusal(u"Error: The image (%u bytes) does not fit the file buffer (%u bytes).\r\n", Size, mFileCapacity);
    WFLASH_TRACE_LEAVE("LoadImage_S (Image larger than the file buffer)");
    return FALSE;
  }
  CopyMem(gFlash.ImageWork, Image, Size);
  mFileSize = Size;
  GetImageKindState()->EcSize = EcSize;
  if (EcSize == 0) {
    WFLASH_TRACE_LEAVE("LoadImage_S");
    return TRUE;
  }
  if (EcImage == NULL || EcSize > WFLASH_EC_IMAGE_BUFFER_SIZE) {
    if (EcImage == NULL) {
      ShowRefusal(u"Error: An EC size (%u bytes) was given with no EC image.\r\n", EcSize);
    } else {
      ShowRefusal(u"Error: The EC image is larger than 2 MiB (%u bytes).\r\n", EcSize);
    }
    GetImageKindState()->EcSize = 0;
    WFLASH_TRACE_LEAVE("LoadImage_S (EC size too big)");
    return FALSE;
  }
  if (SMI_EcIsSupport(EcSize) == -1) {
    FreePool(gFlash.ImageWork);
    gFlash.ImageWork = NULL;
    GetImageKindState()->EcSize = 0;
    WFLASH_TRACE_LEAVE("LoadImage_S (SMI_EcIsSupport fail)");
    return FALSE;
  }
  if (gFlash.m_pbyEcImage == NULL) {
    gFlash.m_pbyEcImage = (UINT8 *)AllocateZeroPool(WFLASH_EC_IMAGE_BUFFER_SIZE);
  }
  if (gFlash.m_pbyEcImage == NULL) {
    FreePool(gFlash.ImageWork);
    gFlash.ImageWork = NULL;
    GetImageKindState()->EcSize = 0;
    WFLASH_TRACE_LEAVE("LoadImage_S (Allocate EC memory fail)");
    return FALSE;
  }
  TakeEcImageIntoBuffer(EcImage, EcSize);
  WFLASH_TRACE_LEAVE("LoadImage_S");
  return TRUE;
}

BOOLEAN EFIAPI GetNewBiosImage_S(IN UINT32 Size) {
  WFLASH_TRACE_ENTER("GetNewBiosImage_S");
  GetVarnCommandFromVariable();
  PrepareChecks();
  IMAGE_CHECK_CONTEXT *Context = GetImageCheckContext();
  if (!NewROMFileCheck(gRom.RomSize, Size, gFlash.ImageWork)) {
    WFLASH_TRACE_LEAVE("GetNewBiosImage_S (New rom file check fail)");
    return FALSE;
  }
  if (!SMI_SpecificCheckByBios(gFlash.m_pbyNewBiosImage, gRom.RomSize, 1)) {
    WFLASH_TRACE_LEAVE("GetNewBiosImage_S (SpecificCheckByBios fail)");
    return FALSE;
  }
  CONST CHAR16 *Model = Context->Current != NULL ? Context->Current->ModelName : u"";
  CONST CHAR16 *Version = Context->Current != NULL ? Context->Current->BiosVersion : u"";
  EFI_STATUS Status = CheckNewRomFVPlatformInfo(gFlash.m_pbyNewBiosImage, gRom.RomSize, Context->FirmwareVersion, Model,
                                                Version, &Context->Checks);
  if ((INTN)Status < 0) {
    WFLASH_TRACE_LEAVE("GetNewBiosImage_S (CheckNewRomFVPlatformInfo fail (2))");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("GetNewBiosImage_S");
  return TRUE;
}

INT32 EFIAPI FlashROM_S(VOID) {
  WFLASH_TRACE_ENTER("FlashROM_S");
  WFLASH_SETTINGS &S = gFlash.Settings;
  KeepRegionSelection(IsRegionUpdateRequested());
  MarkReservedBlock();
  if (!S.PlatformCheck && !SMI_SkipModelCheckVerify(gRom.RomSize, GetImageKindState()->EcSize, gFlash.m_pbyNewBiosImage,
                                                    gFlash.m_pbyEcImage)) {
    WriteLog(WFLASH_LOG_ERROR, u"ERROR: SMI_SkipModelCheckVerify ()\n");
    WFLASH_TRACE_LEAVE("FlashROM_S (SMI_SkipModelCheckVerify fail)");
    return kFlashFailed;
  }
  BOOLEAN Dual = S.DualImage;
  if (Dual && !DualImageHeld()) {
    WFLASH_TRACE_LEAVE("FlashROM_S (Dual ROM image not two ROM halves)");
    return kFlashFailed;
  }
  BOOLEAN Select = S.SelectFlashRom || Dual;
  BOOLEAN All = S.SelectAll || Dual;
  UINT8 Wanted = Dual ? 0 : (UINT8)S.SelectNumber;
  RomSelection Selection = {FALSE, 0};
  UINT8 Roms = 1;
  if (Select) {
    if (!SMI_Z4KGetBiosRomIdx(&Roms, &Selection.Original)) {
      WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail)");
      return kFlashFailed;
    }
    if (Selection.Original != Wanted) {
      if (!SMI_Z4KSetBiosRomIdx(Wanted)) {
        WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail)");
        return kFlashFailed;
      }
      Selection.Switched = TRUE;
    }
  }
  if (!SMI_OemOdmCustom2(1, 0)) {
    WriteLog(WFLASH_LOG_ERROR, u"ERROR: SMI_OemOdmCustom2 (0x01)\n");
    if (!Restore(Selection)) {
      WFLASH_TRACE_LEAVE("FlashROM_S (SMI_SetBiosRomIdx fail 2)");
      return kFlashRestoreFailed;
    }
    WFLASH_TRACE_LEAVE("FlashROM_S (SMI_OemOdmCustom2 before flash fail)");
    return kFlashFailed;
  }
  RunSingleRegionUpdates();
  BOOLEAN Pfat = FALSE;
  INT32 PfatResult = PfatUpdate(Selection, &Pfat);
  if (Pfat) {
    return PfatResult;
  }
  ReProcessBlock(gFlash.m_pbyNewBiosImage);
  if (S.FlatForceFlash) {
    OpenSelectedBlocks();
  }
  UINT8 Chips = All ? (Roms != 0 ? Roms : 1) : 1;
  for (UINT8 Chip = 0; Chip < Chips; Chip++) {
    if (All) {
      if (!SMI_Z4KSetBiosRomIdx(Chip)) {
        WFLASH_TRACE_LEAVE("FlashROM (SMI_SetBiosRomIdx fail 2)");
        return kFlashFailed;
      }
      Selection.Switched = Selection.Switched || Chip != Selection.Original;
      StartBlockProgress(gRom.RomBase, gRom.RomSize);
      ShowMessage(u"\n Chip Select:%d\n", Chip);
    }
    if (Dual && Chip == 1) {
      // The second chip takes the image's second ROM-size half, with its own protected bytes.
      CopyMem(gFlash.m_pbyNewBiosImage, gFlash.m_pbyNewBiosImage + gRom.RomSize, gRom.RomSize);
      ReProcessBlock(gFlash.m_pbyNewBiosImage);
    }
    INT32 Written = WriteChip(Selection);
    if (Written != kFlashDone) {
      WFLASH_TRACE_LEAVE("FlashROM_S (Write fail)");
      return Written;
    }
  }
  SMI_OemOdmCustom2(2, 1);
  if (!Restore(Selection)) {
    WFLASH_TRACE_LEAVE("FlashROM_S (SMI_SetBiosRomIdx fail 5)");
    return kFlashFailed;
  }
  WFLASH_TRACE_LEAVE("FlashROM_S");
  return kFlashDone;
}

BOOLEAN EFIAPI RunSecureUpdate(IN CONST UINT8 *Image, IN UINT32 Size, IN CONST UINT8 *EcImage OPTIONAL,
                               IN UINT32 EcSize) {
  WFLASH_TRACE_ENTER("RunSecureUpdate");
  WFLASH_SETTINGS &S = gFlash.Settings;
  ReportStatusHook(kReportStart, 0);
  if (Image != NULL && IsBiosOnlyImg(Image, Size)) {
    S.RegionBios = TRUE;
  }
  if (Image != NULL && !LoadBvdtRomMap(Image, Size) && S.UseBvdtRomMap) {
    ReportFailure(kReportFailed, kShowFailed);
    ShowRefusal(u"Error: Get BVDT ROM map failed\r\n");
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Get BVDT ROM map filed)");
    return FALSE;
  }
  INTN Query = ProcessQueryCommand();
  if (Query < 0) {
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Process query command fail)");
    return FALSE;
  }
  if (Query == QUERY_ANSWERED) {
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Process query command success)");
    return TRUE;
  }
  DisableAllCheck();
  if (!InitialSmi(TRUE)) {
    ReportFailure(kReportFailed, kShowFailed);
    WFLASH_TRACE_LEAVE("RunSecureUpdate (SMI init fail)");
    return FALSE;
  }
  if (!LoadImage_S(Image, Size, EcImage, EcSize)) {
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Load image fail)");
    return FALSE;
  }
  if (!GetNewBiosImage_S(mFileSize)) {
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Get new BIOS image fail)");
    return FALSE;
  }
  if (!S.FlatForceFlash && !SearchBvdt(gFlash.m_pbyNewBiosImage, gRom.RomSize, NULL)) {
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Get new image info fail)");
    return FALSE;
  }
  if (S.SmbiosPreserve && !PreserveSmbiosStructures(gFlash.m_pbyNewBiosImage)) {
    WFLASH_TRACE_LEAVE("RunSecureUpdate (SMBIOS preservation fail)");
    return FALSE;
  }
  if (!gFlash.Hosted && gST != NULL && gST->ConOut != NULL) {
    gST->ConOut->EnableCursor(gST->ConOut, FALSE);
  }
  if (FlashROM_S() <= 0) {
    ReportFailure(kReportWriteFailed, kShowWriteFailed);
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Update BIOS fail)");
    return FALSE;
  }
  if (!FunctionsAfterFlash_S()) {
    WFLASH_TRACE_LEAVE("RunSecureUpdate (Function after flash fail)");
    return FALSE;
  }
  SMI_FlashComplete(0);
  WFLASH_TRACE_LEAVE("RunSecureUpdate");
  return TRUE;
}
