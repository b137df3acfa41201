/** @file
  Embedded controller update: the EC part query (21h), the EC write (20h)
  under both interface versions, the whole-image and block-wise updates and
  the EC step after a BIOS flash.
**/
#include "EcUpdate.h"
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include <QelsaFunctions.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Z4KPrint.h>
#include "NewRomCheck.h"
#include "NormalFlash.h"
#include "SMIWrappers.h"
#include "ShellUpdate.h"
#include "UpdatePrep.h"
#include "wFlashConsole.h"

namespace {

CONST UINT32 kKiB = 1024;
CONST INT32 kEcRefused = -1;
// [MessageStringTable] messagestring8 explains a failed EC part query.
CONST UINTN kEcQueryMessage = 7;
CONST UINT8 kDebugLevelEcPause = 3;

struct EcPartCall {
  UINT8 Request;
  EC_PART_REQUEST *Buffer;
};

UINT32 EFIAPI CallEcPart(VOID *Context) {
  EcPartCall *Call = (EcPartCall *)Context;
  return Z4KGetEcPartInfo(&Call->Request, (UINT8 *)Call->Buffer, sizeof(EC_PART_REQUEST));
}

struct EcWriteCall {
  UINT8 Block;
  UINT8 Action;
  CONST UINT8 *Data;
  UINT32 Length;
};

UINT32 EFIAPI CallEcWrite(VOID *Context) {
  EcWriteCall *Call = (EcWriteCall *)Context;
  return Z4KEcWrite(Call->Block, Call->Action, Call->Data, Call->Length);
}

/// The firmware's interface version; before it answered, the version the engine assumes.
UINT16 InterfaceVersion() {
  UINT16 Version = SMI_GetQelsaVersion();
  return Version != 0 ? Version : gFlash.Settings.FirmwareId2;
}

BOOLEAN OldInterface() {
  return InterfaceVersion() < EC_BLOCK_INTERFACE;
}

UINT32 &EcSize() {
  return GetImageKindState()->EcSize;
}

UINT32 BlockSize() {
  return gFlash.Settings.EcBlockSize * kKiB;
}

/// What the firmware does once the EC is updated.
UINT8 CompletionActionByte() {
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  if (!S.EcAction20h || (!S.Reboot && !S.Shutdown)) {
    return EC_ACTION_NONE;
  }
  return S.Shutdown ? EC_ACTION_SHUTDOWN : EC_ACTION_REBOOT;
}

/// Why the loaded file of an EC-only run cannot be the EC image.
enum class EcFile { Taken, Empty, TooBig };

/// The loaded file as EC image of an EC-only run, refused with its reason on screen.
EcFile TakeLoadedFile() {
  if (gShellUpdate.ImageSize == 0) {
    ShowRefusal(u"Error: The EC image file is empty.\r\n");
    return EcFile::Empty;
  }
  if (gShellUpdate.ImageSize > WFLASH_EC_IMAGE_BUFFER_SIZE) {
    ShowRefusal(u"Error: The EC image is larger than 2 MiB (%u bytes).\r\n", gShellUpdate.ImageSize);
    return EcFile::TooBig;
  }
  return TakeEcImageIntoBuffer(gShellUpdate.Image, gShellUpdate.ImageSize) ? EcFile::Taken : EcFile::Empty;
}

/// The EC-only variants' first step; the exit trace tells an empty file from one over 2 MiB.
BOOLEAN TakeLoadedFileOrLeave(CONST CHAR8 *TooBig, CONST CHAR8 *Empty, UINTN Line, CONST CHAR8 *Function) {
  EcFile Taken = TakeLoadedFile();
  if (Taken != EcFile::Taken) {
    TraceLeave(Taken == EcFile::TooBig ? TooBig : Empty, __FILE__, Line, Function);
  }
  return Taken == EcFile::Taken;
}

/// No EC image to send: said on screen rather than as a block-size fault.
BOOLEAN HasEcImage() {
  if (EcSize() == 0) {
    ShowRefusal(u"Error: There is no EC image to flash.\r\n");
    return FALSE;
  }
  return TRUE;
}

/// The firmware's EC part check, unless [UpdateEC] Ignore_21h waives it.
BOOLEAN EcPartAccepts() {
  if (gFlash.Settings.EcIgnore21h) {
    return TRUE;
  }
  if (SMI_EcIsSupport(EcSize()) == kEcRefused) {
    ShowMessage(u"Get EC part information fail.");
    return FALSE;
  }
  return TRUE;
}

/**
  Blocks of the EC image; 0 when the block size cannot carry it: no block
  size, or more blocks than the one-byte block index can name.
**/
UINT32 BlockCount() {
  UINT32 Block = BlockSize();
  if (Block == 0 || EcSize() == 0) {
    return 0;
  }
  UINT32 Count = EcSize() / Block + (EcSize() % Block != 0 ? 1 : 0);
  UINT32 Limit = OldInterface() ? EC_MAX_BLOCKS_OLD_INTERFACE : EC_MAX_BLOCKS;
  return Count <= Limit ? Count : 0;
}

/// How an EC update ended: its exit traces tell a refused image from a failed write.
enum class EcOutcome { Done, Refused, WriteFailed };

EcOutcome WholeImageUpdate() {
  if (!HasEcImage()) {
    return EcOutcome::Refused;
  }
  if (!EcPartAccepts()) {
    return EcOutcome::Refused;
  }
  ShowMessage(u"Flash EC\n");
  return SMI_EcWrite(0, EcSize(), TRUE) ? EcOutcome::Done : EcOutcome::WriteFailed;
}

EcOutcome BlockUpdate() {
  if (!HasEcImage()) {
    return EcOutcome::Refused;
  }
  UINT32 Count = BlockCount();
  if (Count == 0) {
    ShowRefusal(u"Error: The EC block size (%u KiB) does not fit the EC image (%u bytes).\r\n",
                gFlash.Settings.EcBlockSize, EcSize());
    return EcOutcome::Refused;
  }
  if (!EcPartAccepts()) {
    return EcOutcome::Refused;
  }
  UINT32 Block = BlockSize();
  BOOLEAN Old = OldInterface();
  UINT32 Tail = EcSize() % Block != 0 ? EcSize() % Block : Block;
  StartBlockProgress(0, EcSize());
  for (UINT32 Index = 0; Index < Count; Index++) {
    // The old interface gets the image's own tail; the newer one full blocks throughout.
    UINT32 Length = Old && Index == Count - 1 ? Tail : Block;
    if (!SMI_EcWrite(Index, Length, !Old && Index == Count - 1)) {
      return EcOutcome::WriteFailed;
    }
    // The bar shows what the firmware took, not what was about to be sent.
    ShowBlockProgress(Index * Block, Length);
  }
  // The old interface's closing call repeats the last block: it marks the end and carries the action.
  if (Old && !SMI_EcWrite(Count - 1, Tail, TRUE)) {
    return EcOutcome::WriteFailed;
  }
  return EcOutcome::Done;
}

/// The exit trace of an EC update, by how it ended; TRUE when done.
BOOLEAN LeaveEcUpdate(EcOutcome Outcome, CONST CHAR8 *Done, CONST CHAR8 *Refused, CONST CHAR8 *WriteFailed, UINTN Line,
                      CONST CHAR8 *Function) {
  CONST CHAR8 *Text = Outcome == EcOutcome::Done ? Done : Outcome == EcOutcome::Refused ? Refused : WriteFailed;
  if (Outcome == EcOutcome::WriteFailed) {
    // The blocks before the failed one are in the EC: the user must know the EC update is incomplete.
    ShowRefusal(u"\r\nError: The EC write failed. The EC update is incomplete.\r\n");
  }
  TraceLeave(Text, __FILE__, Line, Function);
  return Outcome == EcOutcome::Done;
}

/// The EC step after a BIOS flash, with the notes and the pause of debug level 3.
BOOLEAN RunAfterFlash(BOOLEAN(EFIAPI *Update)(VOID)) {
  BOOLEAN Pause = Z4KDebugLevelEnabled(kDebugLevelEcPause);
  Z4K_DEBUG_TRACE(kDebugLevelEcPause, "[DEBUG] Start to flash EC\r\n");
  BOOLEAN Done = Update();
  if (Done) {
    Z4K_DEBUG_TRACE(kDebugLevelEcPause, "[DEBUG] Flash EC success! Press any key to continue.\r\n");
  } else {
    Z4K_DEBUG_TRACE(kDebugLevelEcPause, "[DEBUG] Flash EC fail! Press any key to continue.\r\n");
  }
  if (Pause) {
    WaitForKey();
  }
  return Done;
}

} // namespace

