/** @file
  Flash device map (FDM): the table that names each region of a flash by
  type and identifier with its offset, size and attributes. Finding and
  recognising one in a buffer; the fields the comparison reads.
**/
#ifndef LIBZ4K_FDM_H_
#define LIBZ4K_FDM_H_

#include <Uefi.h>

#define FDM_SIGNATURE_SIZE 4
#define FDM_SIZE_OFFSET 4
#define FDM_HEADER_LENGTH_OFFSET 8
#define FDM_ENTRY_SIZE_OFFSET 12
#define FDM_MATCH_BYTE_OFFSET 19
/// The older header form is self-checked over 20 bytes, the newer one over 28.
#define FDM_OLD_HEADER_SIZE 20
#define FDM_NEW_HEADER_SIZE 28

#define FDM_ENTRY_TYPE_OFFSET 0
#define FDM_ENTRY_ID_OFFSET 16
#define FDM_ENTRY_GUID_SIZE 16
#define FDM_ENTRY_REGION_OFFSET 32
#define FDM_ENTRY_REGION_SIZE 40
#define FDM_ENTRY_ATTRIBUTES 48
/// The fields read from an entry end here; a shorter stride would read into the next entry or past the map.
#define FDM_ENTRY_MIN_SIZE 56

/// SearchFdmSignature results.
#define FDM_FOUND 0x00
#define FDM_NOT_FOUND 0x10
#define FDM_UNKNOWN_ERROR 0xB1

#define FDM_SEARCH_FORWARD 0
#define FDM_SEARCH_BACKWARD 1

/// Header form of the last valid header seen.
typedef enum { FdmFormUnknown = 0, FdmFormOld, FdmFormNew } FDM_HEADER_FORM;

/**
  Look for Signature in Buffer every Step bytes, forward from the start or
  backward from the end; the first match wins.

  @retval FALSE  Not found, or an empty buffer or signature, a zero step or one not smaller than the buffer.
**/
BOOLEAN EFIAPI SearchSignatureInBuffer(IN CONST UINT8 *Buffer, IN UINTN Size, IN CONST UINT8 *Signature,
                                       IN UINTN SignatureLength, IN UINTN Step, IN UINTN Direction,
                                       OUT CONST UINT8 **Found);

/**
  Whether the FDM_NEW_HEADER_SIZE bytes at Header form a valid FDM header;
  records the form found (FdmHeaderForm).
**/
BOOLEAN EFIAPI IsFdmHeaderValid(IN CONST UINT8 *Header);

/// The header form recorded by the last valid header.
FDM_HEADER_FORM EFIAPI FdmHeaderForm(VOID);

/**
  The first valid FDM in Buffer that lies wholly inside it.

  @retval FDM_FOUND          *Fdm points at its header.
  @retval FDM_NOT_FOUND      None.
  @retval FDM_UNKNOWN_ERROR  The search went out of step with the buffer.
**/
UINT32 EFIAPI SearchFdmSignature(IN CONST UINT8 *Buffer, IN UINTN Size, OUT CONST UINT8 **Fdm);

/** Total size, header length and entry size of a valid FDM; the number of its entries. **/
UINT32 EFIAPI FdmSize(IN CONST UINT8 *Fdm);
UINT32 EFIAPI FdmEntryCount(IN CONST UINT8 *Fdm);
CONST UINT8 *EFIAPI FdmEntry(IN CONST UINT8 *Fdm, IN UINT32 Index);

/**
  Whether no entry's region wraps past 2^64 and no two regions overlap.
  Entries of size 0 take no room.
**/
BOOLEAN EFIAPI FdmRegionsConsistent(IN CONST UINT8 *Fdm);

#endif
