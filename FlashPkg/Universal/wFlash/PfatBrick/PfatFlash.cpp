/** @file
  PFAT flash: the BIOS data of a PFAT image is cut into the chunks its header
  describes; each chunk goes to the firmware as one package (script, data,
  certificate) with 41h/42h, and the firmware's result is fetched after each.
**/
#include "PfatFlash.h"

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>
#include "../BVDT/BVDT.h"
#include "../RomMap.h"
#include "../SMIWrappers.h"
#include "../wFlash.h"
#include "../wFlashConsole.h"
#include "PfatLayout.h"

namespace {

// Kept with "#" so that a search never finds the engine's own copy.
CONST CHAR8 mHeaderSignature[PFAT_SIGNATURE_SIZE] = {'#', 'P', 'F', 'A', 'T', 'H', 'D', 'R'};
CONST CHAR8 mCertificateSignature[PFAT_SIGNATURE_SIZE] = {'#', 'P', 'F', 'A', 'T', 'C', 'E', 'R'};
CONST UINT32 kBlockTagSize = 16;
/// The BIOS data ends this far in front of the block found after it.
CONST UINT32 kBiosDataGap = 8;
CONST UINT32 kProgressStep = 5;
CONST UINT32 kExternalEntrySize = 10;
/// Log level of the run's size and position lines.
CONST UINT8 kDebugLevelSizes = 3;

BOOLEAN FindSigned(CONST UINT8 *Image, UINT32 Length, CONST CHAR8 *Kept, UINT32 Size, UINT32 *Offset) {
  CHAR8 Signature[kBlockTagSize];
  CopyMem(Signature, Kept, Size);
  Signature[0] = '$';
  UINTN At = 0;
  if (Image == NULL || !FindImageSignature(Image, Length, Signature, Size, &At)) {
    return FALSE;
  }
  *Offset = (UINT32)At;
  return TRUE;
}

/// The 32-bit byte sum of the image with the stored checksum taken as 0.
UINT32 ImageSum(CONST UINT8 *Image, UINT32 Length, UINT32 ChecksumAt) {
  UINT32 Sum = 0;
  for (UINT32 Index = 0; Index < Length; Index++) {
    BOOLEAN InChecksum = Index >= ChecksumAt && Index - ChecksumAt < sizeof(UINT32);
    Sum += InChecksum ? 0u : Image[Index];
  }
  return Sum;
}

/// The BIOS region (first type-1 entry) of the platform's external ROM map.
BOOLEAN PlatformBiosRegion(UINT32 *Offset, UINT32 *Size) {
  for (UINT32 At = 0; At + kExternalEntrySize <= ROM_MAP_EXTERNAL_MAP_SIZE; At += kExternalEntrySize) {
    CONST UINT8 *Entry = gRom.PlatformExternal.Map + At;
    if (Entry[0] == ROM_MAP_END_TYPE) {
      break;
    }
    if (Entry[0] == ROM_MAP_EXTERNAL_TYPE_BIOS) {
      CopyMem(Offset, Entry + 1, sizeof(UINT32));
      CopyMem(Size, Entry + 5, sizeof(UINT32));
      return TRUE;
    }
  }
  return FALSE;
}

/// Where the chunks go: the ROM base for a whole-ROM image, the BIOS region for a BIOS-only one.
BOOLEAN PfatRegionStart(UINT32 DataSize, UINT32 *Start) {
  UINT32 BiosOffset = 0;
  UINT32 BiosSize = 0;
  BOOLEAN HasBios = SMI_GetExternalRomMap(NULL, 0) && PlatformBiosRegion(&BiosOffset, &BiosSize);
  if (DataSize == gRom.RomSize) {
    *Start = gRom.RomBase;
    return TRUE;
  }
  if (HasBios && DataSize == BiosSize && (UINT64)BiosOffset + BiosSize <= gRom.RomSize) {
    *Start = gRom.RomBase + BiosOffset;
    return TRUE;
  }
  Print(u"Error: Invalid Pfat Image Size (0x%X)\n", DataSize);
  return FALSE;
}

/// Whether any reserved block of the flash block table overlaps [Address, Address + Size).
BOOLEAN OverlapsReserved(UINT32 Address, UINT32 Size) {
  UINT64 End = (UINT64)Address + Size;
  for (UINT32 Index = 0; Index < gRom.Blocks.Count; Index++) {
    CONST FlashBlock *Block = &gRom.Blocks.Blocks[Index];
    if (Block->Reserved != 0 && Block->Address < End && (UINT64)Block->Address + Block->Size > Address) {
      return TRUE;
    }
  }
  return FALSE;
}

/// One package to the firmware: announce, send, fetch the result.
UINTN SendPackage(CONST UINT8 *Package, UINT32 Size, UINT32 Index, UINT8 DataType, UINT64 *ResultCode) {
  if (!SMI_PfatDataComm(SMI_41H_TYPE_PFAT, SMI_41H_ACTION_QUERY, Size, NULL)) {
    return PFAT_RESULT_INTERFACE_ERROR;
  }
  if (!SMI_OemExtraDataWrite((UINT8)Index, DataType, Package, Size)) {
    return PFAT_RESULT_WRITE_ERROR;
  }
  *ResultCode = 0;
  if (!SMI_PfatDataComm(SMI_41H_TYPE_PFAT_RESULT, SMI_41H_ACTION_QUERY, 0, ResultCode)) {
    return PFAT_RESULT_FETCH_ERROR;
  }
  return *ResultCode != 0 ? PFAT_RESULT_UPDATE_FAILED : PFAT_RESULT_SUCCESS;
}

VOID ShowChunkProgress(UINT32 Done, UINT32 Count, UINT32 *LastStep) {
  UINT32 Percent = (UINT32)((UINT64)Done * 100 / Count);
  ShowProgressText(u"\r                           PFAT updating    %3ld %% ", (UINT64)Percent);
  if (Percent / kProgressStep > *LastStep) {
    *LastStep = Percent / kProgressStep;
    ShowProgressHook((UINT8)(*LastStep * kProgressStep));
  }
}

/// Refuse a data size below the BIOS data, worded by header version.
BOOLEAN DataCoversBios(CONST PFAT_LAYOUT *Layout, UINT32 BiosSize) {
  if (Layout->DataSize >= BiosSize) {
    return TRUE;
  }
  // Versions 2 and 3 only: the layout reader refuses every other version before this.
  if (Layout->Version == 1) {
    Print(u"Error: Image Size (0x%X) != Pfat Data Size (0x%X)\n", BiosSize, Layout->DataSize);
  } else {
    Print(u"Error: Image Size (0x%X) > Pfat Data Size (0x%X)\n", BiosSize, Layout->DataSize);
  }
  return FALSE;
}

UINTN RunChunks(CONST UINT8 *Image, CONST PFAT_LAYOUT *Layout, UINT32 Start, UINT8 FinalAction, UINT64 *ResultCode) {
  CONST UINT8 *Scripts = Image + Layout->HeaderOffset + Layout->HeaderLength;
  CONST UINT8 *Certificates = Image + Layout->CertificateOffset + PFAT_CERT_LENGTH_OFFSET;
  UINT32 DataAt = 0;
  UINT32 Next = 0; // offset of a chunk that follows the one before
  UINT32 LastStep = 0;
  for (UINT32 Index = 0; Index < Layout->ChunkCount; Index++) {
    UINT32 Size = PfatChunkSize(Image, Layout, Index);
    // The layout check put every chunk inside the region.
    UINT32 Offset = Layout->Version == 3 ? PfatChunkOffset(Image, Layout, Index) : Next;
    Next += Size;
    UINT32 Address = Start + Offset;
    UINT32 PackageSize = Layout->ScriptLength + Size + Layout->CertificateLength;
    UINT8 *Package = (UINT8 *)AllocateZeroPool(PackageSize);
    if (Package == NULL) {
      Print(u"Error: AllocatePool file buffer - %r\r\n", EFI_OUT_OF_RESOURCES);
      return PFAT_RESULT_INTERFACE_ERROR;
    }
    CopyMem(Package, Scripts + (UINT64)Index * Layout->ScriptLength, Layout->ScriptLength);
    CopyMem(Package + Layout->ScriptLength, Image + DataAt, Size);
    CopyMem(Package + Layout->ScriptLength + Size, Certificates + (UINT64)Index * Layout->CertificateLength,
            Layout->CertificateLength);
    DataAt += Size; // skipped or not
    if (!OverlapsReserved(Address, Size)) {
      BOOLEAN Last = Index + 1 == Layout->ChunkCount;
      UINTN Result =
          SendPackage(Package, PackageSize, Index, Last ? FinalAction : (UINT8)SMI_42H_TYPE_MORE, ResultCode);
      if (Result != PFAT_RESULT_SUCCESS) {
        FreePool(Package);
        return Result;
      }
    }
    ShowChunkProgress(Index + 1, Layout->ChunkCount, &LastStep);
    FreePool(Package);
  }
  return PFAT_RESULT_SUCCESS;
}

/// One version-3 chunk: where it lies in the region.
typedef struct {
  UINT32 Offset;
  UINT32 Size;
} CHUNK_RANGE;

/// Heap sort by offset: the table comes from the image, so its order and length are not to be trusted.
VOID SiftDown(CHUNK_RANGE *Ranges, UINT32 Root, UINT32 Count) {
  for (UINT32 Child; (Child = 2 * Root + 1) < Count; Root = Child) {
    if (Child + 1 < Count && Ranges[Child + 1].Offset > Ranges[Child].Offset) {
      Child++;
    }
    if (Ranges[Root].Offset >= Ranges[Child].Offset) {
      return;
    }
    CHUNK_RANGE Swap = Ranges[Root];
    Ranges[Root] = Ranges[Child];
    Ranges[Child] = Swap;
  }
}

VOID SortByOffset(CHUNK_RANGE *Ranges, UINT32 Count) {
  for (UINT32 Root = Count / 2; Root > 0; Root--) {
    SiftDown(Ranges, Root - 1, Count);
  }
  for (UINT32 End = Count; End > 1; End--) {
    CHUNK_RANGE Swap = Ranges[0];
    Ranges[0] = Ranges[End - 1];
    Ranges[End - 1] = Swap;
    SiftDown(Ranges, 0, End - 1);
  }
}

/// Version 3 places each chunk itself: every chunk must lie inside the region (DataSize bytes) and
/// no two may claim the same bytes, or a package would be sent for flash it does not own.
PFAT_LAYOUT_ERROR CheckPlacedChunks(CONST UINT8 *Image, CONST PFAT_LAYOUT *Layout) {
  CHUNK_RANGE *Ranges = (CHUNK_RANGE *)AllocatePool(sizeof(CHUNK_RANGE) * Layout->ChunkCount);
  if (Ranges == NULL) {
    return PfatLayoutNoMemory;
  }
  PFAT_LAYOUT_ERROR Error = PfatLayoutOk;
  for (UINT32 Index = 0; Index < Layout->ChunkCount && Error == PfatLayoutOk; Index++) {
    Ranges[Index].Offset = PfatChunkOffset(Image, Layout, Index);
    Ranges[Index].Size = PfatChunkSize(Image, Layout, Index);
    if ((UINT64)Ranges[Index].Offset + Ranges[Index].Size > Layout->DataSize) {
      Error = PfatLayoutChunkOutside;
    }
  }
  if (Error == PfatLayoutOk) {
    SortByOffset(Ranges, Layout->ChunkCount);
    for (UINT32 Index = 1; Index < Layout->ChunkCount && Error == PfatLayoutOk; Index++) {
      if ((UINT64)Ranges[Index - 1].Offset + Ranges[Index - 1].Size > Ranges[Index].Offset) {
        Error = PfatLayoutChunksOverlap;
      }
    }
  }
  FreePool(Ranges);
  return Error;
}

/// The layout, with the version-3 placement checked too: nothing is handed over from a refused one.
PFAT_LAYOUT_ERROR ReadCheckedLayout(CONST UINT8 *Image, UINT32 Length, UINT32 Header, UINT32 Certificate,
                                    PFAT_LAYOUT *Layout) {
  PFAT_LAYOUT_ERROR Error = ReadPfatLayout(Image, Length, Header, Certificate, Layout);
  return Error == PfatLayoutOk && Layout->Version == 3 ? CheckPlacedChunks(Image, Layout) : Error;
}

/// Why a header or certificate block is refused; an unknown version in the tool's own words, on a line
/// of its own so that the verdict that follows starts on the next one.
VOID RefuseLayout(PFAT_LAYOUT_ERROR Error, CONST PFAT_LAYOUT *Layout) {
  if (Error == PfatLayoutBadVersion) {
    ShowRefusal(u"Unknown Pfat header version 0x%X\r\n", Layout->Version);
    return;
  }
  ShowRefusal(u"Error: %s.\r\n", PfatLayoutErrorText(Error));
}

} // namespace

