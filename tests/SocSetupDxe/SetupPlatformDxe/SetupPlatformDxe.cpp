/** @file
  Test driver for the processor setup page on QEMU: stands in for the
  platform components a board's firmware has before the page loads. It
  publishes the TSC frequency (the emulated processor has no P-state
  definitions), the processor maker's configuration block, defaults-request,
  register-access, debug-print and SMM communication services, and serves the
  maker's dynamic PCD tokens in front of the firmware's own PCD protocol.
  Diagnostic text goes to QEMU's debug console (port 0x402), never to the
  serial console the browser draws on.

  The service tables are laid out here from their published positions, not
  from the page driver's headers, so that a layout slip in the driver shows.
**/
#include <Uefi.h>
#include <Guid/TscFrequency.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PiPcd.h>

#define PLATFORM_DEBUG_PORT 0x402
/// The emulated processor's TSC, as the loader of the driver runs also assumes.
#define PLATFORM_TSC_FREQUENCY_HZ 1000000000ull
/// What the board reports in the 16-bit platform token.
#define PLATFORM_VALUE 0x0001
#define PLATFORM_TOKEN_SLOTS 160
#define PLATFORM_COMM_BUFFER_SIZE 64

STATIC EFI_GUID mConfigBlockGuid = {0x7189e04e, 0x6284, 0x4953, {0xa5, 0x43, 0xa3, 0x1f, 0x89, 0xa1, 0xa7, 0xbf}};
STATIC EFI_GUID mDefaultsRequestGuid = {0x0de50221, 0xfaaa, 0x45ba, {0x90, 0xb9, 0x7b, 0xcc, 0x26, 0xec, 0x60, 0xcf}};
STATIC EFI_GUID mRegisterAccessGuid = {0x264272b3, 0x81d1, 0x453a, {0x85, 0x03, 0x89, 0x89, 0xf4, 0x38, 0x2e, 0x68}};
STATIC EFI_GUID mDebugPrintGuid = {0x669ed5b1, 0x49a3, 0x4c59, {0x9d, 0x2d, 0x04, 0x32, 0xad, 0x6c, 0xdb, 0x61}};
STATIC EFI_GUID mSmmCommunicationGuid = {0xc68ed8e2, 0x9dc6, 0x4cbd, {0x9d, 0x94, 0xdb, 0x65, 0xac, 0xc5, 0xc3, 0x32}};
STATIC CONST EFI_GUID mMakerTokenSpace = {0x7788adf0, 0x9788, 0x4a3f, {0x83, 0xfa, 0xcb, 0x51, 0x2e, 0x7c, 0xf8, 0xdd}};
STATIC EFI_GUID mPcdGuid = EFI_PCD_PROTOCOL_GUID;

/// The maker's tokens this board defines: the S3 save table's four and the platform value.
enum { PcdS3Private, PcdS3CommBuffer, PcdS3Table, PcdS3TableSize, PcdPlatformValue, PcdCount };
STATIC CONST UINTN mPcdTokens[PcdCount] = {0x27000, 0x27001, 0x27002, 0x27003, 0x0100000F};
STATIC UINT64 mPcdValues[PcdCount];

STATIC EFI_PCD_PROTOCOL *mFirmwarePcd;
STATIC EFI_PCD_PROTOCOL mPcd;

/**
  One formatted line on QEMU's debug console.

  @param[in]  Format  ASCII format string.
  @param[in]  ...     Its arguments.
**/
STATIC VOID PlatformLog(IN CONST CHAR8 *Format, ...) {
  CHAR8 Line[160];
  VA_LIST Marker;

  VA_START(Marker, Format);
  AsciiVSPrint(Line, sizeof(Line), Format, Marker);
  VA_END(Marker);
  for (UINTN Index = 0; Line[Index] != '\0'; Index++) {
    IoWrite8(PLATFORM_DEBUG_PORT, (UINT8)Line[Index]);
  }
}

