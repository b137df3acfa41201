/** @file
  Checked reading of the PFAT header and certificate block.
**/
#include "PfatLayout.h"

#include <Library/BaseMemoryLib.h>

namespace {

// Copies the four bytes with CopyMem so Offset needs no alignment, and the value comes out in host
// byte order. The caller must already have checked that Offset + 4 lies inside the image.
UINT32 Read32At(CONST UINT8 *Image, UINT64 Offset) {
  UINT32 Value = 0;
  CopyMem(&Value, Image + Offset, sizeof(Value));
  return Value;
}

/// Whether [Offset, Offset + Size) lies inside an image of Length bytes.
BOOLEAN Inside(UINT64 Offset, UINT64 Size, UINT32 Length) {
  // The test Offset <= Length comes first, so Length - Offset cannot wrap. For example, Offset
  // 100, Size 50 and Length 120 gives 50 <= 20, so the range is refused.
  return Offset <= Length && Size <= Length - Offset;
}

/// Bytes of one chunk-table entry after the fixed header fields.
UINT32 TableStride(UINT32 Version) {
  // Version 1 has no per-chunk table because all chunks share one size. Version 2 stores a 4-byte
  // size per chunk, and version 3 stores an 8-byte offset-and-size pair. Any other version gives
  // 0.
  return Version == 2 ? 4u : Version == 3 ? 8u : 0u;
}

PFAT_LAYOUT_ERROR ReadHeader(CONST UINT8 *Image, UINT32 Length, PFAT_LAYOUT *Layout) {
  UINT64 Header = Layout->HeaderOffset;
  // The fixed fields, which run up to the table start at 24 bytes, must be inside the image before
  // any of them is read.
  if (!Inside(Header, PFAT_HEADER_TABLE_OFFSET, Length)) {
    return PfatLayoutHeaderCut;
  }
  Layout->Version = Read32At(Image, Header + PFAT_HEADER_VERSION_OFFSET);
  Layout->ChunkCount = Read32At(Image, Header + PFAT_HEADER_COUNT_OFFSET);
  Layout->ScriptLength = Read32At(Image, Header + PFAT_HEADER_SCRIPT_LENGTH_OFFSET);
  if (Layout->Version < 1 || Layout->Version > 3) {
    return PfatLayoutBadVersion;
  }
  if (Layout->ChunkCount == 0 || Layout->ChunkCount > PFAT_MAX_CHUNKS) {
    return PfatLayoutBadCount;
  }
  // Example: version 3 with 300 chunks gives a 2400-byte table. The header length must then be at
  // least 24 + 2400 = 2424.
  UINT64 Table = (UINT64)TableStride(Layout->Version) * Layout->ChunkCount;
  // Version 1 has a fixed 32-byte header. There, offset 20 holds the common chunk size, which
  // PfatChunkSize reads.
  Layout->HeaderLength =
      Layout->Version == 1 ? PFAT_HEADER_V1_LENGTH : Read32At(Image, Header + PFAT_HEADER_FIELD_OFFSET);
  // The chunk table must fit the header, and the header the image.
  if (PFAT_HEADER_TABLE_OFFSET + Table > Layout->HeaderLength || !Inside(Header, Layout->HeaderLength, Length)) {
    return PfatLayoutHeaderCut;
  }
  // One ScriptLength-byte script per chunk follows the header directly. The product is taken in 64
  // bits, so it cannot wrap.
  if (!Inside(Header + Layout->HeaderLength, (UINT64)Layout->ScriptLength * Layout->ChunkCount, Length)) {
    return PfatLayoutScriptsCut;
  }
  return PfatLayoutOk;
}

PFAT_LAYOUT_ERROR ReadCertificates(CONST UINT8 *Image, UINT32 Length, PFAT_LAYOUT *Layout) {
  UINT64 Block = Layout->CertificateOffset;
  if (!Inside(Block, PFAT_CERT_HEAD_SIZE, Length)) {
    return PfatLayoutCertCut;
  }
  Layout->CertificateLength = Read32At(Image, Block + PFAT_CERT_LENGTH_OFFSET);
  Layout->Checksum = Read32At(Image, Block + PFAT_CERT_CHECKSUM_OFFSET);
  // The certificates are counted from the length field at offset 16 of the block,
  // CertificateLength bytes per chunk. ChunkCount comes from ReadHeader, which must have run
  // first.
  if (!Inside(Block + PFAT_CERT_LENGTH_OFFSET, (UINT64)Layout->CertificateLength * Layout->ChunkCount, Length)) {
    return PfatLayoutCertCut;
  }
  return PfatLayoutOk;
}

PFAT_LAYOUT_ERROR ReadChunks(CONST UINT8 *Image, UINT32 Length, PFAT_LAYOUT *Layout) {
  UINT64 Total = 0;
  Layout->MaxChunk = 0;
  for (UINT32 Index = 0; Index < Layout->ChunkCount; Index++) {
    // ReadHeader has checked that the table fits inside the header, so every index below
    // ChunkCount reads inside the image.
    UINT32 Size = PfatChunkSize(Image, Layout, Index);
    UINT64 Package = (UINT64)Layout->ScriptLength + Size + Layout->CertificateLength;
    // A package is the script, the chunk and the certificate together, and it must fit in 32 bits.
    // For example, a script of 0x1000, a certificate of 0x200 and a chunk of 0xFFFFF000 is
    // refused.
    if (Size == 0 || Package > MAX_UINT32) {
      return PfatLayoutChunkBad;
    }
    Total += Size;
    Layout->MaxChunk = Size > Layout->MaxChunk ? Size : Layout->MaxChunk;
  }
  // The data of every chunk is taken from the image's first byte on.
  if (Total > Length) {
    return PfatLayoutDataTooLong;
  }
  Layout->DataSize = (UINT32)Total;
  return PfatLayoutOk;
}

} // namespace

