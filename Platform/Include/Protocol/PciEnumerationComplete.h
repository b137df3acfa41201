/** @file
  Installed (with a NULL interface) once PCI enumeration has assigned bus
  numbers and resources; drivers that program devices behind bridges wait
  for it.
**/
#ifndef PLATFORM_PROTOCOL_PCI_ENUMERATION_COMPLETE_H_
#define PLATFORM_PROTOCOL_PCI_ENUMERATION_COMPLETE_H_

#include <Uefi/UefiBaseType.h>

#define EFI_PCI_ENUMERATION_COMPLETE_GUID                                                                              \
  {                                                                                                                    \
    0x30cfe3e7, 0x3de1, 0x4586, {                                                                                      \
      0xbe, 0x20, 0xde, 0xab, 0xa1, 0xb3, 0xb7, 0x93                                                                   \
    }                                                                                                                  \
  }

extern EFI_GUID gEfiPciEnumerationCompleteProtocolGuid;

#endif