INT32 EFIAPI SMI_EcIsSupport(IN UINT32 EcSize) {
  WFLASH_TRACE_ENTER("SMI_EcIsSupport");
  EcPartCall Call;
  Call.Request = EcSizeCode(EcSize);
  Call.Buffer = (EC_PART_REQUEST *)AllocateZeroPool(sizeof(EC_PART_REQUEST));
  if (Call.Buffer == NULL) {
    WFLASH_TRACE_LEAVE("SMI_EcIsSupport (Allocate physical memory failed. Buffer is NULL.)");
    return 0;
  }
  CONST CHAR8 Signature[8] = {'$', 'B', 'U', 'F', 'F', 'E', 'R', '_'};
  CopyMem(Call.Buffer->Signature, Signature, sizeof(Signature));
  Call.Buffer->SizeOrCount = EcSize;
  WriteLog(WFLASH_LOG_TRACE, u"EC rom size : 0x%x, in Byte %x\n", EcSize, Call.Request);
  UINT32 Status = SmiCallWithRetry(CallEcPart, &Call);
  if (Status != QELSA_SUCCESS) {
    ShowMessage(u"Error: %a\r\n", gFlash.Settings.Message[kEcQueryMessage]);
    // A failed query leaves no valid reply: no part size is taken from it, the image is refused.
    FreePool(Call.Buffer);
    WFLASH_TRACE_LEAVE(Status == QELSA_FUN_NOT_SUPPORTED ? "SMI_EcIsSupport (QELSA 21h failed)"
                                                         : "SMI_EcIsSupport (QELSA 21h failed, reply not valid)");
    return kEcRefused;
  }
  UINT32 RomSize = EcRomSizeFromReply(Call.Request, Call.Buffer);
  FreePool(Call.Buffer);
  if (RomSize < EcSize || RomSize > (UINT32)MAX_INT32) {
    if (RomSize < EcSize) {
      ShowRefusal(u"Error: The EC image (%u bytes) is larger than the EC ROM (%u bytes).\r\n", EcSize, RomSize);
    }
    WFLASH_TRACE_LEAVE("SMI_EcIsSupport (Ec file is larger than Ec rom part)");
    return kEcRefused;
  }
  WFLASH_TRACE_LEAVE("SMI_EcIsSupport");
  return (INT32)RomSize;
}