PFAT_LAYOUT_ERROR EFIAPI ReadPfatLayout(IN CONST UINT8 *Image, IN UINT32 Length, IN UINT32 HeaderOffset,
                                        IN UINT32 CertificateOffset, OUT PFAT_LAYOUT *Layout) {
  // Zeroing first means a refused layout reads 0 in every field not yet reached. The two offsets
  // are still filled in.
  ZeroMem(Layout, sizeof(*Layout));
  Layout->HeaderOffset = HeaderOffset;
  Layout->CertificateOffset = CertificateOffset;
  if (Image == NULL) {
    return PfatLayoutHeaderCut;
  }
  // The order is fixed: the header supplies ChunkCount, which both the certificate check and the
  // chunk check use.
  PFAT_LAYOUT_ERROR Error = ReadHeader(Image, Length, Layout);
  if (Error == PfatLayoutOk) {
    Error = ReadCertificates(Image, Length, Layout);
  }
  if (Error == PfatLayoutOk) {
    Error = ReadChunks(Image, Length, Layout);
  }
  return Error;
}

// This function does no bounds check of its own. Index must be below the ChunkCount of a layout
// accepted by ReadPfatLayout. For version 3, the size is the second half of the entry: index 2
// reads HeaderOffset + 24 + 16 + 4.
UINT32 EFIAPI PfatChunkSize(IN CONST UINT8 *Image, IN CONST PFAT_LAYOUT *Layout, IN UINT32 Index) {
  UINT64 Header = Layout->HeaderOffset;
  switch (Layout->Version) {
  case 1:
    return Read32At(Image, Header + PFAT_HEADER_FIELD_OFFSET);
  case 2:
    return Read32At(Image, Header + PFAT_HEADER_TABLE_OFFSET + 4ull * Index);
  default:
    return Read32At(Image, Header + PFAT_HEADER_TABLE_OFFSET + 8ull * Index + 4);
  }
}

UINT32 EFIAPI PfatChunkOffset(IN CONST UINT8 *Image, IN CONST PFAT_LAYOUT *Layout, IN UINT32 Index) {
  // This is meaningful for version 3 only; it reads the first 4 bytes of the 8-byte entry.
  return Read32At(Image, (UINT64)Layout->HeaderOffset + PFAT_HEADER_TABLE_OFFSET + 8ull * Index);
}

CONST CHAR16 *EFIAPI PfatLayoutErrorText(IN PFAT_LAYOUT_ERROR Error) {
  switch (Error) {
  case PfatLayoutHeaderCut:
    return u"the PFAT header or its chunk table runs past the image";
  case PfatLayoutBadVersion:
    return u"unknown PFAT header version";
  case PfatLayoutBadCount:
    return u"the PFAT chunk count is 0 or too large";
  case PfatLayoutScriptsCut:
    return u"the PFAT scripts run past the image";
  case PfatLayoutCertCut:
    return u"the PFAT certificate block is cut short";
  case PfatLayoutChunkBad:
    return u"a PFAT chunk is empty or too large";
  case PfatLayoutDataTooLong:
    return u"the PFAT chunks run past the image";
  case PfatLayoutChunkOutside:
    return u"a PFAT chunk lies outside the region";
  case PfatLayoutChunksOverlap:
    return u"two PFAT chunks overlap";
  case PfatLayoutNoMemory:
    return u"no memory to check the PFAT chunk table";
  default:
    // PfatLayoutOk and any unknown value give an empty text.
    return u"";
  }
}
