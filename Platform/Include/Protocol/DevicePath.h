/** @file
  Device path protocol and the node types the drivers build or read.
**/
#ifndef PLATFORM_PROTOCOL_DEVICE_PATH_H_
#define PLATFORM_PROTOCOL_DEVICE_PATH_H_

#include <Uefi/UefiBaseType.h>

#define EFI_DEVICE_PATH_PROTOCOL_GUID                                                                                  \
  {                                                                                                                    \
    0x09576e91, 0x6d3f, 0x11d2, {                                                                                      \
      0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b                                                                   \
    }                                                                                                                  \
  }

#pragma pack(push, 1)

/* Common header of every node; the whole path is a run of nodes closed by an end node. */
typedef struct {
  UINT8 Type;
  UINT8 SubType;
  /* Node size in bytes including this header, low byte first; kept as bytes so no alignment is
     needed. A PCI node of 6 bytes stores {6, 0}. */
  UINT8 Length[2];
} EFI_DEVICE_PATH_PROTOCOL;
typedef EFI_DEVICE_PATH_PROTOCOL EFI_DEVICE_PATH;

/* Type values go in Type; the subtype values beneath each go in SubType. */
#define HARDWARE_DEVICE_PATH 0x01
#define HW_PCI_DP 0x01
#define HW_MEMMAP_DP 0x03
#define HW_VENDOR_DP 0x04

#define ACPI_DEVICE_PATH 0x02
#define ACPI_DP 0x01

#define MESSAGING_DEVICE_PATH 0x03

#define MEDIA_DEVICE_PATH 0x04
#define MEDIA_HARDDRIVE_DP 0x01
#define MEDIA_VENDOR_DP 0x03
#define MEDIA_FILEPATH_DP 0x04
#define MEDIA_PIWG_FW_FILE_DP 0x06
#define MEDIA_PIWG_FW_VOL_DP 0x07

/* With END_ENTIRE_DEVICE_PATH_SUBTYPE the path ends; with END_INSTANCE_DEVICE_PATH_SUBTYPE only
   one instance of a multi-instance path ends and another follows. */
#define END_DEVICE_PATH_TYPE 0x7F
#define END_ENTIRE_DEVICE_PATH_SUBTYPE 0xFF
#define END_INSTANCE_DEVICE_PATH_SUBTYPE 0x01
/* An end node has no body, so its length is the 4-byte header. */
#define END_DEVICE_PATH_LENGTH (sizeof(EFI_DEVICE_PATH_PROTOCOL))

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  /* Function precedes Device in memory, the reverse of the usual bus/device/function order. */
  UINT8 Function;
  UINT8 Device;
} PCI_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  /* Packing puts StartingAddress at offset 8 and EndingAddress at 16, giving the 24 bytes checked
     below. */
  UINT32 MemoryType;
  EFI_PHYSICAL_ADDRESS StartingAddress;
  EFI_PHYSICAL_ADDRESS EndingAddress;
} MEMMAP_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  /* Identifies the vendor's layout for any bytes after the GUID up to the node length. */
  EFI_GUID Guid;
} VENDOR_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
} ACPI_HID_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
} HARDDRIVE_DEVICE_PATH;

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  /* Variable length, null-terminated; the node length is the 4-byte header plus the string bytes
     with terminator, so a 6-character name gives 4 + 7 * 2 = 18. */
  CHAR16 PathName[1];
} FILEPATH_DEVICE_PATH;
/* Header size alone, the part of the node before PathName. */
#define SIZE_OF_FILEPATH_DEVICE_PATH OFFSET_OF(FILEPATH_DEVICE_PATH, PathName)

typedef struct {
  EFI_DEVICE_PATH_PROTOCOL Header;
  /* Name GUID of a file inside a firmware volume. */
  EFI_GUID FvFileName;
} MEDIA_FW_VOL_FILEPATH_DEVICE_PATH;

#pragma pack(pop)

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "device path header");
static_assert(sizeof(MEMMAP_DEVICE_PATH) == 24, "memory-mapped node");
static_assert(sizeof(PCI_DEVICE_PATH) == 6, "PCI node");
/* 4 + 4 + 8 + 8 + 16 + 1 + 1 = 42, true only because of the packing above. */
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42, "hard drive node");
static_assert(SIZE_OF_FILEPATH_DEVICE_PATH == 4, "file path node header");

extern EFI_GUID gEfiDevicePathProtocolGuid;

#endif
