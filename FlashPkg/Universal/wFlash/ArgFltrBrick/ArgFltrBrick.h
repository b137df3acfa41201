/** @file
  The firmware's switch filter: which switches and configuration features the
  tool may use on this platform. Bit b of byte n set permits the feature at
  (n, b); an empty table permits everything.
**/
#ifndef FLASHPKG_WFLASH_ARG_FLTR_BRICK_H_
#define FLASHPKG_WFLASH_ARG_FLTR_BRICK_H_

#include <Uefi.h>
#include <FlashOptionRecords.h>

/// Head of the filter block in the support query's reply: signature, 32-bit block size.
#define WFLASH_CMDFILT_SIGNATURE_SIZE 8
#define WFLASH_CMDFILT_HEAD_SIZE 12
/// A refused token is reported with at most this many characters.
#define WFLASH_FILTER_REFUSED_CHARS 11

/**
  Whether the filter permits a position. Bit numbers of 128 and more, and bytes
  at or beyond the table's length, are never permitted.

  @param[in]  Filter  The table.
  @param[in]  Length  Bytes of the table.
  @param[in]  Byte    Byte number.
  @param[in]  Bit     Bit number.
**/
BOOLEAN EFIAPI IsFilterPositionPermitted(IN CONST UINT8 *Filter, IN UINT32 Length, IN UINT32 Byte, IN UINT32 Bit);

/**
  Find the "$CMDFILT" block in a reply of the firmware's support query. A block
  whose size runs past the reply is cut at the reply's end.

  @param[in]   Reply   The reply.
  @param[in]   Size    Bytes of the reply.
  @param[out]  Data    The filter table inside the reply.
  @param[out]  Length  Bytes of the filter table.

  @retval TRUE   A block was found (its table may be empty).
  @retval FALSE  No block; Data is NULL and Length 0.
**/
BOOLEAN EFIAPI FindCommandFilter(IN CONST UINT8 *Reply, IN UINTN Size, OUT CONST UINT8 **Data, OUT UINT32 *Length);

/**
  Check every token of the joined command line against the filter.

  @param[in]   Filter      The table.
  @param[in]   Length      Bytes of the table; 0 permits everything.
  @param[in]   JoinedLine  The joined command line.
  @param[out]  Refused     At least WFLASH_FILTER_REFUSED_CHARS + 1 units; the refused token.

  @retval TRUE   Every token is permitted.
  @retval FALSE  A token is refused.
**/
BOOLEAN EFIAPI ChkFilterTblArgv(IN CONST UINT8 *Filter, IN UINT32 Length, IN CONST CHAR16 *JoinedLine,
                                OUT CHAR16 *Refused);

/**
  Force configuration values whose switch the filter does not permit back to
  safe values.

  @param[in]       Filter    The table.
  @param[in]       Length    Bytes of the table; 0 changes nothing.
  @param[in, out]  Settings  The settings record.
  @param[in, out]  Config    The configuration record.

  @retval TRUE  Always.
**/
BOOLEAN EFIAPI ChkFilterTblIni(IN CONST UINT8 *Filter, IN UINT32 Length, IN OUT WFLASH_SETTINGS *Settings,
                               IN OUT WFLASH_CONFIG *Config);

#endif
