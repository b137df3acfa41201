/** @file
  File information and file system information records.
**/
#ifndef PLATFORM_GUID_FILE_INFO_H_
#define PLATFORM_GUID_FILE_INFO_H_

#include <Uefi/UefiBaseType.h>

/* EFI_FILE_INFO_ID and EFI_FILE_SYSTEM_INFO_ID below differ only in their first field. */
#define EFI_FILE_INFO_ID                                                                                               \
  {                                                                                                                    \
    0x09576e92, 0x6d3f, 0x11d2, {                                                                                      \
      0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b                                                                   \
    }                                                                                                                  \
  }
#define EFI_FILE_SYSTEM_INFO_ID                                                                                        \
  {                                                                                                                    \
    0x09576e93, 0x6d3f, 0x11d2, {                                                                                      \
      0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b                                                                   \
    }                                                                                                                  \
  }

/* Variable-length record: FileName is a NUL-terminated string that runs past its one-element
   array, so a buffer needs SIZE_OF_EFI_FILE_INFO plus the name's byte size. */
typedef struct {
  UINT64 Size;
  UINT64 FileSize;
  UINT64 PhysicalSize;
  EFI_TIME CreateTime;
  EFI_TIME LastAccessTime;
  EFI_TIME ModificationTime;
  UINT64 Attribute;
  CHAR16 FileName[1];
} EFI_FILE_INFO;
/* Uses the offset of FileName rather than sizeof, which would add the one-element array and tail
   padding: three UINT64 (24) plus three 16-byte EFI_TIME (48) plus Attribute (8) gives 80. */
#define SIZE_OF_EFI_FILE_INFO OFFSET_OF(EFI_FILE_INFO, FileName)
/* Stops the build if EFI_TIME's size or the field order moves that offset. */
static_assert(SIZE_OF_EFI_FILE_INFO == 80, "file info layout");

#pragma pack(push, 1)
/* Packed, so VolumeSize sits right after ReadOnly at offset 9, and SIZE_OF_EFI_FILE_SYSTEM_INFO
   works out to 8+1+8+8+4 = 29. */
typedef struct {
  UINT64 Size;
  BOOLEAN ReadOnly;
  UINT64 VolumeSize;
  UINT64 FreeSpace;
  UINT32 BlockSize;
  CHAR16 VolumeLabel[1];
} EFI_FILE_SYSTEM_INFO;
#pragma pack(pop)
#define SIZE_OF_EFI_FILE_SYSTEM_INFO OFFSET_OF(EFI_FILE_SYSTEM_INFO, VolumeLabel)

extern EFI_GUID gEfiFileInfoGuid;
extern EFI_GUID gEfiFileSystemInfoGuid;

#endif
