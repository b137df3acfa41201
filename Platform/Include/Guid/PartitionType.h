/** @file
  Partition type GUID of the EFI system partition.
**/
#ifndef PLATFORM_GUID_PARTITION_TYPE_H_
#define PLATFORM_GUID_PARTITION_TYPE_H_

#include <Uefi/UefiBaseType.h>

/* Brace initializer for the partition type GUID that identifies an EFI system partition; it can
   initialize a variable but cannot be compared directly. */
#define EFI_PART_TYPE_EFI_SYSTEM_PART_GUID                                                                             \
  {                                                                                                                    \
    0xc12a7328, 0xf81f, 0x11d2, {                                                                                      \
      0xba, 0x4b, 0x00, 0xa0, 0xc9, 0x3e, 0xc9, 0x3b                                                                   \
    }                                                                                                                  \
  }

/* Object form of the same value, for code that needs its address. */
extern EFI_GUID gEfiPartTypeSystemPartGuid;

#endif