BOOLEAN EFIAPI IsPfatImage(IN CONST UINT8 *Image, IN UINT32 Length, OUT UINT32 *HeaderOffset,
                           OUT UINT32 *CertificateOffset, OUT BOOLEAN *Valid) {
  WFLASH_TRACE_ENTER("IsPfatImage");
  *HeaderOffset = 0;
  *CertificateOffset = 0;
  *Valid = FALSE;
  UINT32 Header = 0;
  UINT32 Certificate = 0;
  if (!FindSigned(Image, Length, mHeaderSignature, PFAT_SIGNATURE_SIZE, &Header) ||
      !FindSigned(Image, Length, mCertificateSignature, PFAT_SIGNATURE_SIZE, &Certificate)) {
    WFLASH_TRACE_LEAVE("IsPfatImage (Fail)");
    return FALSE;
  }
  *HeaderOffset = Header;
  *CertificateOffset = Certificate;
  PFAT_LAYOUT Layout;
  PFAT_LAYOUT_ERROR Error = ReadCheckedLayout(Image, Length, Header, Certificate, &Layout);
  // The checksum is logged, not enforced; a header or certificate block that does not fit the image is.
  UINT32 Stored = Error == PfatLayoutOk || Error > PfatLayoutCertCut ? Layout.Checksum : 0;
  UINT32 Sum = ImageSum(Image, Length, Certificate + PFAT_CERT_CHECKSUM_OFFSET);
  WriteLog(WFLASH_LOG_TRACE, u"bValid - %d, Checksum - 0x%lx, Calculate - 0x%lx...\n", 1, (UINT64)Stored, (UINT64)Sum);
  if (Error != PfatLayoutOk) {
    RefuseLayout(Error, &Layout);
  }
  *Valid = Error == PfatLayoutOk;
  WFLASH_TRACE_LEAVE("IsPfatImage");
  return TRUE;
}

