/** @file
  Secure flash: the secure platform probe, the capsule hand-over (48h) with
  its two transports, the ESP copy of the capsule file, the factory copy
  restore (49h) and the Varn command variable.
**/
#include "SecureFlash.h"
#include <FlashEngineGlobal.h>
#include <Qelsa.h>
#include <QelsaFunctions.h>
#include <Protocol/DevicePath.h>
#include <Protocol/SimpleFileSystem.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include "SMIWrappers.h"
#include "UpdatePrep.h"
#include "wFlashConsole.h"

// The folder the capsule file sits in; CopyImageToEsp creates or opens it before it creates the
// file.
CONST CHAR16 *CONST gSecureCapsuleDirectory = u"\\EFI\\Orvane";
CONST CHAR16 *CONST gSecureCapsuleFile = u"\\EFI\\Orvane\\ovflash.bin";

namespace {

// Device path nodes that name the medium of the capsule file.
CONST UINT8 kControllerSubType = 0x05;
// Same value as kControllerSubType; HasNode tells them apart by the node type each is paired with:
// hardware for the controller, messaging for USB.
CONST UINT8 kUsbSubType = 0x05;
CONST UINT8 kSataSubType = 0x12;

// "#" in place of "$": a search never finds the tool's own copy.
CONST CHAR8 mParamIn[4] = {'#', 'E', 'X', 'T'};
// The signature of the firmware's answer, which IssueCapsuleCall compares after each call; the
// tool's "$EXT" becomes it only when the firmware replies.
CONST CHAR8 mParamOut[4] = {'#', 'E', 'X', 'O'};
// The 49h request signature, turned into "$RDI" only inside the request by Completed.
CONST CHAR8 mRestoreSignature[4] = {'#', 'R', 'D', 'I'};

// The GUID and mVarnName together name the one variable that both the write and the read of the
// Varn command use; changing either one breaks the pair.
EFI_GUID mVarnGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
CHAR16 mVarnName[] = u"VarnCommandData";

/// The root of the volume the capsule file goes to, held from OpenVolume to the copy.
EFI_FILE_PROTOCOL *mEspRoot = NULL;

// Copies exactly four bytes with no terminator and then makes the first one '$', so "#EXT" becomes
// "$EXT" only in Target; Target needs room for four bytes.
VOID Completed(CHAR8 *Target, CONST CHAR8 *Source) {
  CopyMem(Target, Source, 4);
  Target[0] = '$';
}

/// The parameter block, and the descriptors of the image in place unless it travels through the ESP.
VOID FillCapsuleBlock(SECURE_CAPSULE_BLOCK *Block, CONST FuncSecureCapsule *Request) {
  // Zeroing first means an early return leaves Count at 0 and every descriptor empty, so only the
  // parameter block means anything.
  ZeroMem(Block, sizeof(*Block));
  Completed(Block->ParamSignature, mParamIn);
  Block->ParamLength = SECURE_CAPSULE_PARAM_SIZE;
  Block->ViaEsp = Request->ViaEsp;
  // A capsule on the ESP, or a probe with no image, sends no descriptors.
  if (Request->ViaEsp != 0 || Request->Image == NULL) {
    return;
  }
  // Ceiling division: a Size of 0x18000 gives 1 + 1 = 2 pieces, and a Size of 0 gives 0.
  UINT32 Count = Request->Size / SECURE_CAPSULE_PIECE + (Request->Size % SECURE_CAPSULE_PIECE != 0 ? 1 : 0);
  Block->Count = Count;
  for (UINT32 Index = 0; Index < Count; Index++) {
    UINT32 Offset = Index * SECURE_CAPSULE_PIECE;
    UINT32 Rest = Request->Size - Offset;
    // Every piece is 64 KiB except the last, which takes the remainder: 0x18000 yields 0x10000,
    // then 0x8000.
    Block->Descriptor[Index].Length = Rest < SECURE_CAPSULE_PIECE ? Rest : SECURE_CAPSULE_PIECE;
    // The pointer is stored as a 64-bit address; CapsuleFits has already kept the image below 4
    // GiB and within the 2048 descriptors.
    Block->Descriptor[Index].Address = (UINT64)(UINTN)(Request->Image + Offset);
  }
}

/// One 48h call: the size goes in, the action comes back; the firmware's via-ESP answer after "$EXO".
UINT8 IssueCapsuleCall(SECURE_CAPSULE_BLOCK *Block, FuncSecureCapsule *Request) {
  // The same register carries the image size in and the firmware's action back out.
  UINT32 Register = Request->Size;
  // The block goes as two areas: the descriptor list of SECURE_CAPSULE_LIST_SIZE bytes, then the
  // 9-byte parameter block that starts at ParamSignature; the header's static_asserts fix that
  // offset. The status is cut to its low byte.
  UINT8 Status = (UINT8)Z4KSecureCapsuleFlash(&Register, (CONST UINT8 *)Block, SECURE_CAPSULE_LIST_SIZE,
                                              (UINT8 *)Block->ParamSignature, SECURE_CAPSULE_PARAM_SIZE);
  CHAR8 Answer[4];
  Completed(Answer, mParamOut);
  // The firmware's via-ESP value counts only when it rewrote the signature to "$EXO"; in every
  // other case Request->ViaEsp becomes 0.
  Request->ViaEsp = CompareMem(Block->ParamSignature, Answer, sizeof(Answer)) == 0 ? Block->ViaEsp : 0;
  Request->Action = (UINT8)Register;
  return Status;
}

/// An image the descriptor list can describe: at most 2048 pieces, below 4 GiB.
BOOLEAN CapsuleFits(CONST FuncSecureCapsule *Request) {
  // With no descriptors to build, there is nothing to bound.
  if (Request->ViaEsp != 0 || Request->Image == NULL) {
    return TRUE;
  }
  UINT64 End = (UINT64)(UINTN)Request->Image + Request->Size;
  // The size is capped at 2048 × 0x10000 = 128 MiB. End may equal 4 GiB exactly: an image at
  // 0xFFFF0000 of 0x10000 bytes passes, and one more byte fails.
  return Request->Size <= (UINT64)SECURE_CAPSULE_DESCRIPTORS * SECURE_CAPSULE_PIECE && End <= 0x100000000ull;
}

/// The image in chunks through the firmware's image buffer; the first non-zero status stops.
UINT8 SendChunks(SECURE_CAPSULE_BLOCK *Block, FuncSecureCapsule *Request, UINT32 Address, UINT32 Length) {
  // Each chunk is the smaller of the image buffer and 64 KiB; a 102400-byte buffer still gives
  // 0x10000-byte chunks. The only caller passes a non-zero Length.
  UINT32 Chunk = Length < SECURE_CAPSULE_PIECE ? Length : SECURE_CAPSULE_PIECE;
  Block->Count = 1;
  UINT8 Status = QELSA_SUCCESS;
  // A Size of 0 makes no call and returns QELSA_SUCCESS.
  for (UINT32 Offset = 0; Offset < Request->Size && Status == QELSA_SUCCESS; Offset += Chunk) {
    UINT32 Piece = Request->Size - Offset < Chunk ? Request->Size - Offset : Chunk;
    // Every round overwrites the same buffer, so the single descriptor always points at its start.
    CopyMem((VOID *)(UINTN)Address, Request->Image + Offset, Piece);
    Block->Descriptor[0].Length = Piece;
    Block->Descriptor[0].Address = Address;
    Status = IssueCapsuleCall(Block, Request);
    // The firmware may have answered in the parameter block: the next call asks again.
    Completed(Block->ParamSignature, mParamIn);
    // After "$EXO", ViaEsp may hold the firmware's answer; zeroing it sends the next chunk in the
    // in-place mode again.
    Block->ViaEsp = 0;
  }
  return Status;
}

/// The reserved-memory transport when function 83h offered an image buffer.
BOOLEAN SendCapsule(FuncSecureCapsule *Request) {
  UINT32 Address = 0;
  UINT32 Length = 0;
  // A buffer reported by function 83h, with both address and length non-zero, selects chunked
  // transfer; otherwise the descriptors point at the image where it lies.
  QelsaGetBuffers(NULL, NULL, &Address, &Length);
  return Address != 0 && Length != 0 ? FuncSecureCapsuleFlashFor83h(Request) : FuncSecureCapsuleFlash(Request);
}

BOOLEAN HasNode(EFI_DEVICE_PATH_PROTOCOL *Path, UINT8 Type, UINT8 SubType) {
  // A NULL path or an immediate end node yields FALSE.
  for (EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != NULL && !IsDevicePathEnd(Node); Node = NextDevicePathNode(Node)) {
    if (DevicePathType(Node) == Type && DevicePathSubType(Node) == SubType) {
      return TRUE;
    }
    // A node shorter than its 4-byte header would keep NextDevicePathNode from advancing, so the
    // walk stops rather than loop.
    if (DevicePathNodeLength(Node) < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      break;
    }
  }
  return FALSE;
}

/// What makes a volume a candidate, in the order they are preferred.
enum VolumeKind { VolumeEmmc, VolumeSata, VolumeUsb, VolumeKinds };

// eMMC needs both a hardware controller node and a hard-drive partition node; VolumeUsb and any
// larger Kind fall to the USB test.
BOOLEAN IsKind(EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Kind) {
  switch (Kind) {
  case VolumeEmmc:
    return HasNode(Path, HARDWARE_DEVICE_PATH, kControllerSubType) &&
           HasNode(Path, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP);
  case VolumeSata:
    return HasNode(Path, MESSAGING_DEVICE_PATH, kSataSubType);
  default:
    return HasNode(Path, MESSAGING_DEVICE_PATH, kUsbSubType);
  }
}

// Indexed by VolumeKind, so its order must follow the enum.
CONST CHAR16 *CONST mVolumeLog[VolumeKinds] = {u"Device Path |eMMC| (0x%x)\r\n", u"Device Path |SATA| (0x%x)\r\n",
                                               u"Device Path |USB| (0x%x)\r\n"};

/// Log and show a failed step of the copy.
VOID CopyFailed(CONST CHAR16 *Format, CONST CHAR16 *Name) {
  WriteLog(WFLASH_LOG_ERROR, Format, Name);
  ShowMessage(Format, Name);
}

// Clearing the pointer makes a second call do nothing; OpenVolume calls this first so an earlier
// root is closed rather than lost.
VOID CloseEspRoot() {
  if (mEspRoot != NULL) {
    mEspRoot->Close(mEspRoot);
    mEspRoot = NULL;
  }
}

struct RestoreCall {
  FACTORY_RESTORE_REQUEST Request;
};

UINT32 EFIAPI CallFactoryRestore(VOID *Context) {
  return Z4KCommonRegionDataCommun((CONST UINT8 *)&((RestoreCall *)Context)->Request);
}

} // namespace

