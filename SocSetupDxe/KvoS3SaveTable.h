/** @file
  The processor maker's S3 save table: one shared table in runtime memory
  that drivers record resume actions in, closed at ReadyToBoot and handed to
  the system-management handler.
**/
#ifndef KVO_S3_SAVE_TABLE_H_
#define KVO_S3_SAVE_TABLE_H_

#include <Uefi.h>

// Compared against the header's first UINT32 field, Signature.
#define KVO_S3_TABLE_SIGNATURE 0x54335341u ///< "AS3T"
// Value for the header's Version field.
#define KVO_S3_TABLE_VERSION 1
// Smallest table size in bytes; 0x4000 is 16 KiB.
#define KVO_S3_TABLE_MIN_SIZE 0x4000
#define KVO_S3_TABLE_BOUNDARY 0x01558844u
// Byte offset of the first entry. The packed header is exactly this long (48 bytes), as the
// static_assert below enforces, so entries begin right after it.
#define KVO_S3_TABLE_FIRST_ENTRY 48
// The all-ones 16-bit value, used as the marker that ends the entries.
#define KVO_S3_TABLE_END_OF_ENTRIES 0xFFFF

#pragma pack(push, 1)
// Packed 48-byte header at the start of the table. The reserved byte runs place BoundaryOffset at
// 32 and FreeOffset at 40, and the asserts below pin those offsets.
typedef struct {
  UINT32 Signature;
  UINT32 Version;
  UINT8 Reserved0[24];
  UINT32 BoundaryOffset; ///< 32
  UINT8 Reserved1[4];
  UINT32 FreeOffset; ///< 40
  UINT8 Reserved2[4];
} KVO_S3_TABLE_HEADER;

// Packed 16-byte state: two flags, padding, and the table's address.
typedef struct {
  BOOLEAN Locked;
  BOOLEAN Closed;
  UINT8 Reserved[6];
  // The table's address, held as a 64-bit integer rather than a pointer so the 16-byte size is the
  // same on any build.
  UINT64 Table;
} KVO_S3_PRIVATE;

/// What the system-management handler receives at ReadyToBoot.
typedef struct {
  // The layout is a 16-byte GUID, then a 64-bit length, then 16 bytes of payload. Command sits at
  // 24 and Private at 32, for 40 bytes in all, as asserted below.
  EFI_GUID HeaderGuid;
  UINT64 MessageLength;
  UINT32 Command; ///< 24
  UINT32 Reserved;
  UINT64 Private; ///< 32
} KVO_S3_SMM_MESSAGE;
#pragma pack(pop)
// These asserts stop the build if packing or an edit moves any of these sizes or offsets.
static_assert(sizeof(KVO_S3_TABLE_HEADER) == KVO_S3_TABLE_FIRST_ENTRY, "S3 table header");
static_assert(__builtin_offsetof(KVO_S3_TABLE_HEADER, BoundaryOffset) == 32, "S3 table header");
static_assert(__builtin_offsetof(KVO_S3_TABLE_HEADER, FreeOffset) == 40, "S3 table header");
static_assert(sizeof(KVO_S3_PRIVATE) == 16, "S3 private data");
static_assert(sizeof(KVO_S3_SMM_MESSAGE) == 40, "S3 close message");
static_assert(__builtin_offsetof(KVO_S3_SMM_MESSAGE, Command) == 24, "S3 close message");

/// The processor maker's debug print: one formatted line at a level.
#define KVO_DEBUG_PRINT_PROTOCOL_GUID                                                                                  \
  {                                                                                                                    \
    0x669ed5b1, 0x49a3, 0x4c59, {                                                                                      \
      0x9d, 0x2d, 0x04, 0x32, 0xad, 0x6c, 0xdb, 0x61                                                                   \
    }                                                                                                                  \
  }

// Level takes a 64-bit value such as KVO_S3_DEBUG_LEVEL; Text is a CHAR8 string printed as one
// line.
typedef EFI_STATUS(EFIAPI *KVO_DEBUG_PRINT)(IN UINT64 Level, IN CONST CHAR8 *Text);
typedef struct {
  KVO_DEBUG_PRINT Print;
} KVO_DEBUG_PRINT_PROTOCOL;

// A single bit, bit 50, passed as the Level of KVO_DEBUG_PRINT.
#define KVO_S3_DEBUG_LEVEL 0x0004000000000000ull

/// The SMM communication protocol.
#define KVO_SMM_COMMUNICATION_PROTOCOL_GUID                                                                            \
  {                                                                                                                    \
    0xc68ed8e2, 0x9dc6, 0x4cbd, {                                                                                      \
      0x9d, 0x94, 0xdb, 0x65, 0xac, 0xc5, 0xc3, 0x32                                                                   \
    }                                                                                                                  \
  }

// Forward declaration, so the function type below can take a pointer to the protocol it belongs
// to.
typedef struct _KVO_SMM_COMMUNICATION KVO_SMM_COMMUNICATION;
// CommBuffer is passed in and out; CommSize may be NULL, as marked OPTIONAL.
typedef EFI_STATUS(EFIAPI *KVO_SMM_COMMUNICATE)(IN CONST KVO_SMM_COMMUNICATION *This, IN OUT VOID *CommBuffer,
                                                IN OUT UINTN *CommSize OPTIONAL);
struct _KVO_SMM_COMMUNICATION {
  KVO_SMM_COMMUNICATE Communicate;
};

#define KVO_SMM_READY_TO_LOCK_PROTOCOL_GUID                                                                            \
  {                                                                                                                    \
    0x60ff8964, 0xe906, 0x41d0, {                                                                                      \
      0xaf, 0xed, 0xf2, 0x41, 0xe9, 0x74, 0xe0, 0x8e                                                                   \
    }                                                                                                                  \
  }

#define KVO_S3_CLOSE_MESSAGE_GUID                                                                                      \
  {                                                                                                                    \
    0x5c4061f0, 0xd051, 0x4f43, {                                                                                      \
      0xbc, 0x23, 0x5e, 0x5e, 0x89, 0xb3, 0xce, 0xc0                                                                   \
    }                                                                                                                  \
  }

/** Load-time set-up: shared state, the configuration-space window, the events. **/
EFI_STATUS EFIAPI KvoS3SaveLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
/** Clean-up after a failed entry: the events closed, the shared state given back. **/
EFI_STATUS EFIAPI KvoS3SaveLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

#endif
