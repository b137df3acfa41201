/** @file
  The ROM map queries (-pq, -priv, -pr, -rmp, -pi), the save of the current
  firmware to a file (-o, -g) and the run with extra data (-edt).
**/
#ifndef FLASHPKG_WFLASH_QUERY_COMMAND_H_
#define FLASHPKG_WFLASH_QUERY_COMMAND_H_

#include <Uefi.h>

#define QUERY_ANSWERED 1
#define QUERY_NONE 0
#define QUERY_FAILED (-1)

/// One 42h call carries at most this much of a value; its offset byte names the piece.
#define EDT_PIECE_SIZE 0x10000u
/// The offset byte counts 256 pieces: a larger value cannot be addressed.
#define EDT_MAX_VALUE_SIZE (256u * EDT_PIECE_SIZE)
/// Data type of every 42h call of a value but the last one.
#define EDT_TYPE_MORE 0xEF
#define EDT_TYPE_LAST 0x00
#define EDT_ACTION_ANNOUNCE 0xFF

/** Answer the query switches that are set: QUERY_ANSWERED, QUERY_NONE when none is set, QUERY_FAILED. **/
INTN EFIAPI ProcessQueryCommand(VOID);

/** Offset from the flash start and size of the BIOS region in the platform's descriptor map; FALSE without one. **/
BOOLEAN EFIAPI GetPlatformBiosRegion(OUT UINT32 *Offset, OUT UINT32 *Size);

/**
  The whole flash. Without a buffer only its size is reported.

  @param[out]    Buffer  Receives the flash contents, or NULL to ask for the size.
  @param[in,out] Size    The buffer's size in; the flash size out.

  @retval EFI_BUFFER_TOO_SMALL  The buffer cannot hold the flash; nothing was read.
**/
EFI_STATUS EFIAPI GetOnboardBiosImage(OUT UINT8 *Buffer OPTIONAL, IN OUT UINT32 *Size);

/** The same for the BIOS region of the platform's descriptor map (the whole flash without one). **/
EFI_STATUS EFIAPI GetOnboardBiosOnlyImage(OUT UINT8 *Buffer OPTIONAL, IN OUT UINT32 *Size);

/** Save the current firmware into File; with [Region] BIOS / -bios only the BIOS region. **/
EFI_STATUS EFIAPI ReadCurrentRomToFile(IN CONST CHAR16 *File);

/**
  Build the bytes of one extra-data value.

  @param[out] Buffer  A new pool buffer the caller frees.

  @retval FALSE  Unknown format, unreadable file or a value over EDT_MAX_VALUE_SIZE.
**/
BOOLEAN EFIAPI GetDataBuffer_Edt(IN UINT8 Format, IN CONST CHAR16 *Text, OUT UINT8 **Buffer, OUT UINT32 *Size);

/**
  Hand the -edt items to the firmware, or without items run the update with
  the file (queries and the usage example when there is none).
**/
EFI_STATUS EFIAPI AppCmdQuery(IN CONST CHAR16 *File);

#endif
