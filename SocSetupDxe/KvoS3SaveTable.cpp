/** @file
  The processor maker's S3 save table. The first driver of the boot that
  links it creates the shared private data and the table (their addresses
  travel in PCD tokens) and registers the events; later drivers find both.
**/
#include <Guid/EventGroup.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/PiPcd.h>

#include "KvoS3SaveTable.h"
#include "SocSetupDxe.h"

STATIC CONST EFI_GUID mS3TokenSpace = {0x7788adf0, 0x9788, 0x4a3f, {0x83, 0xfa, 0xcb, 0x51, 0x2e, 0x7c, 0xf8, 0xdd}};
#define KVO_S3_PCD_PRIVATE 0x27000
#define KVO_S3_PCD_COMM_BUFFER 0x27001
#define KVO_S3_PCD_TABLE 0x27002
#define KVO_S3_PCD_TABLE_SIZE 0x27003

#define KVO_S3_ASSERT_NO_WINDOW 0x000A0877u
#define KVO_S3_ASSERT_PRIVATE_ALLOCATION 0x000A0883u
#define KVO_S3_ASSERT_LOCK_EVENT 0x000A0906u
#define KVO_S3_ASSERT_CLOSE_EVENT 0x000A0923u
#define KVO_S3_ASSERT_SIGNATURE 0x000A0706u
#define KVO_S3_ASSERT_BOUNDARY 0x000A0711u
#define KVO_S3_ASSERT_NO_COMM_BUFFER 0x000A0826u
#define KVO_S3_ASSERT_NO_SMM_COMMUNICATION 0x000A0840u

#define KVO_CONFIG_SPACE_MSR 0xC0010058
#define KVO_S3_CLOSE_COMMAND 1
#define KVO_S3_MESSAGE_DATA_LENGTH 16

STATIC EFI_GUID mPcdGuid = EFI_PCD_PROTOCOL_GUID;
STATIC EFI_GUID mDebugPrintGuid = KVO_DEBUG_PRINT_PROTOCOL_GUID;
STATIC EFI_GUID mSmmCommunicationGuid = KVO_SMM_COMMUNICATION_PROTOCOL_GUID;
STATIC EFI_GUID mReadyToLockGuid = KVO_SMM_READY_TO_LOCK_PROTOCOL_GUID;
STATIC CONST EFI_GUID mCloseMessageGuid = KVO_S3_CLOSE_MESSAGE_GUID;

STATIC EFI_PCD_PROTOCOL *mS3Pcd;
STATIC KVO_S3_PRIVATE *mKvoS3LibPrivateData;
STATIC VOID *mReadyToLockRegistration;
/// The events of the driver that created the shared state (NULL in later drivers).
STATIC EFI_EVENT mReadyToLockEvent;
STATIC EFI_EVENT mCloseTableEvent;

/// The configuration-space window, from the MSR at load.
STATIC UINT64 mConfigSpaceBase;
STATIC UINT64 mConfigSpaceSize;

STATIC VOID EFIAPI KvoS3Print(IN CONST CHAR8 *Format, ...) {
  KVO_DEBUG_PRINT_PROTOCOL *Debug;
  CHAR8 Text[128];
  VA_LIST Args;

  if (EFI_ERROR(gBS->LocateProtocol(&mDebugPrintGuid, NULL, (VOID **)&Debug))) {
    return;
  }
  VA_START(Args, Format);
  AsciiVSPrint(Text, sizeof(Text), Format, Args);
  VA_END(Args);
  Debug->Print(KVO_S3_DEBUG_LEVEL, Text);
}

STATIC UINT64 KvoS3Get(IN UINTN Token) {
  return mS3Pcd != NULL ? mS3Pcd->Get64(&mS3TokenSpace, Token) : 0;
}

STATIC VOID KvoS3Set(IN UINTN Token, IN UINT64 Value) {
  if (mS3Pcd != NULL) {
    mS3Pcd->Set64(&mS3TokenSpace, Token, Value);
  }
}

STATIC VOID KvoS3ReadConfigSpaceWindow(VOID) {
  UINT64 Value = AsmReadMsr64(KVO_CONFIG_SPACE_MSR);

  if ((Value & 1) == 0) {
    ZykAssertionReport(KVO_S3_ASSERT_NO_WINDOW);
    return;
  }
  mConfigSpaceBase = Value & ~0xFFFFFull;
  mConfigSpaceSize = LShiftU64(1, (UINTN)((Value >> 2) & 0xF)) * SIZE_1MB;
}