//
// Configuration block: a token store with the members at their table positions.
//
typedef struct {
  UINT32 Token;
  UINT32 Value;
} PLATFORM_TOKEN;

STATIC PLATFORM_TOKEN mTokens[PLATFORM_TOKEN_SLOTS];
STATIC UINTN mTokenCount;
STATIC UINTN mTokenWrites;

STATIC PLATFORM_TOKEN *PlatformFindToken(IN UINT32 Token) {
  for (UINTN Index = 0; Index < mTokenCount; Index++) {
    if (mTokens[Index].Token == Token) {
      return &mTokens[Index];
    }
  }
  return NULL;
}

STATIC EFI_STATUS PlatformSetToken(IN UINT32 Token, IN UINT32 Value) {
  PLATFORM_TOKEN *Entry = PlatformFindToken(Token);

  if (Entry == NULL) {
    if (mTokenCount == PLATFORM_TOKEN_SLOTS) {
      return EFI_OUT_OF_RESOURCES;
    }
    Entry = &mTokens[mTokenCount++];
    Entry->Token = Token;
  }
  Entry->Value = Value;
  mTokenWrites++;
  return EFI_SUCCESS;
}

STATIC EFI_STATUS EFIAPI BlockBracket(IN VOID *This) {
  (VOID) This;
  return EFI_SUCCESS;
}

STATIC EFI_STATUS EFIAPI BlockCommit(IN VOID *This) {
  (VOID) This;
  PlatformLog("SetupPlatform: configuration block commit, %u token writes\n", (UINT32)mTokenWrites);
  mTokenWrites = 0;
  return EFI_SUCCESS;
}

