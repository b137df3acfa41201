/** @file
  Test-only driver for real firmware: runs the engine's volume choice and
  capsule copy (OpenVolume, CopyImageToEsp) with a known buffer and reports
  on the serial port every file system it saw, the engine's own log lines,
  both results and the volumes that hold the capsule file afterwards. The
  host reads the file back from the disk image and compares it.
**/
#include <Uefi.h>
#include <FlashEngineGlobal.h>
#include <Guid/FileInfo.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/SimpleFileSystem.h>
#include "SecureFlash.h"
#include "wFlashConsole.h"

namespace {

/// The capsule the host expects back: an odd size, so the last cluster is partly used.
CONST UINT32 kCapsuleSize = 0x32123;

/// The firmware's own device path text service; only this probe prints paths.
typedef struct {
  CHAR16 *(EFIAPI *ConvertDeviceNodeToText)(CONST EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                                            BOOLEAN AllowShortcuts);
  CHAR16 *(EFIAPI *ConvertDevicePathToText)(CONST EFI_DEVICE_PATH_PROTOCOL *Path, BOOLEAN DisplayOnly,
                                            BOOLEAN AllowShortcuts);
} DEVICE_PATH_TO_TEXT;
EFI_GUID mDevicePathToTextGuid = {0x8b843e20, 0x8132, 0x4852, {0x90, 0xcc, 0x55, 0x1a, 0x4e, 0x4a, 0x7f, 0x1c}};

/// The engine's log, sent to the serial port instead of a file.
EFI_FILE_PROTOCOL mSerialLog;

VOID SerialLine(IN CONST CHAR8 *Format, ...) {
  CHAR8 Line[256];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Length = AsciiVSPrint(Line, sizeof(Line), Format, Marker);
  VA_END(Marker);
  SerialPortWrite((UINT8 *)Line, Length);
}

EFI_STATUS EFIAPI SerialLogWrite(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  (VOID) This;
  SerialPortWrite((UINT8 *)Buffer, *BufferSize);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerialLogFlush(IN EFI_FILE_PROTOCOL *This) {
  (VOID) This;
  return EFI_SUCCESS;
}

VOID LogToSerial() {
  mSerialLog.Revision = EFI_FILE_PROTOCOL_REVISION;
  mSerialLog.Write = SerialLogWrite;
  mSerialLog.Flush = SerialLogFlush;
  gFlash.Log.File = &mSerialLog;
  gFlash.Log.Level = WFLASH_LOG_TRACE;
  gFlash.Log.Open = TRUE;
}

/// The size of the capsule file on one volume; 0 when it has none.
UINT64 CapsuleFileSize(IN EFI_HANDLE Handle) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = NULL;
  EFI_FILE_PROTOCOL *Root = NULL;
  EFI_FILE_PROTOCOL *File = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem)) ||
      EFI_ERROR(FileSystem->OpenVolume(FileSystem, &Root))) {
    return 0;
  }
  UINT64 Size = 0;
  if (!EFI_ERROR(Root->Open(Root, &File, (CHAR16 *)gSecureCapsuleFile, EFI_FILE_MODE_READ, 0))) {
    UINT8 Buffer[SIZE_OF_EFI_FILE_INFO + 64 * sizeof(CHAR16)];
    UINTN InfoSize = sizeof(Buffer);
    if (!EFI_ERROR(File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, Buffer))) {
      Size = ((EFI_FILE_INFO *)Buffer)->FileSize;
    }
    File->Close(File);
  }
  Root->Close(Root);
  return Size;
}

/**
  One line per file system: its handle index (the engine's logs name it so),
  with Capsule the capsule file's size, and its device path text.
**/
VOID ReportVolumes(IN CONST CHAR8 *What, IN BOOLEAN Capsule) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, NULL, &Count, &Handles))) {
    SerialLine("ESP COPY %a: no file system\r\n", What);
    return;
  }
  DEVICE_PATH_TO_TEXT *ToText = NULL;
  gBS->LocateProtocol(&mDevicePathToTextGuid, NULL, (VOID **)&ToText);
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_DEVICE_PATH_PROTOCOL *Path = NULL;
    gBS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, (VOID **)&Path);
    CHAR16 *Text = Path != NULL && ToText != NULL ? ToText->ConvertDevicePathToText(Path, FALSE, FALSE) : NULL;
    if (Capsule) {
      SerialLine("ESP COPY %a 0x%x: capsule=0x%lx %S\r\n", What, (UINT32)Index, CapsuleFileSize(Handles[Index]),
                 Text != NULL ? Text : u"?");
    } else {
      SerialLine("ESP COPY %a 0x%x: %S\r\n", What, (UINT32)Index, Text != NULL ? Text : u"?");
    }
    if (Text != NULL) {
      FreePool(Text);
    }
  }
  FreePool(Handles);
}

} // namespace

/**
  Choose the volume, copy a known capsule to it, report what happened.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS           The probe ran: its result is on the serial port.
  @retval EFI_OUT_OF_RESOURCES  No buffer for the capsule.
**/
EFI_STATUS EFIAPI EspCopyQemuEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  SerialPortInitialize();
  UINT8 *Capsule = (UINT8 *)AllocatePool(kCapsuleSize);
  if (Capsule == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The host computes the same bytes.
  for (UINT32 Index = 0; Index < kCapsuleSize; Index++) {
    Capsule[Index] = (UINT8)(Index * 31 + (Index >> 11) + 0x5A);
  }
  ReportVolumes("VOLUME", FALSE);
  LogToSerial();
  BOOLEAN Opened = OpenVolume();
  SerialLine("ESP COPY OpenVolume: %a\r\n", Opened ? "TRUE" : "FALSE");
  BOOLEAN Copied = CopyImageToEsp(Capsule, kCapsuleSize);
  gFlash.Log.Open = FALSE;
  SerialLine("ESP COPY CopyImageToEsp: %a size=0x%x\r\n", Copied ? "TRUE" : "FALSE", kCapsuleSize);
  FreePool(Capsule);
  ReportVolumes("AFTER", TRUE);
  SerialLine("ESP COPY DONE\r\n");
  return EFI_SUCCESS;
}