BOOLEAN EFIAPI SMI_EcWrite(IN UINT32 Index, IN UINT32 Length, IN BOOLEAN Last) {
  WFLASH_TRACE_ENTER("SMI_EcWrite");
  UINT64 Offset = (UINT64)Index * BlockSize();
  UINT8 *Buffer = Length == 0 ? NULL : (UINT8 *)AllocateZeroPool(Length);
  if (Buffer == NULL) {
    WFLASH_TRACE_LEAVE("SMI_EcWrite (Address is NULL)");
    return FALSE;
  }
  // Bytes past the EC image (the tail of a full last block) are sent as zeros, never read.
  if (Offset < EcSize()) {
    UINT64 Available = EcSize() - Offset;
    CopyMem(Buffer, gFlash.m_pbyEcImage + Offset, (UINTN)(Length < Available ? Length : Available));
  }
  EcWriteCall Call;
  Call.Data = Buffer;
  Call.Length = Length;
  if (OldInterface()) {
    Call.Block = Last ? (UINT8)EC_BLOCK_FINAL : (UINT8)Index;
    Call.Action = gFlash.Settings.EcAction20h ? CompletionActionByte() : (UINT8)EC_ACTION_REBOOT;
  } else {
    Call.Block = (UINT8)Index;
    Call.Action = Last ? CompletionActionByte() : (UINT8)EC_ACTION_MORE;
  }
  SMI_ApHookPoint(HOOK_EC_WRITE);
  UINT32 Status = SmiCallWithRetry(CallEcWrite, &Call);
  FreePool(Buffer);
  if (Status != QELSA_SUCCESS) {
    WFLASH_TRACE_LEAVE("SMI_EcWrite (Ec write fail BIOS return not QELSA_SUCCESS)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("SMI_EcWrite");
  return TRUE;
}

BOOLEAN EFIAPI TakeEcImageIntoBuffer(IN CONST UINT8 *Image, IN UINT32 Size) {
  if (Image == NULL || Size == 0 || Size > WFLASH_EC_IMAGE_BUFFER_SIZE || gFlash.m_pbyEcImage == NULL) {
    return FALSE;
  }
  CopyMem(gFlash.m_pbyEcImage, Image, Size);
  EcSize() = Size;
  return TRUE;
}

BOOLEAN EFIAPI EcForceFlash(VOID) {
  WFLASH_TRACE_ENTER("EcForceFlash");
  if (gFlash.Settings.EcOnly && !TakeLoadedFileOrLeave("EcForceFlash (EC size too big. bigger then 2M.)",
                                                       "EcForceFlash (EC file is empty)", __LINE__, __func__)) {
    return FALSE;
  }
  return LeaveEcUpdate(WholeImageUpdate(), "EcForceFlash", "EcForceFlash ()", "EcForceFlash (EC write fail)", __LINE__,
                       __func__);
}

BOOLEAN EFIAPI FlashEcWithoutProcess(VOID) {
  WFLASH_TRACE_ENTER("FlashEcWithoutProcess");
  return LeaveEcUpdate(WholeImageUpdate(), "FlashEcWithoutProcess", "FlashEcWithoutProcess (EC size too big.",
                       "FlashEcWithoutProcess (EC write fail)", __LINE__, __func__);
}

BOOLEAN EFIAPI EcForceFlashWithPercentage(VOID) {
  WFLASH_TRACE_ENTER("EcForceFlashWithPercentage");
  if (gFlash.Settings.EcPercent &&
      !TakeLoadedFileOrLeave("EcForceFlashWithPercentage (EC size too big. bigger then 2M.)",
                             "EcForceFlashWithPercentage (EC file is empty)", __LINE__, __func__)) {
    return FALSE;
  }
  return LeaveEcUpdate(BlockUpdate(), "EcForceFlashWithPercentage", "EcForceFlashWithPercentage ()",
                       "EcForceFlashWithPercentage (EC write fail)", __LINE__, __func__);
}

BOOLEAN EFIAPI FlashEc(VOID) {
  WFLASH_TRACE_ENTER("FlashEc");
  return LeaveEcUpdate(BlockUpdate(), "FlashEc", "FlashEc (EC size too big.)", "FlashEc (EC write fail)", __LINE__,
                       __func__);
}

BOOLEAN EFIAPI EcUpdateAfterFlash(VOID) {
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  // The switches ask for the EC step themselves; an image's own EC block follows [UpdateEC] Progress_Bar.
  BOOLEAN Present = EcSize() != 0 && !gUpdatePrep.SecurePlatform;
  if (S.EcBiosPercent || (Present && S.EcProgressBar && !S.EcBios)) {
    return RunAfterFlash(EcForceFlashWithPercentage);
  }
  if (S.EcBios || (Present && !S.EcProgressBar)) {
    return RunAfterFlash(EcForceFlash);
  }
  return TRUE;
}

BOOLEAN EFIAPI FunctionsAfterFlash_S(VOID) {
  WFLASH_TRACE_ENTER("FunctionsAfterFlash_S");
  WFLASH_EMBEDDED_BLOCK *Carried = gFlash.Blocks[WFlashBlockEcImage];
  if (Carried == NULL || Carried->DataSize == 0 || EcSize() == 0) {
    WFLASH_TRACE_LEAVE("FunctionsAfterFlash_S");
    return TRUE;
  }
  if (gFlash.Settings.EcProgressBar) {
    if (!FlashEc()) {
      WFLASH_TRACE_LEAVE("FunctionsAfterFlash_S (Update EC fail)");
      return FALSE;
    }
  } else if (!FlashEcWithoutProcess()) {
    WFLASH_TRACE_LEAVE("FunctionsAfterFlash_S (Update EC fail with process)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("FunctionsAfterFlash_S");
  return TRUE;
}