STATIC EFI_STATUS EFIAPI BlockSetLevel(IN VOID *This, IN UINT8 Level) {
  (VOID) This;
  return Level == 3 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

STATIC EFI_STATUS EFIAPI BlockSetBoolean(IN VOID *This, IN UINT8 Level, IN UINT32 Token, IN BOOLEAN Value) {
  (VOID) This;
  (VOID) Level;
  return PlatformSetToken(Token, Value ? 1 : 0);
}

STATIC EFI_STATUS EFIAPI BlockSet8(IN VOID *This, IN UINT8 Level, IN UINT32 Token, IN UINT8 Value) {
  (VOID) This;
  (VOID) Level;
  return PlatformSetToken(Token, Value);
}

STATIC EFI_STATUS EFIAPI BlockSet16(IN VOID *This, IN UINT8 Level, IN UINT32 Token, IN UINT16 Value) {
  (VOID) This;
  (VOID) Level;
  return PlatformSetToken(Token, Value);
}

STATIC EFI_STATUS EFIAPI BlockSet32(IN VOID *This, IN UINT8 Level, IN UINT32 Token, IN UINT32 Value) {
  (VOID) This;
  (VOID) Level;
  return PlatformSetToken(Token, Value);
}

STATIC EFI_STATUS EFIAPI BlockGet32(IN VOID *This, IN OUT UINT8 *Flag, IN UINT32 Token, OUT UINT32 *Value) {
  PLATFORM_TOKEN *Entry = PlatformFindToken(Token);

  (VOID) This;
  (VOID) Flag;
  if (Entry == NULL) {
    return EFI_NOT_FOUND;
  }
  *Value = Entry->Value;
  return EFI_SUCCESS;
}

#define PLATFORM_BLOCK_SLOTS 25
/// Positions in the block's function table (bytes / 8).
enum {
  SlotCommit = 0x08 / 8,
  SlotAcquire = 0x60 / 8,
  SlotRelease = 0x68 / 8,
  SlotSetBoolean = 0x78 / 8,
  SlotSet8 = 0x88 / 8,
  SlotSet16 = 0x98 / 8,
  SlotGet32 = 0xA0 / 8,
  SlotSet32 = 0xA8 / 8,
  SlotSetLevel = 0xC0 / 8,
};
static_assert(SlotSetLevel < PLATFORM_BLOCK_SLOTS, "block table");
STATIC VOID *mConfigBlock[PLATFORM_BLOCK_SLOTS];

//
// Defaults-request (query at 0x08) and register access (32-bit read at 0x20).
//
STATIC EFI_STATUS EFIAPI DefaultsRequested(IN VOID *This, OUT BOOLEAN *Requested) {
  (VOID) This;
  *Requested = FALSE;
  return EFI_SUCCESS;
}
STATIC VOID *mDefaultsRequest[2] = {NULL, (VOID *)DefaultsRequested};

STATIC EFI_STATUS EFIAPI RegisterRead32(IN VOID *This, IN UINTN Segment, IN UINT32 Address, OUT UINT32 *Value) {
  (VOID) This;
  (VOID) Segment;
  PlatformLog("SetupPlatform: register 0x%08x read\n", Address);
  *Value = 0;
  return EFI_SUCCESS;
}
STATIC VOID *mRegisterAccess[5] = {NULL, NULL, NULL, NULL, (VOID *)RegisterRead32};

//
// Debug print and SMM communication.
//
STATIC EFI_STATUS EFIAPI DebugPrint(IN UINT64 Level, IN CONST CHAR8 *Text) {
  PlatformLog("SetupPlatform: debug 0x%016lx %a", Level, Text);
  return EFI_SUCCESS;
}
STATIC VOID *mDebugPrint[1] = {(VOID *)DebugPrint};

STATIC EFI_STATUS EFIAPI SmmCommunicate(IN CONST VOID *This, IN OUT VOID *CommBuffer, IN OUT UINTN *CommSize) {
  (VOID) This;
  PlatformLog("SetupPlatform: SMM message of %u bytes, command %u\n", CommSize != NULL ? (UINT32)*CommSize : 0,
              ReadUnaligned32((UINT32 *)((UINT8 *)CommBuffer + 24)));
  return EFI_SUCCESS;
}
STATIC VOID *mSmmCommunication[1] = {(VOID *)SmmCommunicate};

//
// PCD: the maker's token space here, every other one to the firmware's own.
//
STATIC UINT64 *PlatformPcdSlot(IN CONST EFI_GUID *Guid, IN UINTN Token) {
  if (Guid == NULL || !CompareGuid(Guid, &mMakerTokenSpace)) {
    return NULL;
  }
  for (UINTN Index = 0; Index < PcdCount; Index++) {
    if (mPcdTokens[Index] == Token) {
      return &mPcdValues[Index];
    }
  }
  return NULL;
}

STATIC UINT16 EFIAPI PcdGet16(IN CONST EFI_GUID *Guid, IN UINTN Token) {
  UINT64 *Slot = PlatformPcdSlot(Guid, Token);

  if (Slot != NULL) {
    return (UINT16)*Slot;
  }
  return mFirmwarePcd != NULL ? mFirmwarePcd->Get16(Guid, Token) : 0;
}

STATIC UINT64 EFIAPI PcdGet64(IN CONST EFI_GUID *Guid, IN UINTN Token) {
  UINT64 *Slot = PlatformPcdSlot(Guid, Token);

  if (Slot != NULL) {
    return *Slot;
  }
  return mFirmwarePcd != NULL ? mFirmwarePcd->Get64(Guid, Token) : 0;
}

STATIC EFI_STATUS EFIAPI PcdSet64(IN CONST EFI_GUID *Guid, IN UINTN Token, IN UINT64 Value) {
  UINT64 *Slot = PlatformPcdSlot(Guid, Token);

  if (Slot != NULL) {
    *Slot = Value;
    return EFI_SUCCESS;
  }
  return mFirmwarePcd != NULL ? mFirmwarePcd->Set64(Guid, Token, Value) : EFI_NOT_FOUND;
}

/**
  Put this board's PCD service in front of the firmware's: the firmware's
  handle keeps serving, now through the wrapper.

  @retval EFI_SUCCESS  The wrapper serves the PCD protocol.
  @retval others       It could not be installed.
**/
STATIC EFI_STATUS PlatformInstallPcd(VOID) {
  EFI_HANDLE *Handles;
  UINTN Count;
  EFI_HANDLE Handle;
  EFI_STATUS Status;

  mPcdValues[PcdS3CommBuffer] = (UINT64)(UINTN)AllocateRuntimeZeroPool(PLATFORM_COMM_BUFFER_SIZE);
  mPcdValues[PcdPlatformValue] = PLATFORM_VALUE;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &mPcdGuid, NULL, &Count, &Handles))) {
    ZeroMem(&mPcd, sizeof(mPcd));
    mPcd.Get16 = PcdGet16;
    mPcd.Get64 = PcdGet64;
    mPcd.Set64 = PcdSet64;
    Handle = NULL;
    return gBS->InstallProtocolInterface(&Handle, &mPcdGuid, EFI_NATIVE_INTERFACE, &mPcd);
  }
  Handle = Handles[0];
  FreePool(Handles);
  Status = gBS->HandleProtocol(Handle, &mPcdGuid, (VOID **)&mFirmwarePcd);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CopyMem(&mPcd, mFirmwarePcd, sizeof(mPcd));
  mPcd.Get16 = PcdGet16;
  mPcd.Get64 = PcdGet64;
  mPcd.Set64 = PcdSet64;
  return gBS->ReinstallProtocolInterface(Handle, &mPcdGuid, mFirmwarePcd, &mPcd);
}

