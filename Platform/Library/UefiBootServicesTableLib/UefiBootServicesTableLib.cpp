/** @file
  Module-wide pointers to the image handle, system table and boot services,
  set before any other library constructor runs.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/DebugLib.h>

EFI_HANDLE gImageHandle = NULL;
EFI_SYSTEM_TABLE *gST = NULL;
EFI_BOOT_SERVICES *gBS = NULL;

/**
  Record the image handle and the tables handed to the module's entry point.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  gImageHandle = ImageHandle;
  ASSERT(gImageHandle != NULL);
  gST = SystemTable;
  ASSERT(gST != NULL);
  gBS = SystemTable->BootServices;
  ASSERT(gBS != NULL);
  return EFI_SUCCESS;
}