UINT32 EFIAPI ReturnBiosOffset(IN CONST UINT8 *Image, IN UINT32 Length) {
  CHAR8 Tag[kBlockTagSize];
  BuildBlockTag(WFlashBlockIniImage, Tag);
  UINTN Settings = 0;
  BOOLEAN HasSettings = Image != NULL && FindImageSignature(Image, Length, Tag, sizeof(Tag), &Settings);
  UINT32 Header = 0;
  if (!FindSigned(Image, Length, mHeaderSignature, PFAT_SIGNATURE_SIZE, &Header)) {
    WriteLog(WFLASH_LOG_DETAIL, u"[%a:%d] %a() Pfat Signature not found, SecureFlash Signature %a\n", __FILE__,
             __LINE__, __func__, HasSettings ? "found" : "not found");
    return Length;
  }
  if (HasSettings && Settings >= kBiosDataGap) {
    WriteLog(WFLASH_LOG_DETAIL, u"[%a:%d] %a() SecureFlash Signature found at 0x%08X\n", __FILE__, __LINE__, __func__,
             (UINT32)Settings);
    return (UINT32)Settings - kBiosDataGap;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"[%a:%d] %a() Pfat Signature found at 0x%08X\n", __FILE__, __LINE__, __func__, Header);
  return Header >= kBiosDataGap ? Header - kBiosDataGap : 0;
}