/**
  Publish the TSC frequency table unless the firmware already has one.
**/
STATIC VOID PlatformPublishTscFrequency(VOID) {
  UINT64 *Frequency;

  for (UINTN Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid(&gST->ConfigurationTable[Index].VendorGuid, &gEfiTscFrequencyGuid)) {
      return;
    }
  }
  Frequency = (UINT64 *)AllocatePool(sizeof(UINT64));
  if (Frequency != NULL) {
    *Frequency = PLATFORM_TSC_FREQUENCY_HZ;
    gBS->InstallConfigurationTable(&gEfiTscFrequencyGuid, Frequency);
  }
}

/**
  Driver entry.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  The services are installed.
  @retval others       One could not be installed.
**/
EFI_STATUS EFIAPI SetupPlatformEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_HANDLE Handle;
  EFI_STATUS Status;

  (VOID) ImageHandle;
  (VOID) SystemTable;
  mConfigBlock[SlotCommit] = (VOID *)BlockCommit;
  mConfigBlock[SlotAcquire] = (VOID *)BlockBracket;
  mConfigBlock[SlotRelease] = (VOID *)BlockBracket;
  mConfigBlock[SlotSetBoolean] = (VOID *)BlockSetBoolean;
  mConfigBlock[SlotSet8] = (VOID *)BlockSet8;
  mConfigBlock[SlotSet16] = (VOID *)BlockSet16;
  mConfigBlock[SlotGet32] = (VOID *)BlockGet32;
  mConfigBlock[SlotSet32] = (VOID *)BlockSet32;
  mConfigBlock[SlotSetLevel] = (VOID *)BlockSetLevel;

  PlatformPublishTscFrequency();
  Status = PlatformInstallPcd();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Handle = NULL;
  Status = gBS->InstallMultipleProtocolInterfaces(
      &Handle, &mConfigBlockGuid, mConfigBlock, &mDefaultsRequestGuid, mDefaultsRequest, &mRegisterAccessGuid,
      mRegisterAccess, &mDebugPrintGuid, mDebugPrint, &mSmmCommunicationGuid, mSmmCommunication, NULL);
  PlatformLog("SetupPlatform: services installed: %r\n", Status);
  return Status;
}
