/** @file
  Module-wide pointers to the image handle, system table and boot services.
**/
#ifndef PLATFORM_LIBRARY_UEFI_BOOT_SERVICES_TABLE_LIB_H_
#define PLATFORM_LIBRARY_UEFI_BOOT_SERVICES_TABLE_LIB_H_

#include <Uefi.h>

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gST;
extern EFI_BOOT_SERVICES *gBS;

#endif