/** SMM is locked from here on. **/
STATIC VOID EFIAPI KvoS3ReadyToLock(IN EFI_EVENT Event, IN VOID *Context) {
  VOID *Interface;

  (VOID) Context;
  if (EFI_ERROR(gBS->LocateProtocol(&mReadyToLockGuid, NULL, &Interface))) {
    return;
  }
  gBS->CloseEvent(Event);
  mReadyToLockEvent = NULL;
  if (mKvoS3LibPrivateData != NULL) {
    mKvoS3LibPrivateData->Locked = TRUE;
  }
}

/** Bytes of the table before its 4-byte tail: the requested size, at least the boundary offset. **/
STATIC UINT64 KvoS3TableSize(VOID) {
  UINT64 Size = KvoS3Get(KVO_S3_PCD_TABLE_SIZE);
  return Size < KVO_S3_TABLE_MIN_SIZE ? KVO_S3_TABLE_MIN_SIZE : Size;
}

/** ReadyToBoot: end the table and hand it to the system-management handler. **/
STATIC VOID EFIAPI KvoS3SaveCloseTableCallBack(IN EFI_EVENT Event, IN VOID *Context) {
  KVO_S3_TABLE_HEADER *Table;
  KVO_S3_SMM_MESSAGE *Message;
  KVO_SMM_COMMUNICATION *Communication;
  UINTN Size;

  (VOID) Context;
  gBS->CloseEvent(Event);
  mCloseTableEvent = NULL;
  KvoS3Print("KvoS3SaveCloseTableCallBack\n");
  if (mKvoS3LibPrivateData == NULL || mKvoS3LibPrivateData->Table == 0) {
    KvoS3Print("mKvoS3LibPrivateData is NULL\n");
    return;
  }
  Table = (KVO_S3_TABLE_HEADER *)(UINTN)mKvoS3LibPrivateData->Table;
  if (Table->Signature != KVO_S3_TABLE_SIGNATURE) {
    ZykAssertionReport(KVO_S3_ASSERT_SIGNATURE);
    KvoS3Print("KvoS3Lib table Signature check fail\n");
    return;
  }
  // Offsets read from the table are trusted only inside it: the end mark must land between the header and
  // the boundary marker, or it would overwrite memory the table does not own.
  if (Table->BoundaryOffset > KvoS3TableSize() ||
      ReadUnaligned32((UINT32 *)((UINT8 *)Table + Table->BoundaryOffset)) != KVO_S3_TABLE_BOUNDARY ||
      Table->FreeOffset < KVO_S3_TABLE_FIRST_ENTRY ||
      (UINTN)Table->FreeOffset + sizeof(UINT16) > Table->BoundaryOffset) {
    ZykAssertionReport(KVO_S3_ASSERT_BOUNDARY);
    KvoS3Print("KvoS3Lib table boundary check fail\n");
    return;
  }
  WriteUnaligned16((UINT16 *)((UINT8 *)Table + Table->FreeOffset), KVO_S3_TABLE_END_OF_ENTRIES);

  Message = (KVO_S3_SMM_MESSAGE *)(UINTN)KvoS3Get(KVO_S3_PCD_COMM_BUFFER);
  if (Message == NULL) {
    ZykAssertionReport(KVO_S3_ASSERT_NO_COMM_BUFFER);
    return;
  }
  ZeroMem(Message, sizeof(*Message));
  CopyGuid(&Message->HeaderGuid, &mCloseMessageGuid);
  Message->MessageLength = KVO_S3_MESSAGE_DATA_LENGTH;
  Message->Command = KVO_S3_CLOSE_COMMAND;
  Message->Private = (UINT64)(UINTN)mKvoS3LibPrivateData;
  if (EFI_ERROR(gBS->LocateProtocol(&mSmmCommunicationGuid, NULL, (VOID **)&Communication))) {
    ZykAssertionReport(KVO_S3_ASSERT_NO_SMM_COMMUNICATION);
    KvoS3Print("KvoS3SaveLib locate SmmCommunicationProtocol fail \n");
    return;
  }
  Size = sizeof(*Message);
  Communication->Communicate(Communication, Message, &Size);
  mKvoS3LibPrivateData->Closed = TRUE;
  FreePool(Table);
  // The shared token must not lead a later driver to the freed table.
  mKvoS3LibPrivateData->Table = 0;
  KvoS3Set(KVO_S3_PCD_TABLE, 0);
}

