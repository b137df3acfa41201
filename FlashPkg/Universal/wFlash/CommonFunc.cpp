/** @file
  File access shared by the whole engine: the root of the front-end's volume,
  opened once and kept, and a directory probe.
**/
#include <Uefi.h>
#include <Guid/FileInfo.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>
#include "wFlash.h"

namespace {
/// File information with room for a path name.
constexpr UINTN kFileInfoBytes = SIZE_OF_EFI_FILE_INFO + 512 * sizeof(CHAR16);
} // namespace

// Returns the volume root kept in gFlash.Binding.Root, opening it on the first call. The volume
// comes from the device the front-end image was loaded from when an image handle is known,
// otherwise from the file system LocateProtocol returns. Later calls hand back the same handle
// until CloseVolumeRoot clears it, so callers must not close it.
EFI_STATUS EFIAPI GetVolumeRoot(OUT EFI_FILE_PROTOCOL **Root) {
  EFI_STATUS Status;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = NULL;
  WFLASH_BINDING &Binding = gFlash.Binding;

  if (Root == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Binding.Root != NULL) {
    *Root = Binding.Root;
    return EFI_SUCCESS;
  }
  if (Binding.ImageHandle != NULL) {
    EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = NULL;
    Status = gBS->HandleProtocol(Binding.ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
    if (EFI_ERROR(Status)) {
      Print(u"Error: HandleProtocol LoadedImage - %r\r\n", Status);
      return Status;
    }
    Status = gBS->HandleProtocol(LoadedImage->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
    if (EFI_ERROR(Status)) {
      Print(u"Error: HandleProtocol pprotocolSimpleFileSystem - %r\r\n", Status);
      return Status;
    }
  } else {
    Status = gBS->LocateProtocol(&gEfiSimpleFileSystemProtocolGuid, NULL, (VOID **)&FileSystem);
    if (EFI_ERROR(Status)) {
      Print(u"Error: HandleProtocol pprotocolSimpleFileSystem - %r\r\n", Status);
      return Status;
    }
  }
  Status = FileSystem->OpenVolume(FileSystem, &Binding.Root);
  if (EFI_ERROR(Status)) {
    // OpenVolume may have written to the field; clearing it keeps the cache check above from
    // handing out a failed handle.
    Binding.Root = NULL;
    Print(u"Error: OpenVolume Root - %r\r\n", Status);
    return Status;
  }
  *Root = Binding.Root;
  return EFI_SUCCESS;
}

// Clearing the cache makes the next GetVolumeRoot open the volume again.
VOID EFIAPI CloseVolumeRoot(VOID) {
  if (gFlash.Binding.Root != NULL) {
    gFlash.Binding.Root->Close(gFlash.Binding.Root);
    gFlash.Binding.Root = NULL;
  }
}

BOOLEAN EFIAPI IsDirectoryPath(IN CONST CHAR16 *Path) {
  EFI_FILE_PROTOCOL *Root = NULL;
  EFI_FILE_PROTOCOL *File = NULL;
  // UINT64 elements keep the EFI_FILE_INFO 8-byte aligned; a name longer than the 512 characters
  // it has room for makes GetInfo fail, so the path counts as not a directory.
  UINT64 InfoBuffer[kFileInfoBytes / sizeof(UINT64)];
  UINTN InfoSize = sizeof(InfoBuffer);

  if (EFI_ERROR(GetVolumeRoot(&Root))) {
    return FALSE;
  }
  if (EFI_ERROR(Root->Open(Root, &File, (CHAR16 *)Path, EFI_FILE_MODE_READ, 0))) {
    return FALSE;
  }
  EFI_STATUS Status = File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, InfoBuffer);
  // The file is closed before the status is checked so no path leaks it; every failure, including
  // a missing path, yields FALSE.
  File->Close(File);
  if (EFI_ERROR(Status)) {
    Print(u"Error: GetInfo FileInfo - %r\r\n", Status);
    return FALSE;
  }
  return (((EFI_FILE_INFO *)InfoBuffer)->Attribute & EFI_FILE_DIRECTORY) != 0;
}
