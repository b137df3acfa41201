/** @file
  Loader the emulator boots in place of a shell: loads and starts the smoke
  driver and then the smoke application from the volume it was loaded from.
  The application resets the machine; if control comes back here the run has
  no result, so the loader says so and resets the machine itself.
**/
#include <Uefi.h>
#include <Guid/FileInfo.h>
#include <Library/BaseLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>

/// Started in this order: the application needs the driver's protocol.
STATIC CONST CHAR16 *CONST mImages[] = {u"\\SmokeDxe.efi", u"\\SmokeApp.efi"};

/**
  Read a whole file into a pool buffer.

  @param[in]   Root    Root directory of the volume.
  @param[in]   Name    Path of the file.
  @param[out]  Buffer  Pool buffer with the contents; the caller frees it.
  @param[out]  Size    Size of the file.

  @retval EFI_SUCCESS  The file is in Buffer.
  @retval others       The file could not be opened or read.
**/
STATIC EFI_STATUS ReadWholeFile(IN EFI_FILE_PROTOCOL *Root, IN CONST CHAR16 *Name, OUT VOID **Buffer, OUT UINTN *Size) {
  EFI_STATUS Status;
  EFI_FILE_PROTOCOL *File;
  EFI_FILE_INFO *Info;
  UINTN InfoSize;
  UINTN ReadSize;
  VOID *Data;

  Status = Root->Open(Root, &File, (CHAR16 *)Name, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  InfoSize = 0;
  Status = File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    File->Close(File);
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  Info = (EFI_FILE_INFO *)AllocatePool(InfoSize);
  if (Info == NULL) {
    File->Close(File);
    return EFI_OUT_OF_RESOURCES;
  }
  Status = File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, Info);
  ReadSize = EFI_ERROR(Status) ? 0 : (UINTN)Info->FileSize;
  FreePool(Info);
  if (EFI_ERROR(Status)) {
    File->Close(File);
    return Status;
  }

  Data = AllocatePool(ReadSize);
  if (Data == NULL) {
    File->Close(File);
    return EFI_OUT_OF_RESOURCES;
  }
  *Size = ReadSize;
  Status = File->Read(File, &ReadSize, Data);
  File->Close(File);
  if (!EFI_ERROR(Status) && ReadSize != *Size) {
    Status = EFI_END_OF_FILE;
  }
  if (EFI_ERROR(Status)) {
    FreePool(Data);
    return Status;
  }
  *Buffer = Data;
  return EFI_SUCCESS;
}

/**
  Load an image from the boot volume and start it.

  @param[in]  Device  Handle of the boot volume.
  @param[in]  Root    Root directory of the boot volume.
  @param[in]  Name    Path of the image.

  @return What loading failed with, or what the image returned.
**/
STATIC EFI_STATUS LoadAndStart(IN EFI_HANDLE Device, IN EFI_FILE_PROTOCOL *Root, IN CONST CHAR16 *Name) {
  EFI_STATUS Status;
  VOID *Buffer;
  UINTN Size;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  EFI_HANDLE Image;

  Status = ReadWholeFile(Root, Name, &Buffer, &Size);
  if (EFI_ERROR(Status)) {
    Print(u"QemuLoader: cannot read %s: %r\r\n", Name, Status);
    return Status;
  }

  //
  // The file path lets the image find its own volume, as a boot manager
  // would set it up; LoadImage copies the buffer.
  //
  FilePath = FileDevicePath(Device, Name);
  Image = NULL;
  Status = gBS->LoadImage(FALSE, gImageHandle, FilePath, Buffer, Size, &Image);
  FreePool(Buffer);
  if (FilePath != NULL) {
    FreePool(FilePath);
  }
  if (EFI_ERROR(Status)) {
    Print(u"QemuLoader: LoadImage %s: %r\r\n", Name, Status);
    return Status;
  }

  Print(u"QemuLoader: starting %s (%lu bytes)\r\n", Name, (UINT64)Size);
  Status = gBS->StartImage(Image, NULL, NULL);
  Print(u"QemuLoader: %s returned %r\r\n", Name, Status);
  return Status;
}

/**
  Application entry.

  @param[in]  ImageHandle  Handle of this image.
  @param[in]  SystemTable  The system table.

  @return Only returns if the reset does; then the status of the last step.
**/
EFI_STATUS EFIAPI QemuLoaderEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem;
  EFI_FILE_PROTOCOL *Root;
  UINTN Index;
  CONST CHAR8 *NoResult;

  (VOID) SystemTable;
  Print(u"QemuLoader: start\r\n");

  Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(LoadedImage->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  }
  if (!EFI_ERROR(Status)) {
    Status = FileSystem->OpenVolume(FileSystem, &Root);
  }
  if (EFI_ERROR(Status)) {
    Print(u"QemuLoader: boot volume not accessible: %r\r\n", Status);
  } else {
    for (Index = 0; Index < ARRAY_SIZE(mImages) && !EFI_ERROR(Status); Index++) {
      Status = LoadAndStart(LoadedImage->DeviceHandle, Root, mImages[Index]);
    }
    Root->Close(Root);
  }

  //
  // The smoke application ends the run with a reset; getting here means it
  // never produced a result. Say so where the test harness looks, and stop.
  //
  NoResult = "QEMU LOADER: no smoke result, resetting\r\n";
  SerialPortInitialize();
  SerialPortWrite((UINT8 *)NoResult, AsciiStrLen(NoResult));
  gRT->ResetSystem(EfiResetCold, Status, 0, NULL);
  return Status;
}
