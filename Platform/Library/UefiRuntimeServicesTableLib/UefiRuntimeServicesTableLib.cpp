/** @file
  Module-wide pointer to the runtime services.
**/
#include <Uefi.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/DebugLib.h>

EFI_RUNTIME_SERVICES *gRT = NULL;

/**
  Record the runtime services table.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  ASSERT(SystemTable != NULL);
  gRT = SystemTable->RuntimeServices;
  ASSERT(gRT != NULL);
  return EFI_SUCCESS;
}
