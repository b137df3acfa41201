/** @file
  Module-wide pointer to the runtime services.
**/
#ifndef PLATFORM_LIBRARY_UEFI_RUNTIME_SERVICES_TABLE_LIB_H_
#define PLATFORM_LIBRARY_UEFI_RUNTIME_SERVICES_TABLE_LIB_H_

#include <Uefi.h>

extern EFI_RUNTIME_SERVICES *gRT;

#endif
