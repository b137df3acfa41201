/** @file
  Entry point of a UEFI application. The constructor, destructor and entry
  lists come from the module's generated AutoGen file.
**/
#include <Uefi.h>
#include <Library/UefiApplicationEntryPoint.h>

/**
  Run the application: library constructors, its entry function, then the
  library destructors, since the image is unloaded as soon as it returns.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_INVALID_PARAMETER  SystemTable is null.
  @return                        What the application's entry function returned.
**/
EFI_STATUS EFIAPI _ModuleEntryPoint(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;

  if (SystemTable == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  ProcessLibraryConstructorList(ImageHandle, SystemTable);
  Status = ProcessModuleEntryPointList(ImageHandle, SystemTable);
  ProcessLibraryDestructorList(ImageHandle, SystemTable);
  return Status;
}
