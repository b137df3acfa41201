/** @file
  Configuration table that shares the time-stamp-counter frequency between
  drivers. The table pointer designates one UINT64: the frequency in Hz.
**/
#ifndef PLATFORM_GUID_TSC_FREQUENCY_H_
#define PLATFORM_GUID_TSC_FREQUENCY_H_

#include <Uefi/UefiBaseType.h>

#define EFI_TSC_FREQUENCY_GUID                                                                                         \
  {                                                                                                                    \
    0xdba6a7e3, 0xbb57, 0x4be7, {                                                                                      \
      0x8a, 0xf8, 0xd5, 0x78, 0xdb, 0x7e, 0x56, 0x87                                                                   \
    }                                                                                                                  \
  }

extern EFI_GUID gEfiTscFrequencyGuid;

#endif
