/** @file
  Device paths of handles.
**/
#include <Uefi.h>
#include <Library/DevicePathLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

/**
  Device path installed on a handle.

  @param[in]  Handle  Handle.

  @return The handle's device path protocol, or NULL when it has none.
**/
EFI_DEVICE_PATH_PROTOCOL *EFIAPI DevicePathFromHandle(IN EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;

  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, (VOID **)&DevicePath))) {
    return NULL;
  }
  return DevicePath;
}

/**
  Device path of a file: the device's path (if any) followed by a media
  file-path node holding FileName.

  @param[in]  Device    Optional: handle of the device holding the file.
  @param[in]  FileName  File name.

  @return The path in pool memory, or NULL when FileName is null or too long or memory runs out.
**/
EFI_DEVICE_PATH_PROTOCOL *EFIAPI FileDevicePath(IN EFI_HANDLE Device OPTIONAL, IN CONST CHAR16 *FileName) {
  FILEPATH_DEVICE_PATH *FilePath;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  UINTN NameSize;
  UINTN NodeLength;

  if (FileName == NULL) {
    return NULL;
  }
  NameSize = StrSize(FileName);
  NodeLength = SIZE_OF_FILEPATH_DEVICE_PATH + NameSize;
  if (NodeLength > MAX_UINT16) {
    return NULL;
  }
  FilePath = (FILEPATH_DEVICE_PATH *)AllocatePool(NodeLength + END_DEVICE_PATH_LENGTH);
  if (FilePath == NULL) {
    return NULL;
  }
  FilePath->Header.Type = MEDIA_DEVICE_PATH;
  FilePath->Header.SubType = MEDIA_FILEPATH_DP;
  SetDevicePathNodeLength(&FilePath->Header, NodeLength);
  CopyMem((UINT8 *)FilePath + SIZE_OF_FILEPATH_DEVICE_PATH, FileName, NameSize);
  SetDevicePathEndNode(NextDevicePathNode(&FilePath->Header));

  if (Device == NULL) {
    return &FilePath->Header;
  }
  DevicePath = AppendDevicePath(DevicePathFromHandle(Device), &FilePath->Header);
  FreePool(FilePath);
  return DevicePath;
}
