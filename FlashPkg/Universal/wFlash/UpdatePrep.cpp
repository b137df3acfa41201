/** @file
  Update preparation: support query, secure-boot NV storage, ROM map and
  flash part information, done once per driver instance.
**/
#include "UpdatePrep.h"
#include <FlashEngineGlobal.h>
#include <Guid/GlobalVariable.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include "Completion.h"
#include "OemPaths.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "ShellUpdate.h"
#include "wFlashConsole.h"

// Preparation state shared for the driver's lifetime. Initialized makes InitialSmi return TRUE at
// once on later calls.
WFLASH_UPDATE_PREP gUpdatePrep;

namespace {

// A second SMI_IsSupport result that InitialSmi accepts alongside SMI_SUPPORTED.
CONST INT32 kSupportAccepted = -2;
// Buffer size for reading the SetupMode variable; a larger value makes GetVariable fail.
CONST UINTN kSetupModeBufferSize = 256;

/// Tell the firmware the flash process ended with failure, then show the reason.
VOID FailPreparation(CONST CHAR16 *Message) {
  SMI_FlashComplete(1);
  ShowRefusal(Message);
}

} // namespace

// The platform is taken to have secure boot when the SetupMode variable can be read. Any
// GetVariable error, including one for a value too large for the buffer, counts as no support.
// NvQueryFailed becomes TRUE only when the variable exists but the protect-region query fails; the
// return value tells those two cases apart from success.
BOOLEAN EFIAPI IsSecureBootSupport_FFT(OUT BOOLEAN *NvQueryFailed) {
  WFLASH_TRACE_ENTER("IsSecureBootSupport_FFT");
  *NvQueryFailed = FALSE;
  UINT8 Buffer[kSetupModeBufferSize];
  UINTN Size = sizeof(Buffer);
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable((CHAR16 *)u"SetupMode", &gEfiGlobalVariableGuid, &Attributes, &Size, Buffer);
  if (EFI_ERROR(Status)) {
    gRom.SecureBootProtectsNv = FALSE;
    WFLASH_TRACE_LEAVE("IsSecureBootSupport_FFT (Not support)");
    return FALSE;
  }
  gRom.SecureBootProtectsNv = TRUE;
  if (!GetProtectRegionInfoForSecureBootFeature()) {
    *NvQueryFailed = TRUE;
    WFLASH_TRACE_LEAVE("IsSecureBootSupport_FFT (Support, call 1E fail)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("IsSecureBootSupport_FFT (Support)");
  return TRUE;
}

BOOLEAN EFIAPI InitialSmi(IN BOOLEAN CheckCommonFlash) {
  WFLASH_TRACE_ENTER("InitialSmi");
  if (gUpdatePrep.Initialized) {
    WFLASH_TRACE_LEAVE("InitialSmi (Already initialed)");
    return TRUE;
  }
  // The capsule buffer fields are cleared before any check can fail, so a refused run leaves none
  // from an earlier attempt.
  gUpdatePrep.ImageBufferAddress = 0;
  gUpdatePrep.ImageBufferSize = 0;

  SMI_IDENTIFY_RECORD Identify;
  ZeroMem(&Identify, sizeof(Identify));
  INT32 Support = SMI_IsSupport(&Identify);
  if (Support != SMI_SUPPORTED && Support != kSupportAccepted) {
    SMI_FlashComplete(1);
    ShowRefusal(u"InitialSmi (SMI_IsSupport fail Status = %x)\n", Support);
    WFLASH_TRACE_LEAVE("InitialSmi (SMI_IsSupport fail)");
    return FALSE;
  }

  // The common-flash check runs only when the caller asks for it and the configuration says common
  // flash is present.
  if (CheckCommonFlash && gFlash.Config.CommonFlashPresent &&
      !CommonFlashCheck(SMI_GetCurrentPlatformRecord(), GetNewImageRecord())) {
    FailPreparation(u"InitialSmi (CommonFlashFeatureCheck fail)\n");
    WFLASH_TRACE_LEAVE("InitialSmi (CommonFlashFeatureCheck fail)");
    return FALSE;
  }

  if (gFlash.Config.DisableSecureCapsuleFlash && gUpdatePrep.SecurePlatform && !gUpdatePrep.SpecificMethod) {
    if (gFlash.Settings.CustomerId == WFLASH_CUSTOMER_ID_1A57) {
      ShowRefusal(u"Please update to the same type of BIOS (v1.x)\r\n");
    } else {
      ShowRefusal(u"Not allow to flash secure BIOS on current platform.\r\n");
    }
    WFLASH_TRACE_LEAVE("Not allow to flash secure BIOS on current platform.\n");
    return FALSE;
  }

  BOOLEAN NvQueryFailed = FALSE;
  // Only NvQueryFailed is used here. Plain absence of secure boot does not stop the flash, and
  // either skip setting lets a failed NV query through.
  IsSecureBootSupport_FFT(&NvQueryFailed);
  if (NvQueryFailed && !gFlash.Settings.SkipSecureBootCheck && !gFlash.Config.SkipSecureBootProtectionCheck) {
    ShowRefusal(u"Flash process will be terminated!\r\n\r\nCurrent platform supports secure boot feature,\r\n it must "
                u"provide NV storage location by QELSA interface.\r\nPlease contact OEM BIOS engineer to add the "
                u"feature.\r\n\r\n");
    ShowMessage(u"Without this QELSA interface,\r\n the authenticate variables will be modified or cleared by flash "
                u"process.\r\n\r\nIf you understand the risk and still want to flash.\r\nYou can use following "
                u"command or platform.ini settings to ignore this error.\r\n");
    ShowMessage(u"Command:\r\n        -skipsbp\r\nplatform.ini:\r\n        [EngineeringErrorDisable]\r\n        "
                u"SkipSecureBootProtectionCheck=1\r\n\r\n");
    SMI_FlashComplete(1);
    WFLASH_TRACE_LEAVE("InitialSmi (QELSA 1E fail)");
    return FALSE;
  }

  // The image's own ROM map is used only when the settings ask for it and the image has one.
  // Otherwise the firmware must supply the map or preparation fails.
  BOOLEAN BvdtMap = gFlash.Settings.UseBvdtRomMap && gRom.Bvdt.Present;
  if (BvdtMap) {
    GetPlatformRomMapBvdt();
  } else if (!SMI_GetPlatformRomMap()) {
    FailPreparation(u"InitialSmi (SMI_GetPlatformRomMap fail)\n");
    WFLASH_TRACE_LEAVE("InitialSmi (SMI_GetPlatformRomMap fail)");
    return FALSE;
  }

  if (!LoadFlashBlockTable()) {
    FailPreparation(u"InitialSmi (SMI_GetFlashPartInfo fail)\n");
    WFLASH_TRACE_LEAVE("InitialSmi (SMI_GetFlashPartInfo fail)");
    return FALSE;
  }

  // The new image is taken to be the ROM size, and the write progress counters start again from
  // zero.
  gUpdatePrep.NewImageSize = gRom.RomSize;
  gRom.BytesDone = 0;
  gRom.BlockIndex = 0;
  // Without the image's own map the next call fetches everything again.
  gUpdatePrep.Initialized = !(gFlash.Settings.UseBvdtRomMap && !gRom.Bvdt.Present);
  WFLASH_TRACE_LEAVE("InitialSmi");
  return TRUE;
}
