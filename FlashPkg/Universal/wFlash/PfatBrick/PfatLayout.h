/** @file
  The PFAT header and certificate block of an image, read into a checked
  layout: every chunk, script and certificate the layout names lies inside
  the image, so the hand-over never reads past it.
**/
#ifndef FLASHPKG_WFLASH_PFAT_LAYOUT_H_
#define FLASHPKG_WFLASH_PFAT_LAYOUT_H_

#include <Uefi.h>

#define PFAT_SIGNATURE_SIZE 8u
#define PFAT_HEADER_VERSION_OFFSET 8u
#define PFAT_HEADER_COUNT_OFFSET 12u
#define PFAT_HEADER_SCRIPT_LENGTH_OFFSET 16u
/// Version 1: the chunk size; versions 2 and 3: the header length.
#define PFAT_HEADER_FIELD_OFFSET 20u
#define PFAT_HEADER_TABLE_OFFSET 24u
#define PFAT_HEADER_V1_LENGTH 32u
#define PFAT_CERT_LENGTH_OFFSET 16u
#define PFAT_CERT_CHECKSUM_OFFSET 20u
#define PFAT_CERT_HEAD_SIZE 24u
/// Most chunks one header may describe; a real image has a few hundred.
#define PFAT_MAX_CHUNKS 0x10000u

/// Why a layout was refused.
typedef enum {
  PfatLayoutOk = 0,
  PfatLayoutHeaderCut,     ///< the header or its chunk table runs past the image
  PfatLayoutBadVersion,    ///< not 1, 2 or 3
  PfatLayoutBadCount,      ///< no chunk, or more than PFAT_MAX_CHUNKS
  PfatLayoutScriptsCut,    ///< the scripts run past the image
  PfatLayoutCertCut,       ///< the certificate block or its certificates run past the image
  PfatLayoutChunkBad,      ///< a chunk of size 0, or a package too large
  PfatLayoutDataTooLong,   ///< the chunk sizes add up to more than the image holds
  PfatLayoutChunkOutside,  ///< version 3: a chunk reaches past the region the chunks fill
  PfatLayoutChunksOverlap, ///< version 3: two chunks claim the same bytes of the region
  PfatLayoutNoMemory,      ///< no memory to check the version-3 chunk table
} PFAT_LAYOUT_ERROR;

typedef struct {
  UINT32 HeaderOffset;
  UINT32 CertificateOffset;
  UINT32 Version;
  UINT32 ChunkCount;
  UINT32 ScriptLength;
  UINT32 HeaderLength;
  UINT32 CertificateLength;
  UINT32 Checksum; ///< stored in the certificate block
  UINT32 DataSize; ///< sum of the chunk sizes
  UINT32 MaxChunk; ///< largest chunk
} PFAT_LAYOUT;

/**
  Read and check the header at HeaderOffset and the certificate block at
  CertificateOffset of Image.

  @return PfatLayoutOk, or the first problem found.
**/
PFAT_LAYOUT_ERROR EFIAPI ReadPfatLayout(IN CONST UINT8 *Image, IN UINT32 Length, IN UINT32 HeaderOffset,
                                        IN UINT32 CertificateOffset, OUT PFAT_LAYOUT *Layout);

/** Size of chunk Index, and its offset from the region start (version 3 only; others follow one another). **/
UINT32 EFIAPI PfatChunkSize(IN CONST UINT8 *Image, IN CONST PFAT_LAYOUT *Layout, IN UINT32 Index);
UINT32 EFIAPI PfatChunkOffset(IN CONST UINT8 *Image, IN CONST PFAT_LAYOUT *Layout, IN UINT32 Index);

/** Text of a layout problem, for the refusal message. **/
CONST CHAR16 *EFIAPI PfatLayoutErrorText(IN PFAT_LAYOUT_ERROR Error);

#endif