// Returns TRUE whenever the call was made, even if the firmware refused; the verdict is only in
// Request->Status.
BOOLEAN EFIAPI FuncSecureCapsuleFlash(IN OUT FuncSecureCapsule *Request) {
  WFLASH_TRACE_ENTER("FuncSecureCapsuleFlash");
  if (!CapsuleFits(Request)) {
    WFLASH_TRACE_LEAVE("FuncSecureCapsuleFlash (Image too large for the descriptor list)");
    return FALSE;
  }
  // The 32785-byte block comes from the heap and is freed after the single call.
  SECURE_CAPSULE_BLOCK *Block = (SECURE_CAPSULE_BLOCK *)AllocateZeroPool(sizeof(SECURE_CAPSULE_BLOCK));
  if (Block == NULL) {
    WFLASH_TRACE_LEAVE("FuncSecureCapsuleFlash (Allocate buffer failed)");
    return FALSE;
  }
  FillCapsuleBlock(Block, Request);
  Request->Status = IssueCapsuleCall(Block, Request);
  FreePool(Block);
  WFLASH_TRACE_LEAVE("FuncSecureCapsuleFlash");
  return TRUE;
}

BOOLEAN EFIAPI FuncSecureCapsuleFlashFor83h(IN OUT FuncSecureCapsule *Request) {
  WFLASH_TRACE_ENTER("FuncSecureCapsuleFlashFor83h");
  // The preset status is what the caller sees if the allocation fails.
  Request->Status = SECURE_CAPSULE_STATUS_PRESET;
  SECURE_CAPSULE_BLOCK *Block = (SECURE_CAPSULE_BLOCK *)AllocateZeroPool(sizeof(SECURE_CAPSULE_BLOCK));
  if (Block == NULL) {
    WFLASH_TRACE_LEAVE("FuncSecureCapsuleFlashFor83h (Allocate buffer failed)");
    return FALSE;
  }
  // The copy without an image fills only the parameter block; SendChunks writes the single
  // descriptor for each chunk.
  FuncSecureCapsule Probe = *Request;
  Probe.Image = NULL;
  FillCapsuleBlock(Block, &Probe);
  UINT8 Status;
  UINT32 Address = 0;
  UINT32 Length = 0;
  // Probe, via-ESP or image-less requests take one call with no descriptors; Request itself
  // receives the answer, so the probe's ViaEsp reply reaches the caller.
  if (Request->ViaEsp != 0 || Request->Size == 0 || Request->Image == NULL) {
    Status = IssueCapsuleCall(Block, Request);
    // Only the probe reads any answer but "not supported" as a secure platform; a capsule
    // handed over through the ESP keeps the firmware's verdict, so a refusal fails the run.
    if (Request->Size == 0 && Status != QELSA_FUN_NOT_SUPPORTED) {
      Status = QELSA_SUCCESS;
    }
  } else {
    // The image buffer is carved from the command buffer only when chunks go: the probe leaves
    // the buffers as 83h reported them for the other transfers of the run.
    Z4KGetImageBuffer(SECURE_CAPSULE_RESERVED_WANTED, &Address, &Length);
    // What Z4KGetImageBuffer granted, zero included, goes into the shared update state for the
    // rest of the run.
    gUpdatePrep.ImageBufferAddress = Address;
    gUpdatePrep.ImageBufferSize = Length;
    // Without an image buffer to carry the chunks nothing goes to the firmware.
    Status =
        Address == 0 || Length == 0 ? (UINT8)SECURE_CAPSULE_STATUS_PRESET : SendChunks(Block, Request, Address, Length);
  }
  Request->Status = Status;
  FreePool(Block);
  // Unlike the plain transport, any non-zero status returns FALSE.
  if (Status != QELSA_SUCCESS) {
    WFLASH_TRACE_LEAVE("FuncSecureCapsuleFlashFor83h ( byResult != QELSA_SUCCESS )");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("FuncSecureCapsuleFlashFor83h");
  return TRUE;
}

BOOLEAN EFIAPI IsSecurePlatformCheck(VOID) {
  WFLASH_TRACE_ENTER("IsSecurePlatformCheck");
  UINT8 Wanted = gFlash.Settings.SecureViaEsp ? 1 : 0;
  FuncSecureCapsule Request;
  // With Size 0 and Image NULL, both transports send the parameter block alone.
  ZeroMem(&Request, sizeof(Request));
  Request.ViaEsp = Wanted;
  if (!SendCapsule(&Request)) {
    WFLASH_TRACE_LEAVE("IsSecurePlatformCheck (CallDriver SMI_OEM_CAPSULE_FLASH fail)");
    return FALSE;
  }
  // Any status other than "not supported", including a plain-transport refusal, counts as a secure
  // platform.
  if (Request.Status == QELSA_FUN_NOT_SUPPORTED) {
    WFLASH_TRACE_LEAVE("IsSecurePlatformCheck (BIOS not support 48h)");
    return FALSE;
  }
  gUpdatePrep.SecurePlatform = TRUE;
  // Request.ViaEsp is the firmware's value only after "$EXO", otherwise 0. Wanted 1 with no reply
  // gives 0 ≠ 1, so no specific method; Wanted 0 always matches unless the firmware answers
  // non-zero.
  if (Request.ViaEsp == Wanted) {
    gUpdatePrep.SpecificMethod = TRUE;
  }
  WFLASH_TRACE_LEAVE("IsSecurePlatformCheck");
  return TRUE;
}

BOOLEAN EFIAPI SMI_SecureCapsuleFlash(IN CONST UINT8 *Image, IN UINT32 Size, OUT UINT8 *Action) {
  WFLASH_TRACE_ENTER("SMI_SecureCapsuleFlash");
  FuncSecureCapsule Request;
  ZeroMem(&Request, sizeof(Request));
  Request.Size = Size;
  Request.Image = Image;
  if (gFlash.Settings.SecureViaEsp) {
    // If the copy fails, nothing is sent to the firmware.
    if (!CopyImageToEsp(Image, Size)) {
      WFLASH_TRACE_LEAVE("SMI_SecureCapsuleFlash (Copy to ESP fail)");
      return FALSE;
    }
    Request.ViaEsp = 1;
    // With no image, the 83h transport also takes its single-call branch.
    Request.Image = NULL;
  }
  // Action is copied before the result is checked; if the transport never reached the firmware, it
  // keeps the 0 from ZeroMem.
  BOOLEAN Ran = SendCapsule(&Request);
  *Action = Request.Action;
  if (!Ran) {
    WFLASH_TRACE_LEAVE("SMI_SecureCapsuleFlash (CallDriver SMI_OEM_CAPSULE_FLASH fail)");
    return FALSE;
  }
  // The plain transport returns TRUE even on a refusal, so the firmware's status needs its own
  // test.
  if (Request.Status != QELSA_SUCCESS) {
    WFLASH_TRACE_LEAVE("SMI_SecureCapsuleFlash (byBiosReturn != QELSA_SUCCESS)");
    return FALSE;
  }
  // Reached only when the firmware accepted the capsule.
  SetIniOverrideVariable();
  WFLASH_TRACE_LEAVE("SMI_SecureCapsuleFlash");
  return TRUE;
}

BOOLEAN EFIAPI OpenVolume(VOID) {
  WFLASH_TRACE_ENTER("OpenVolume");
  CloseEspRoot();
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  // If the lookup fails, Count is 0 and Handles stays NULL, which leads straight to "no volume".
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, NULL, &Count, &Handles))) {
    Count = 0;
  }
  // Chosen == Count means no candidate has been found yet.
  UINTN Chosen = Count;
  // Kinds are tried in order of preference, and within a kind the first handle wins: USB at index
  // 0 and SATA at index 3 gives 3.
  for (UINTN Kind = 0; Kind < VolumeKinds && Chosen == Count; Kind++) {
    for (UINTN Index = 0; Index < Count; Index++) {
      EFI_DEVICE_PATH_PROTOCOL *Path = NULL;
      if (!EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, (VOID **)&Path)) &&
          IsKind(Path, Kind)) {
        WriteLog(WFLASH_LOG_TRACE, mVolumeLog[Kind], (UINT32)Index);
        Chosen = Index;
        break;
      }
    }
  }
  if (Chosen == Count) {
    WriteLog(WFLASH_LOG_TRACE, u"Device Path viaESP() |N.FUND| (0x%x)\r\n", (UINT32)Count);
    if (Handles != NULL) {
      FreePool(Handles);
    }
    WFLASH_TRACE_LEAVE("OpenVolume (No volume found)");
    return FALSE;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = NULL;
  // Handles is freed only after its chosen entry has been read.
  EFI_STATUS Status = gBS->HandleProtocol(Handles[Chosen], &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  FreePool(Handles);
  // OpenVolume runs only when HandleProtocol succeeded; resetting mEspRoot keeps CloseEspRoot off
  // a root that was never opened.
  if (EFI_ERROR(Status) || EFI_ERROR(FileSystem->OpenVolume(FileSystem, &mEspRoot))) {
    mEspRoot = NULL;
    WriteLog(WFLASH_LOG_ERROR, u"OpenVolume() |fail|\r\n");
    WFLASH_TRACE_LEAVE("OpenVolume (Open root fail)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("OpenVolume");
  return TRUE;
}

// Every way out after OpenVolume closes the root; each failure is logged and shown before
// returning.
BOOLEAN EFIAPI CopyImageToEsp(IN CONST UINT8 *Image, IN UINT32 Size) {
  WFLASH_TRACE_ENTER("CopyImageToEsp");
  if (Image == NULL) {
    WFLASH_TRACE_LEAVE("CopyImageToEsp (No image)");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_TRACE, u"Secure update |viaESP|\r\n");
  if (!OpenVolume()) {
    WFLASH_TRACE_LEAVE("CopyImageToEsp (OpenVolume fail)");
    return FALSE;
  }
  // The UEFI rules require read and write access along with create.
  CONST UINT64 CreateMode = EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  EFI_FILE_PROTOCOL *Directory = NULL;
  // Opening an existing folder succeeds too; the handle only proves the folder exists and is
  // closed at once.
  if (EFI_ERROR(
          mEspRoot->Open(mEspRoot, &Directory, (CHAR16 *)gSecureCapsuleDirectory, CreateMode, EFI_FILE_DIRECTORY))) {
    CopyFailed(u"Create Dir |fail| (%s)\r\n", gSecureCapsuleDirectory);
    CloseEspRoot();
    WFLASH_TRACE_LEAVE("CopyImageToEsp (Create directory fail)");
    return FALSE;
  }
  Directory->Close(Directory);
  EFI_FILE_PROTOCOL *File = NULL;
  // When no old file exists the open fails and the delete is skipped; only a failed delete aborts.
  if (!EFI_ERROR(
          mEspRoot->Open(mEspRoot, &File, (CHAR16 *)gSecureCapsuleFile, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0)) &&
      File->Delete(File) != EFI_SUCCESS) {
    // Delete closes the handle whatever it answers; the old file stays.
    CopyFailed(u"Delete FD in ESP |fail| (%s)\r\n", gSecureCapsuleFile);
    CloseEspRoot();
    WFLASH_TRACE_LEAVE("CopyImageToEsp (Delete old file fail)");
    return FALSE;
  }
  // The old file is gone, so the new one starts empty and keeps no bytes beyond Size.
  if (EFI_ERROR(mEspRoot->Open(mEspRoot, &File, (CHAR16 *)gSecureCapsuleFile, CreateMode, 0))) {
    CopyFailed(u"Copy To ESP |fail| (%s)\r\n", gSecureCapsuleFile);
    CloseEspRoot();
    WFLASH_TRACE_LEAVE("CopyImageToEsp (Create file fail)");
    return FALSE;
  }
  UINTN Written = Size;
  EFI_STATUS Status = File->Write(File, &Written, (VOID *)Image);
  // A short write with a success status is reported as a full volume.
  if (!EFI_ERROR(Status) && Written != Size) {
    Status = EFI_VOLUME_FULL;
  }
  if (!EFI_ERROR(Status)) {
    // Flush runs only after a full write, so the first error is the one shown.
    Status = File->Flush(File);
  }
  // File and root are closed on both outcomes before the result is reported.
  File->Close(File);
  CloseEspRoot();
  if (EFI_ERROR(Status)) {
    ShowMessage(u"Copy To ESP |fail| -- %r", Status);
    WFLASH_TRACE_LEAVE("CopyImageToEsp (Write file fail)");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_TRACE, u"via | ESP| (size=0x%x)\r\n", Size);
  WFLASH_TRACE_LEAVE("CopyImageToEsp");
  return TRUE;
}

BOOLEAN EFIAPI SMI_FactoryCopyRestore(VOID) {
  WFLASH_TRACE_ENTER("SMI_FactoryCopyRestore");
  RestoreCall Call;
  ZeroMem(&Call, sizeof(Call));
  Completed(Call.Request.Signature, mRestoreSignature);
  Call.Request.Length = FACTORY_RESTORE_SIZE;
  Call.Request.Type = FACTORY_RESTORE_TYPE;
  Call.Request.Action = FACTORY_RESTORE_ACTION;
  // SmiCallWithRetry's result must be QELSA_SUCCESS before the answer is read.
  if (SmiCallWithRetry(CallFactoryRestore, &Call) != QELSA_SUCCESS) {
    WFLASH_TRACE_LEAVE("SMI_FactoryCopyRestore (byBiosReturn != QELSA_SUCCESS)");
    return FALSE;
  }
  // A success status is not enough: bit 15 of Flags set by the firmware means it did not know type
  // 04h.
  if ((Call.Request.Flags & FACTORY_RESTORE_UNKNOWN_TYPE) != 0) {
    WFLASH_TRACE_LEAVE("SMI_FactoryCopyRestore (BIOS cannot recognize the new type)");
    return FALSE;
  }
  WFLASH_TRACE_LEAVE("SMI_FactoryCopyRestore");
  return TRUE;
}

EFI_STATUS EFIAPI WriteVarnCommandToVariable(VOID) {
  WFLASH_TRACE_ENTER("WriteVarnCommandToVariable");
  // Only the variable's presence tells the firmware; its bytes carry nothing defined.
  UINT8 Command[VARN_COMMAND_SIZE];
  ZeroMem(Command, sizeof(Command));
  // Attributes 7 are non-volatile, boot-service and runtime access, the three standard UEFI
  // variable bits.
  EFI_STATUS Status = gRT->SetVariable(mVarnName, &mVarnGuid, VARN_COMMAND_ATTRIBUTES, sizeof(Command), Command);
  if (EFI_ERROR(Status)) {
    WFLASH_TRACE_LEAVE("WriteVarnCommandToVariable (Write variable failed)");
    return Status;
  }
  WFLASH_TRACE_LEAVE("WriteVarnCommandToVariable");
  return Status;
}

EFI_STATUS EFIAPI GetVarnCommandFromVariable(VOID) {
  WFLASH_TRACE_ENTER("GetVarnCommandFromVariable");
  UINT8 Command[VARN_COMMAND_SIZE];
  UINTN Size = sizeof(Command);
  UINT32 Attributes = 0;
  // Under the UEFI rules, a variable larger than 8 bytes fails the read with buffer-too-small and
  // is left in place.
  EFI_STATUS Status = gRT->GetVariable(mVarnName, &mVarnGuid, &Attributes, &Size, Command);
  if (EFI_ERROR(Status)) {
    WFLASH_TRACE_LEAVE("GetVarnCommandFromVariable (Get variable failed)");
    return Status;
  }
  // Size 0 deletes the variable; the deletion's result is ignored, so the status returned is the
  // read's.
  gRT->SetVariable(mVarnName, &mVarnGuid, VARN_COMMAND_ATTRIBUTES, 0, NULL);
  WFLASH_TRACE_LEAVE("GetVarnCommandFromVariable");
  return Status;
}
