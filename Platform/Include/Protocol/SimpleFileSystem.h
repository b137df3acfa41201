/** @file
  Simple file system protocol and the file protocol.
**/
#ifndef PLATFORM_PROTOCOL_SIMPLE_FILE_SYSTEM_H_
#define PLATFORM_PROTOCOL_SIMPLE_FILE_SYSTEM_H_

#include <Uefi/UefiBaseType.h>

#define EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID                                                                           \
  {                                                                                                                    \
    0x964e5b22, 0x6459, 0x11d2, {                                                                                      \
      0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b                                                                   \
    }                                                                                                                  \
  }

typedef struct _EFI_SIMPLE_FILE_SYSTEM_PROTOCOL EFI_SIMPLE_FILE_SYSTEM_PROTOCOL;
typedef struct _EFI_FILE_PROTOCOL EFI_FILE_PROTOCOL;
/* EFI_FILE_HANDLE and EFI_FILE are aliases for the same file protocol; they are not separate
   types. */
typedef EFI_FILE_PROTOCOL *EFI_FILE_HANDLE;
typedef EFI_FILE_PROTOCOL EFI_FILE;

#define EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION 0x00010000
#define EFI_FILE_PROTOCOL_REVISION 0x00010000
/* OpenEx, ReadEx, WriteEx and FlushEx exist only when a file's Revision is at least
   EFI_FILE_PROTOCOL_REVISION2, so check Revision before calling them. */
#define EFI_FILE_PROTOCOL_REVISION2 0x00020000

/* The valid OpenMode combinations are READ, READ|WRITE and READ|WRITE|CREATE. CREATE is the top
   bit and never appears alone. */
#define EFI_FILE_MODE_READ 0x0000000000000001ULL
#define EFI_FILE_MODE_WRITE 0x0000000000000002ULL
#define EFI_FILE_MODE_CREATE 0x8000000000000000ULL

#define EFI_FILE_READ_ONLY 0x0000000000000001ULL
#define EFI_FILE_HIDDEN 0x0000000000000002ULL
#define EFI_FILE_SYSTEM 0x0000000000000004ULL
#define EFI_FILE_RESERVED 0x0000000000000008ULL
#define EFI_FILE_DIRECTORY 0x0000000000000010ULL
#define EFI_FILE_ARCHIVE 0x0000000000000020ULL
/* EFI_FILE_VALID_ATTR is 0x01|0x02|0x04|0x10|0x20 = 0x37. It leaves out EFI_FILE_RESERVED (0x08),
   so masking with it drops that bit. */
#define EFI_FILE_VALID_ATTR 0x0000000000000037ULL

/* Root receives an open handle to the volume's root directory, which must later be closed with its
   own Close. */
typedef EFI_STATUS(EFIAPI *EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME)(IN EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This,
                                                                        OUT EFI_FILE_PROTOCOL **Root);

struct _EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
  UINT64 Revision;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_OPEN_VOLUME OpenVolume;
};

/* FileName is resolved relative to the directory This refers to. Attributes matter only when
   OpenMode includes CREATE. */
typedef EFI_STATUS(EFIAPI *EFI_FILE_OPEN)(IN EFI_FILE_PROTOCOL *This, OUT EFI_FILE_PROTOCOL **NewHandle,
                                          IN CHAR16 *FileName, IN UINT64 OpenMode, IN UINT64 Attributes);
typedef EFI_STATUS(EFIAPI *EFI_FILE_CLOSE)(IN EFI_FILE_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *EFI_FILE_DELETE)(IN EFI_FILE_PROTOCOL *This);
/* BufferSize is in/out: in, the room available; out, the bytes actually read. Zero on return from
   a file means end of file. */
typedef EFI_STATUS(EFIAPI *EFI_FILE_READ)(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, OUT VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FILE_WRITE)(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, IN VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FILE_SET_POSITION)(IN EFI_FILE_PROTOCOL *This, IN UINT64 Position);
typedef EFI_STATUS(EFIAPI *EFI_FILE_GET_POSITION)(IN EFI_FILE_PROTOCOL *This, OUT UINT64 *Position);
/* If Buffer is too small, BufferSize is set to the size needed. A caller can then allocate that
   size and call again. */
typedef EFI_STATUS(EFIAPI *EFI_FILE_GET_INFO)(IN EFI_FILE_PROTOCOL *This, IN EFI_GUID *InformationType,
                                              IN OUT UINTN *BufferSize, OUT VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FILE_SET_INFO)(IN EFI_FILE_PROTOCOL *This, IN EFI_GUID *InformationType,
                                              IN UINTN BufferSize, IN VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_FILE_FLUSH)(IN EFI_FILE_PROTOCOL *This);

/* For the Ex calls, completion signals Event, and Status and BufferSize then hold the outcome. */
typedef struct {
  EFI_EVENT Event;
  EFI_STATUS Status;
  UINTN BufferSize;
  VOID *Buffer;
} EFI_FILE_IO_TOKEN;
typedef EFI_STATUS(EFIAPI *EFI_FILE_OPEN_EX)(IN EFI_FILE_PROTOCOL *This, OUT EFI_FILE_PROTOCOL **NewHandle,
                                             IN CHAR16 *FileName, IN UINT64 OpenMode, IN UINT64 Attributes,
                                             IN OUT EFI_FILE_IO_TOKEN *Token);
typedef EFI_STATUS(EFIAPI *EFI_FILE_READ_EX)(IN EFI_FILE_PROTOCOL *This, IN OUT EFI_FILE_IO_TOKEN *Token);
typedef EFI_STATUS(EFIAPI *EFI_FILE_WRITE_EX)(IN EFI_FILE_PROTOCOL *This, IN OUT EFI_FILE_IO_TOKEN *Token);
typedef EFI_STATUS(EFIAPI *EFI_FILE_FLUSH_EX)(IN EFI_FILE_PROTOCOL *This, IN OUT EFI_FILE_IO_TOKEN *Token);

/* Member order is the binary layout of the table; the static_asserts below check it. */
struct _EFI_FILE_PROTOCOL {
  UINT64 Revision;
  EFI_FILE_OPEN Open;
  EFI_FILE_CLOSE Close;
  EFI_FILE_DELETE Delete;
  EFI_FILE_READ Read;
  EFI_FILE_WRITE Write;
  EFI_FILE_GET_POSITION GetPosition;
  EFI_FILE_SET_POSITION SetPosition;
  EFI_FILE_GET_INFO GetInfo;
  EFI_FILE_SET_INFO SetInfo;
  EFI_FILE_FLUSH Flush;
  EFI_FILE_OPEN_EX OpenEx;
  EFI_FILE_READ_EX ReadEx;
  EFI_FILE_WRITE_EX WriteEx;
  EFI_FILE_FLUSH_EX FlushEx;
};
/* With 8-byte members, Read is the fifth entry (4 × 8 = 32), GetInfo the ninth (8 × 8 = 64), and
   the 15 members total 120 bytes. These asserts therefore hold only where pointers are 8 bytes. */
static_assert(OFFSET_OF(EFI_FILE_PROTOCOL, Read) == 32, "file Read offset");
static_assert(OFFSET_OF(EFI_FILE_PROTOCOL, GetInfo) == 64, "file GetInfo offset");
static_assert(sizeof(EFI_FILE_PROTOCOL) == 120, "file protocol size");

extern EFI_GUID gEfiSimpleFileSystemProtocolGuid;

#endif
