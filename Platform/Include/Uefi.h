/** @file
  Root include for UEFI modules.
**/
#ifndef PLATFORM_UEFI_H_
#define PLATFORM_UEFI_H_

#include <Uefi/UefiBaseType.h>
#include <Uefi/UefiTables.h>

#endif