/** The first driver of the boot: private data and both events. **/
STATIC EFI_STATUS KvoS3CreatePrivate(VOID) {
  KvoS3Print("KvoS3LibPrivateData allocation\n");
  mKvoS3LibPrivateData = (KVO_S3_PRIVATE *)AllocateRuntimeZeroPool(sizeof(KVO_S3_PRIVATE));
  if (mKvoS3LibPrivateData == NULL) {
    ZykAssertionReport(KVO_S3_ASSERT_PRIVATE_ALLOCATION);
    KvoS3Print("KvoS3LibPrivateData allocate fail\n");
    return EFI_OUT_OF_RESOURCES;
  }
  KvoS3Set(KVO_S3_PCD_PRIVATE, (UINT64)(UINTN)mKvoS3LibPrivateData);
  mReadyToLockEvent =
      EfiCreateProtocolNotifyEvent(&mReadyToLockGuid, TPL_CALLBACK, KvoS3ReadyToLock, NULL, &mReadyToLockRegistration);
  if (mReadyToLockEvent == NULL) {
    ZykAssertionReport(KVO_S3_ASSERT_LOCK_EVENT);
    KvoS3Print("KvoS3SaveLib create BootScriptLock Event fail\n");
    return EFI_UNSUPPORTED;
  }
  if (EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, KvoS3SaveCloseTableCallBack, NULL,
                                   &gEfiEventReadyToBootGuid, &mCloseTableEvent))) {
    mCloseTableEvent = NULL;
    ZykAssertionReport(KVO_S3_ASSERT_CLOSE_EVENT);
    KvoS3Print("KvoS3SaveLib create CloseTable Event fail\n");
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI KvoS3SaveLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  KVO_S3_TABLE_HEADER *Table;
  UINT64 Size;
  EFI_STATUS Status;

  (VOID) ImageHandle;
  (VOID) SystemTable;
  // Other processors have no such window, and the page's gate turns them away:
  // the set-up must not stop their boot first.
  if (!ZykSupportedProcessor()) {
    return EFI_SUCCESS;
  }
  if (EFI_ERROR(gBS->LocateProtocol(&mPcdGuid, NULL, (VOID **)&mS3Pcd))) {
    mS3Pcd = NULL;
  }
  mKvoS3LibPrivateData = (KVO_S3_PRIVATE *)(UINTN)KvoS3Get(KVO_S3_PCD_PRIVATE);
  KvoS3ReadConfigSpaceWindow();
  if (mKvoS3LibPrivateData == NULL) {
    Status = KvoS3CreatePrivate();
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  if (KvoS3Get(KVO_S3_PCD_TABLE) != 0) {
    return EFI_SUCCESS;
  }
  Size = KvoS3TableSize();
  KvoS3Print("KvoS3LibTableHeader buffer size = 0x%x\n", (UINTN)Size);
  Table = (KVO_S3_TABLE_HEADER *)AllocateRuntimeZeroPool((UINTN)Size + sizeof(UINT32));
  if (Table == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  KvoS3Set(KVO_S3_PCD_TABLE, (UINT64)(UINTN)Table);
  mKvoS3LibPrivateData->Table = (UINT64)(UINTN)Table;
  Table->Signature = KVO_S3_TABLE_SIGNATURE;
  Table->Version = KVO_S3_TABLE_VERSION;
  Table->BoundaryOffset = KVO_S3_TABLE_MIN_SIZE;
  Table->FreeOffset = KVO_S3_TABLE_FIRST_ENTRY;
  WriteUnaligned32((UINT32 *)((UINT8 *)Table + KVO_S3_TABLE_MIN_SIZE), KVO_S3_TABLE_BOUNDARY);
  return EFI_SUCCESS;
}

/**
  The driver's entry failed and its image goes away: its events must not
  fire into it. A driver that created the shared state gives it back, so the
  next driver that links the library sets it up with events of its own.
**/
EFI_STATUS EFIAPI KvoS3SaveLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  if (mReadyToLockEvent == NULL && mCloseTableEvent == NULL) {
    return EFI_SUCCESS;
  }
  if (mReadyToLockEvent != NULL) {
    gBS->CloseEvent(mReadyToLockEvent);
    mReadyToLockEvent = NULL;
  }
  if (mCloseTableEvent != NULL) {
    gBS->CloseEvent(mCloseTableEvent);
    mCloseTableEvent = NULL;
  }
  if (mKvoS3LibPrivateData != NULL) {
    if (mKvoS3LibPrivateData->Table != 0) {
      FreePool((VOID *)(UINTN)mKvoS3LibPrivateData->Table);
    }
    FreePool(mKvoS3LibPrivateData);
    mKvoS3LibPrivateData = NULL;
    KvoS3Set(KVO_S3_PCD_TABLE, 0);
    KvoS3Set(KVO_S3_PCD_PRIVATE, 0);
  }
  return EFI_SUCCESS;
}
