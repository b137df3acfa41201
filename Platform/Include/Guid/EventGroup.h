/** @file
  Event groups the boot manager signals; drivers join them with CreateEventEx.
**/
#ifndef PLATFORM_GUID_EVENT_GROUP_H_
#define PLATFORM_GUID_EVENT_GROUP_H_

#include <Uefi/UefiBaseType.h>

/// Signalled right before the boot manager starts a boot option.
// clang-format off
#define EFI_EVENT_GROUP_READY_TO_BOOT \
  { 0x7ce88fb3, 0x4bd7, 0x4679, { 0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b } }
// clang-format on

extern EFI_GUID gEfiEventReadyToBootGuid;

#endif
