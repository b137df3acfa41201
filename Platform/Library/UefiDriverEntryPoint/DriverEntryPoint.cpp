/** @file
  Entry point of a UEFI driver. The constructor, destructor and entry lists
  come from the module's generated AutoGen file.
**/
#include <Uefi.h>
#include <Library/UefiDriverEntryPoint.h>

/**
  Start the driver: refuse firmware older than the driver needs, run the
  library constructors and the driver's entry function, and undo the
  constructors if the driver does not stay loaded.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_INCOMPATIBLE_VERSION  The firmware is older than _gUefiDriverRevision.
  @retval EFI_INVALID_PARAMETER     SystemTable is null.
  @return                           What the driver's entry function returned.
**/
EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;

  if (SystemTable == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (_gUefiDriverRevision != 0 && _gUefiDriverRevision > SystemTable->Hdr.Revision) {
    return EFI_INCOMPATIBLE_VERSION;
  }
  ProcessLibraryConstructorList(ImageHandle, SystemTable);
  Status = ProcessModuleEntryPointList(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    //
    // The image is unloaded on error, so the libraries must let go now.
    //
    ProcessLibraryDestructorList(ImageHandle, SystemTable);
  }
  return Status;
}
