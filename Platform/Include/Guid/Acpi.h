/** @file
  Configuration-table GUIDs under which firmware publishes the ACPI root pointer.
**/
#ifndef PLATFORM_GUID_ACPI_H_
#define PLATFORM_GUID_ACPI_H_

#include <Uefi/UefiBaseType.h>

/* Expands to a brace initializer in EFI_GUID field order (one UINT32, two UINT16, eight bytes), so
   it can initialize a variable but cannot be compared directly; ACPI_10_TABLE_GUID below expands
   to this same value. */
#define ACPI_TABLE_GUID                                                                                                \
  {                                                                                                                    \
    0xeb9d2d30, 0x2d88, 0x11d3, {                                                                                      \
      0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d                                                                   \
    }                                                                                                                  \
  }
/* A second, distinct GUID; EFI_ACPI_20_TABLE_GUID below is its alias. */
#define EFI_ACPI_TABLE_GUID                                                                                            \
  {                                                                                                                    \
    0x8868e871, 0xe4f1, 0x11d3, {                                                                                      \
      0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81                                                                   \
    }                                                                                                                  \
  }
/* Each alias expands to the same initializer as its target, so code written against either name
   matches the same configuration-table entry. */
#define ACPI_10_TABLE_GUID ACPI_TABLE_GUID
#define EFI_ACPI_20_TABLE_GUID EFI_ACPI_TABLE_GUID

/* Objects rather than initializers, for code that needs a GUID's address. */
extern EFI_GUID gEfiAcpi10TableGuid;
extern EFI_GUID gEfiAcpi20TableGuid;
extern EFI_GUID gEfiAcpiTableGuid;

#endif