UINTN EFIAPI RunPfatFlash(IN CONST UINT8 *Image, IN UINT32 Length, IN UINT32 HeaderOffset, IN UINT32 CertificateOffset,
                          IN UINT8 FinalAction, OUT UINT64 *ResultCode) {
  WFLASH_TRACE_ENTER("RunPfatFlash");
  *ResultCode = 0;
  PFAT_LAYOUT Layout;
  UINTN Result = PFAT_RESULT_INTERFACE_ERROR;
  PFAT_LAYOUT_ERROR Error = ReadCheckedLayout(Image, Length, HeaderOffset, CertificateOffset, &Layout);
  UINT32 BiosSize = ReturnBiosOffset(Image, Length);
  UINT32 Start = 0;
  if (Error != PfatLayoutOk) {
    RefuseLayout(Error, &Layout);
  } else {
    WriteLog(kDebugLevelSizes, u"[%a:%d] %a() Image Size = 0x%X dwBiosSize = 0x%X dwPfatSize = 0x%X\n", __FILE__,
             __LINE__, __func__, Length, BiosSize, Layout.DataSize);
    WriteLog(kDebugLevelSizes, u"[%a:%d] %a() pbyBuffer = 0x%X psPfatHdr = 0x%X dwPfatPos = 0x%X\n", __FILE__, __LINE__,
             __func__, (UINT32)(UINTN)Image, (UINT32)(UINTN)(Image + HeaderOffset), HeaderOffset);
    if (DataCoversBios(&Layout, BiosSize) && PfatRegionStart(Layout.DataSize, &Start)) {
      Result = RunChunks(Image, &Layout, Start, FinalAction, ResultCode);
    }
  }
  WriteLog(WFLASH_LOG_TRACE, u"RunPfatFlash (%d)\n", Result);
  if (Result == PFAT_RESULT_SUCCESS) {
    gRom.PfatCompleted = TRUE;
  }
  WFLASH_TRACE_LEAVE("RunPfatFlash");
  return Result;
}

VOID EFIAPI ShowPfatResult(IN UINTN Result, IN UINT64 ResultCode) {
  switch (Result) {
  case PFAT_RESULT_INTERFACE_ERROR:
    ShowMessage(u"Error : PFAT interface error.\r\n");
    break;
  case PFAT_RESULT_WRITE_ERROR:
    ShowMessage(u"Error : PFAT write error.\r\n");
    break;
  case PFAT_RESULT_FETCH_ERROR:
    ShowMessage(u"QELSA : Extra Data communcation error in SMI!\r\n");
    break;
  case PFAT_RESULT_UPDATE_FAILED:
    ShowMessage(u"Error : PFAT update failed.\r\nError code : 0x%016llX\r\n", ResultCode);
    break;
  default:
    break;
  }
}
