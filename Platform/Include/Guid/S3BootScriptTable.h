/** @file
  The boot script as the platform keeps it: one table in ACPI NVS memory,
  published in the system configuration table, to which every driver's
  S3BootScriptLib appends. The platform's resume path walks it in order.

  Layout (little endian, every entry 8-byte aligned):
    header  UINT32 Signature "KBS3", UINT32 Version (1), UINT32 HeaderLength,
            UINT32 Reserved, UINT64 UsedLength (header included),
            UINT64 Capacity (bytes of the table)
    entry   UINT16 OpCode, UINT16 Length (entry bytes, padding included),
            UINT32 Width (S3_BOOT_SCRIPT_LIB_WIDTH), UINT64 Address,
            UINT64 Count, then Count units of Width, zero-padded to 8 bytes
**/
#ifndef PLATFORM_GUID_S3_BOOT_SCRIPT_TABLE_H_
#define PLATFORM_GUID_S3_BOOT_SCRIPT_TABLE_H_

#include <Uefi/UefiBaseType.h>

#define KVO_S3_BOOT_SCRIPT_TABLE_GUID                                                                                  \
  {                                                                                                                    \
    0x6a4c2d1e, 0x83f5, 0x4b0a, {                                                                                      \
      0x9e, 0x27, 0x5d, 0x31, 0xc8, 0x40, 0x7b, 0x92                                                                   \
    }                                                                                                                  \
  }

#define KVO_S3_BOOT_SCRIPT_SIGNATURE SIGNATURE_32('K', 'B', 'S', '3')
#define KVO_S3_BOOT_SCRIPT_VERSION 1

/// Entry kinds, numbered as the platform-initialisation boot-script opcodes.
#define KVO_S3_BOOT_SCRIPT_IO_WRITE 0x00
#define KVO_S3_BOOT_SCRIPT_MEM_WRITE 0x02
#define KVO_S3_BOOT_SCRIPT_PCI_CONFIG_WRITE 0x04

#pragma pack(push, 1)
typedef struct {
  UINT32 Signature;
  UINT32 Version;
  UINT32 HeaderLength;
  UINT32 Reserved;
  UINT64 UsedLength;
  UINT64 Capacity;
} KVO_S3_BOOT_SCRIPT_HEADER;

typedef struct {
  UINT16 OpCode;
  UINT16 Length;
  UINT32 Width;
  UINT64 Address;
  UINT64 Count;
} KVO_S3_BOOT_SCRIPT_ENTRY;
#pragma pack(pop)

extern EFI_GUID gKvoS3BootScriptTableGuid;

#endif
