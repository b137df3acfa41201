/** @file
  Firmware volume 2 protocol: files and their sections in a firmware volume,
  with the firmware file system types the calls use.
**/
#ifndef PLATFORM_PROTOCOL_FIRMWARE_VOLUME2_H_
#define PLATFORM_PROTOCOL_FIRMWARE_VOLUME2_H_

#include <Uefi/UefiBaseType.h>

// Brace-initializer for an EFI_GUID naming the protocol.
#define EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID                                                                             \
  {                                                                                                                    \
    0x220e73b6, 0x6bdb, 0x4413, {                                                                                      \
      0x84, 0x05, 0xb9, 0x74, 0xb1, 0x08, 0x61, 0x9a                                                                   \
    }                                                                                                                  \
  }

typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_SECTION_TYPE;
typedef UINT32 EFI_FV_FILE_ATTRIBUTES;
typedef UINT64 EFI_FV_ATTRIBUTES;
typedef UINT32 EFI_FV_WRITE_POLICY;

// As a file type filter this matches every type.
#define EFI_FV_FILETYPE_ALL 0x00
#define EFI_FV_FILETYPE_RAW 0x01
#define EFI_FV_FILETYPE_FREEFORM 0x02
#define EFI_FV_FILETYPE_DRIVER 0x07

// In ReadSection this asks for the whole file image rather than one section.
#define EFI_SECTION_ALL 0x00
#define EFI_SECTION_PE32 0x10
#define EFI_SECTION_USER_INTERFACE 0x15
#define EFI_SECTION_RAW 0x19

// Write policies for WriteFile; the reliable one asks that a failed write leave the volume as it
// was.
#define EFI_FV_UNRELIABLE_WRITE 0x00000000u
#define EFI_FV_RELIABLE_WRITE 0x00000001u

typedef struct {
  // Points at the file name; WriteFile reads these fields but does not keep the pointers.
  EFI_GUID *NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID *Buffer;
  // Byte count of Buffer; a UINT32, so one file is limited to 4 GiB minus one.
  UINT32 BufferSize;
} EFI_FV_WRITE_FILE_DATA;

typedef struct _EFI_FIRMWARE_VOLUME2_PROTOCOL EFI_FIRMWARE_VOLUME2_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_FV_GET_ATTRIBUTES)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                  OUT EFI_FV_ATTRIBUTES *FvAttributes);
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_ATTRIBUTES)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                  IN OUT EFI_FV_ATTRIBUTES *FvAttributes);
// With *Buffer NULL the volume allocates the buffer and the caller frees it; on return BufferSize
// holds the file size and FoundType the file's type.
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN CONST EFI_GUID *NameGuid,
                                             IN OUT VOID **Buffer, IN OUT UINTN *BufferSize,
                                             OUT EFI_FV_FILETYPE *FoundType, OUT EFI_FV_FILE_ATTRIBUTES *FileAttributes,
                                             OUT UINT32 *AuthenticationStatus);
/// With *Buffer NULL the volume allocates the buffer from pool; the caller frees it.
typedef EFI_STATUS(EFIAPI *EFI_FV_READ_SECTION)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                IN CONST EFI_GUID *NameGuid, IN EFI_SECTION_TYPE SectionType,
                                                IN UINTN SectionInstance, IN OUT VOID **Buffer,
                                                IN OUT UINTN *BufferSize, OUT UINT32 *AuthenticationStatus);
// FileData is an array of NumberOfFiles entries written as one operation under WritePolicy.
typedef EFI_STATUS(EFIAPI *EFI_FV_WRITE_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN UINT32 NumberOfFiles,
                                              IN EFI_FV_WRITE_POLICY WritePolicy, IN EFI_FV_WRITE_FILE_DATA *FileData);
// Key is KeySize bytes of caller storage, zeroed before the first call and left untouched between
// calls; FileType in is the filter, out the type found, and the walk ends with EFI_NOT_FOUND.
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_NEXT_FILE)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This, IN OUT VOID *Key,
                                                 IN OUT EFI_FV_FILETYPE *FileType, OUT EFI_GUID *NameGuid,
                                                 OUT EFI_FV_FILE_ATTRIBUTES *Attributes, OUT UINTN *Size);
typedef EFI_STATUS(EFIAPI *EFI_FV_GET_INFO)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                            IN CONST EFI_GUID *InformationType, IN OUT UINTN *BufferSize,
                                            OUT VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FV_SET_INFO)(IN CONST EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                            IN CONST EFI_GUID *InformationType, IN UINTN BufferSize,
                                            IN CONST VOID *Buffer);

struct _EFI_FIRMWARE_VOLUME2_PROTOCOL {
  EFI_FV_GET_ATTRIBUTES GetVolumeAttributes;
  EFI_FV_SET_ATTRIBUTES SetVolumeAttributes;
  EFI_FV_READ_FILE ReadFile;
  EFI_FV_READ_SECTION ReadSection;
  EFI_FV_WRITE_FILE WriteFile;
  EFI_FV_GET_NEXT_FILE GetNextFile;
  // Bytes the caller must allocate for GetNextFile's Key.
  UINT32 KeySize;
  // Handle of the parent firmware volume when this one is nested in a file of another.
  EFI_HANDLE ParentHandle;
  EFI_FV_GET_INFO GetInfo;
  EFI_FV_SET_INFO SetInfo;
};

// ReadSection follows three 8-byte pointers, so it sits at 3 * 8 = 0x18.
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection) == 0x18, "ReadSection offset");
// Six pointers end at 0x30, KeySize takes 4 bytes and padding 4 more, placing ParentHandle at
// 0x38.
static_assert(OFFSET_OF(EFI_FIRMWARE_VOLUME2_PROTOCOL, ParentHandle) == 0x38, "ParentHandle offset");
// ParentHandle, GetInfo and SetInfo add 3 * 8 to 0x38, giving 0x50.
static_assert(sizeof(EFI_FIRMWARE_VOLUME2_PROTOCOL) == 0x50, "firmware volume 2 protocol layout");

extern EFI_GUID gEfiFirmwareVolume2ProtocolGuid;

#endif
