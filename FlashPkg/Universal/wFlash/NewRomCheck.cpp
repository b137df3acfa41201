/** @file
  Classification of a new image and the load-time checks.
**/
#include "NewRomCheck.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Qelsa.h>
#include "BVDT/BVDT.h"
#include "EcUpdate.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "UpdatePrep.h"
#include "wFlashConsole.h"

/// Address space below 4 GiB where the ROM is mapped.
#define IMAGE_ADDRESS_SPACE 0x100000000ull
#define IMAGE_REGION_ENTRY_SIZE 10u
#define IMAGE_PFAT_SIGNATURE_SIZE 8u
#define IMAGE_RBU_SIGNATURE_SIZE 4u
#define IMAGE_RBU_HEADER_MIN 8u
#define IMAGE_RBU_CHECKSUMS_SIZE 8u
#define IMAGE_RBU_ALIGNMENT 0x80000u
#define IMAGE_PFAT_TABLE_OFFSET 24u
#define IMAGE_REGION_DESCRIPTOR 0u
#define IMAGE_REGION_ME 2u
#define IMAGE_REGION_GBE 3u
#define IMAGE_REGION_PLATFORM_DATA 4u
#define IMAGE_REGION_FIRST_CHIPSET 5u
#define IMAGE_REGION_LAST_CHIPSET 253u

STATIC IMAGE_KIND_STATE mKind;
STATIC IMAGE_CHECK_CONTEXT mContext;

// Stored without their leading "$" so that the engine's own copy never matches a search.
STATIC CONST CHAR8 *CONST mBlockTagTail[ImageBlockKinds] = {"_WFLASH_BIOSIMG", "_WFLASH_EC_IMG_", "_WFLASH_ME_IMG_",
                                                            "_WFLASH_ISH_IMG", "_WFLASH_PDT_IMG"};
STATIC CONST CHAR8 mSecureMarkerTail[] = "ISB";
STATIC CONST CHAR8 mPfatHeaderTail[] = "PFATHDR";
STATIC CONST CHAR8 mPfatCertificateTail[] = "PFATCER";
STATIC CONST CHAR8 mRbuHeaderTail[] = "RBU";
STATIC CONST CHAR8 mRbuBiosBlockTail[] = "BIS";
STATIC CONST EFI_GUID mSecureImageGuid = {0xDDA13833, 0xC342, 0x4EAE, {0xB5, 0xC9, 0xC2, 0xD7, 0xD6, 0x13, 0xDB, 0xB8}};

IMAGE_KIND_STATE *EFIAPI GetImageKindState(VOID) {
  return &mKind;
}

VOID EFIAPI ResetImageKindState(VOID) {
  ZeroMem(&mKind, sizeof(mKind));
}

IMAGE_CHECK_CONTEXT *EFIAPI GetImageCheckContext(VOID) {
  return &mContext;
}

BOOLEAN EFIAPI FindImageBlock(IN CONST UINT8 *Image, IN UINTN ImageSize, IN IMAGE_BLOCK_KIND Kind, OUT UINTN *Offset,
                              OUT UINT32 *DataSize) {
  CHAR8 Tag[IMAGE_BLOCK_TAG_SIZE];
  Tag[0] = '$';
  CopyMem(Tag + 1, mBlockTagTail[Kind], IMAGE_BLOCK_TAG_SIZE - 1);
  if (!FindImageSignature(Image, ImageSize, Tag, IMAGE_BLOCK_TAG_SIZE, Offset)) {
    return FALSE;
  }
  if (ImageSize - *Offset < IMAGE_BLOCK_HEADER_SIZE) {
    return FALSE;
  }
  CopyMem(DataSize, Image + *Offset + 20, sizeof(*DataSize));
  // A block whose data runs past the image is not taken.
  return *DataSize <= ImageSize - *Offset - IMAGE_BLOCK_HEADER_SIZE;
}

/// Keep the name after the driver marker, if the image has one.
STATIC VOID KeepDriverName(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  UINTN Offset;
  mKind.DriverName[0] = '\0';
  if (!FindImageSignature(Image, ImageSize, IMAGE_DRIVER_MARKER, IMAGE_DRIVER_MARKER_SIZE, &Offset)) {
    return;
  }
  UINTN Length = 0;
  for (UINTN At = Offset + IMAGE_DRIVER_MARKER_SIZE;
       At < ImageSize && Image[At] != 0 && Length + 1 < IMAGE_DRIVER_NAME_CHARS; At++) {
    mKind.DriverName[Length++] = (CHAR8)Image[At];
  }
  mKind.DriverName[Length] = '\0';
}

/// Whether the image carries the secure-image marker.
STATIC BOOLEAN HasSecureMarker(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  UINT8 Marker[IMAGE_SECURE_MARKER_SIZE];
  Marker[0] = '$';
  CopyMem(Marker + 1, mSecureMarkerTail, 3);
  CopyMem(Marker + 4, &mSecureImageGuid, sizeof(EFI_GUID));
  return FindImageSignature(Image, ImageSize, (CONST CHAR8 *)Marker, sizeof(Marker), NULL);
}

BOOLEAN EFIAPI IsSecureImageCheck(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  UINTN Offset;
  UINT32 Size;

  KeepDriverName(Image, ImageSize);
  if (!HasSecureMarker(Image, ImageSize)) {
    WFLASH_TRACE_LEAVE("IsSecureImageCheck (Normal BIOS)");
    return FALSE;
  }
  mKind.Secure = TRUE;
  // A secure image carries its own EC block: the requests of the run no longer apply.
  gFlash.Options.EcRequest = 0;
  gFlash.Options.EcOnly = 0;
  gFlash.Settings.EcRequest = FALSE;
  gFlash.Settings.EcOnly = FALSE;

  if (FindImageBlock(Image, ImageSize, ImageBlockBios, &Offset, &Size) && Size == 0) {
    for (UINTN Kind = ImageBlockMe; Kind <= ImageBlockPdt; Kind++) {
      if (FindImageBlock(Image, ImageSize, (IMAGE_BLOCK_KIND)Kind, &Offset, &Size) && Size != 0) {
        mKind.UpdateVia32h = TRUE;
        WriteLog(WFLASH_LOG_TRACE, u"Updata via QELSA 32H case!\n");
        break;
      }
    }
  }
  WFLASH_TRACE_LEAVE("IsSecureImageCheck (Secure BIOS)");
  return TRUE;
}

/**
  Whether the firmware takes an EC image of this size. The EC support query
  belongs to the EC update; until it is there, only what fits the EC buffer
  is taken.
**/
STATIC BOOLEAN EcSizeAccepted(IN UINT32 Size) {
  return Size != 0 && Size <= WFLASH_EC_IMAGE_BUFFER_SIZE && gFlash.m_pbyEcImage != NULL;
}

/**
  An EC update together with the BIOS: a merged file then carries the EC
  image in front of the BIOS. Any switch or setting that asks for the EC with
  (or beside) the BIOS counts; the EC-only switches never reach the load.
**/
STATIC BOOLEAN EcWithBiosRequested(VOID) {
  CONST WFLASH_SETTINGS &S = gFlash.Settings;
  return S.EcRequest || S.EcBios || S.EcBiosPercent || S.EcBiosOnly || S.EcFlag == 1;
}

/// Keep an EC image and request its update.
STATIC BOOLEAN TakeEcImage(IN CONST UINT8 *Data, IN UINT32 Size) {
  if (!EcSizeAccepted(Size) || (!gFlash.Settings.EcIgnore21h && SMI_EcIsSupport(Size) == -1)) {
    return FALSE;
  }
  CopyMem(gFlash.m_pbyEcImage, Data, Size);
  mKind.EcSize = Size;
  gFlash.Settings.EcRequest = TRUE;
  return TRUE;
}

BOOLEAN EFIAPI GetSecureImage(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINT32 *PayloadOffset,
                              OUT UINT32 *PayloadSize) {
  UINTN BiosOffset;
  UINT32 BiosSize;
  UINTN EcOffset;
  UINT32 EcSize;

  WriteLog(WFLASH_LOG_TRACE, u"m_dwRunInputDataSize = 0x%x\n", (UINT32)ImageSize);
  if (!FindImageBlock(Image, ImageSize, ImageBlockBios, &BiosOffset, &BiosSize)) {
    WFLASH_TRACE_LEAVE("GetSecureImage (Can't find BIOS image)");
    return FALSE;
  }
  *PayloadOffset = (UINT32)(BiosOffset + IMAGE_BLOCK_HEADER_SIZE);
  *PayloadSize = BiosSize;
  WriteLog(WFLASH_LOG_TRACE, u"BIOS image size = 0x%x, Offset = 0x%x\n", *PayloadSize, *PayloadOffset);
  if (!FindImageBlock(Image, ImageSize, ImageBlockEc, &EcOffset, &EcSize) || EcSize == 0) {
    return TRUE;
  }
  UINTN EcData = EcOffset + IMAGE_BLOCK_HEADER_SIZE;
  // The EC data must not share bytes with the BIOS data.
  if (EcData < *PayloadOffset + (UINTN)BiosSize && *PayloadOffset < EcData + EcSize) {
    WFLASH_TRACE_LEAVE("GetSecureImage (EC image overlaps BIOS image)");
    return FALSE;
  }
  return TakeEcImage(Image + EcData, EcSize);
}

/// A region selection of the configuration or the command line.
STATIC BOOLEAN RegionRequested(VOID) {
  CONST WFLASH_SETTINGS *Settings = &gFlash.Settings;
  if (Settings->RegionDesc || Settings->RegionBios || Settings->RegionMe || Settings->RegionGbe ||
      Settings->RegionPlatformData) {
    return TRUE;
  }
  for (UINTN Index = 0; Index < WFLASH_CHIPSET_REGION_COUNT; Index++) {
    if (Settings->ChipsetRegion[Index] != WFLASH_CHIPSET_REGION_UNUSED) {
      return TRUE;
    }
  }
  return FALSE;
}

/// The selection flag of a descriptor region type 0 to 4.
STATIC BOOLEAN RegionSelected(IN UINT8 Type) {
  CONST WFLASH_SETTINGS *Settings = &gFlash.Settings;
  switch (Type) {
  case IMAGE_REGION_DESCRIPTOR:
    return Settings->RegionDesc;
  case ROM_MAP_EXTERNAL_TYPE_BIOS:
    return Settings->RegionBios;
  case IMAGE_REGION_ME:
    return Settings->RegionMe;
  case IMAGE_REGION_GBE:
    return Settings->RegionGbe;
  case IMAGE_REGION_PLATFORM_DATA:
    return Settings->RegionPlatformData;
  default:
    return FALSE;
  }
}

/// Whether a chipset-defined region number is one of the selected ones.
STATIC BOOLEAN ChipsetRegionSelected(IN UINT8 Type) {
  for (UINTN Index = 0; Index < WFLASH_CHIPSET_REGION_COUNT; Index++) {
    if (gFlash.Settings.ChipsetRegion[Index] != WFLASH_CHIPSET_REGION_UNUSED &&
        gFlash.Settings.ChipsetRegion[Index] == Type) {
      return TRUE;
    }
  }
  return FALSE;
}

/// Entry Index of a region list, or NULL past its end marker or its 256 bytes.
STATIC CONST UINT8 *RegionEntry(IN CONST ExternalRomMap *Map, IN UINTN Index) {
  UINTN At = Index * IMAGE_REGION_ENTRY_SIZE;
  if (At + IMAGE_REGION_ENTRY_SIZE > ROM_MAP_EXTERNAL_MAP_SIZE || Map->Map[At] == ROM_MAP_END_TYPE) {
    return NULL;
  }
  return Map->Map + At;
}

STATIC UINT32 ImageRead32(IN CONST UINT8 *Entry, IN UINTN At) {
  UINT32 Value;
  CopyMem(&Value, Entry + At, sizeof(Value));
  return Value;
}

/// Every platform region must be in the image's region list at the same place.
STATIC BOOLEAN ImageRegionsMatchPlatform(VOID) {
  CONST UINT8 *Platform;
  for (UINTN P = 0; (Platform = RegionEntry(&gRom.PlatformExternal, P)) != NULL; P++) {
    UINT32 Offset = ImageRead32(Platform, 1);
    UINT32 Size = ImageRead32(Platform, 5);
    WriteLog(WFLASH_LOG_TRACE, u"platform type=0x%x, offset=0x%x, size=0x%x", Platform[0], Offset, Size);
    BOOLEAN Found = FALSE;
    CONST UINT8 *File;
    for (UINTN F = 0; !Found && (File = RegionEntry(&gRom.ImageExternal, F)) != NULL; F++) {
      WriteLog(WFLASH_LOG_TRACE, u"    file type=0x%x, offset=0x%x, size=0x%x", File[0], ImageRead32(File, 1),
               ImageRead32(File, 5));
      if (File[0] != Platform[0] || ImageRead32(File, 1) != Offset || ImageRead32(File, 5) != Size) {
        continue;
      }
      Found = TRUE;
      if (File[9] != Platform[9] && !gFlash.Settings.DisableAccessRightWarning) {
        ShowMessage(u"Warning : New region (type %d) access rights will be modified\r\n", Platform[0]);
      }
    }
    if (!Found) {
      return FALSE;
    }
  }
  return TRUE;
}

/// The platform keeps a region the image would write locked.
STATIC VOID RefuseLockedRegion(IN UINT8 Type) {
  ShowRefusal(u"Error: Flash region %d is not writable on this platform.\n", Type);
}

/// Flash addresses of a region that lies inside the ROM; FALSE for one that does not.
STATIC BOOLEAN RegionAddresses(IN UINT32 RomSize, IN CONST UINT8 *Entry, OUT UINT32 *Start, OUT UINT32 *End) {
  UINT32 Offset = ImageRead32(Entry, 1);
  UINT32 Size = ImageRead32(Entry, 5);
  if (Size == 0 || Offset >= RomSize || Size > RomSize - Offset) {
    return FALSE;
  }
  *Start = (UINT32)(IMAGE_ADDRESS_SPACE - RomSize) + Offset;
  *End = *Start + Size - 1;
  return TRUE;
}

/**
  Leave only the selected regions writable: the descriptor regions by their
  flags, then the chipset regions by their numbers.
**/
STATIC BOOLEAN OpenSelectedRegions(IN UINT32 RomSize) {
  BOOLEAN Waived = gFlash.Settings.SkipRegionCheck;
  CONST UINT8 *Entry;
  MarkAllBlocks(1);
  for (UINTN Pass = 0; Pass < 2; Pass++) {
    for (UINTN Index = 0; (Entry = RegionEntry(&gRom.PlatformExternal, Index)) != NULL; Index++) {
      UINT8 Type = Entry[0];
      BOOLEAN Common = Type <= IMAGE_REGION_PLATFORM_DATA;
      if (Pass == 0 ? !(Common && RegionSelected(Type))
                    : !(Type >= IMAGE_REGION_FIRST_CHIPSET && Type <= IMAGE_REGION_LAST_CHIPSET &&
                        ChipsetRegionSelected(Type))) {
        continue;
      }
      if (!Waived && Entry[9] == 0) {
        RefuseLockedRegion(Type);
        WFLASH_TRACE_LEAVE(Pass == 0 ? "NewROMFileCheck (Flash region access disable 1.)"
                                     : "NewROMFileCheck (Flash region access disable 2.)");
        return FALSE;
      }
      UINT32 Start;
      UINT32 End;
      if (!RegionAddresses(RomSize, Entry, &Start, &End)) {
        continue;
      }
      MarkBlockRange(Start, End, 0);
      ShowMessage(Pass == 0 ? u"\n Common Region:%02d StartAddr:0x%08x EndAddr:0x%08x"
                            : u"\n Chipset Region:%02d StartAddr:0x%08x EndAddr:0x%08x",
                  Type, Start, End);
    }
  }
  return TRUE;
}

/// An image that covers the ROM: the selected regions, or everything, are written.
STATIC BOOLEAN TakeWholeImage(IN UINT32 RomSize, IN CONST UINT8 *Payload, IN UINT32 Offset, IN UINTN ImageSize) {
  if (RegionRequested() && !OpenSelectedRegions(RomSize)) {
    return FALSE;
  }
  UINT32 Copy = mKind.PayloadSize < RomSize ? mKind.PayloadSize : RomSize;
  CopyMem(mContext.RomBuffer, Payload, Copy);
  if (mKind.DualRom && (UINTN)Offset + 2u * RomSize <= ImageSize) {
    CopyMem(mContext.RomBuffer + RomSize, Payload + RomSize, RomSize);
  }
  return TRUE;
}

/// An image of one region: the first selected type among the descriptor regions.
STATIC BOOLEAN TakePartialImage(IN UINT32 RomSize, IN CONST UINT8 *Payload, IN UINT32 Size) {
  UINT8 Type = 0;
  while (Type <= IMAGE_REGION_PLATFORM_DATA && !RegionSelected(Type)) {
    Type++;
  }
  // With the check waived and nothing selected there is no place for the bytes: refused too.
  if (Type > IMAGE_REGION_PLATFORM_DATA) {
    ShowRefusal(u"Error: Image Size too small. RomSize = %x, ImageSize = %x\n", RomSize, Size);
    WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too small.)");
    return FALSE;
  }
  if (!gFlash.Settings.SkipRegionCheck) {
    if (Size != gRom.PlatformExternal.Size[Type]) {
      ShowRefusal(u"Error: Image size %x does not match the size %x of flash region %d.\n", Size,
                  gRom.PlatformExternal.Size[Type], Type);
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Region flash size not match.)");
      return FALSE;
    }
    if (gRom.PlatformExternal.Access[Type] == 0) {
      RefuseLockedRegion(Type);
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Flash region access disable.)");
      return FALSE;
    }
  }
  MarkAllBlocks(1);
  UINT32 Taken = 0;
  CONST UINT8 *Entry;
  for (UINTN Index = 0; (Entry = RegionEntry(&gRom.PlatformExternal, Index)) != NULL && Taken < Size; Index++) {
    UINT32 Start;
    UINT32 End;
    if (Entry[0] != Type || !RegionAddresses(RomSize, Entry, &Start, &End)) {
      continue;
    }
    // A waived check may leave the image shorter than the region: copy what there is.
    UINT32 Copy = End - Start + 1;
    if (Copy > Size - Taken) {
      Copy = Size - Taken;
    }
    MarkBlockRange(Start, Start + Copy - 1, 0);
    CopyMem(mContext.RomBuffer + ImageRead32(Entry, 1), Payload + Taken, Copy);
    Taken += Copy;
  }
  return TRUE;
}

/**
  The BIOS data size that a PFAT header gives: the sum of its chunk sizes.

  @retval FALSE  No PFAT header, or one whose chunk table the image cuts.
**/
STATIC BOOLEAN FindPfatDataSize(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINT64 *DataSize) {
  CHAR8 Signature[IMAGE_PFAT_SIGNATURE_SIZE];
  UINTN At;
  Signature[0] = '$';
  CopyMem(Signature + 1, mPfatHeaderTail, IMAGE_PFAT_SIGNATURE_SIZE - 1);
  if (!FindImageSignature(Image, ImageSize, Signature, IMAGE_PFAT_SIGNATURE_SIZE, &At) ||
      ImageSize - At < IMAGE_PFAT_TABLE_OFFSET) {
    return FALSE;
  }
  UINT32 Version = ImageRead32(Image + At, 8);
  UINT32 Count = ImageRead32(Image + At, 12);
  if (Version == 1) {
    *DataSize = (UINT64)Count * ImageRead32(Image + At, 20);
    return TRUE;
  }
  // Version 2 lists the chunk sizes; version 3 lists (offset, size) pairs.
  UINT64 Stride = Version == 2 ? 4 : Version == 3 ? 8 : 0;
  if (Stride == 0 || (UINT64)Count * Stride > ImageSize - At - IMAGE_PFAT_TABLE_OFFSET) {
    return FALSE;
  }
  *DataSize = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    *DataSize += ImageRead32(Image + At + IMAGE_PFAT_TABLE_OFFSET + Index * Stride, (UINTN)Stride - 4);
  }
  return TRUE;
}

BOOLEAN EFIAPI GetRbuLayout(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINT32 *BiosOffset OPTIONAL,
                            OUT UINT32 *BiosSize OPTIONAL, OUT BOOLEAN *NotAligned OPTIONAL) {
  CHAR8 Signature[IMAGE_RBU_SIGNATURE_SIZE];
  Signature[0] = '$';
  CopyMem(Signature + 1, mRbuHeaderTail, IMAGE_RBU_SIGNATURE_SIZE - 1);
  if (ImageSize < IMAGE_RBU_SIGNATURE_SIZE || CompareMem(Image, Signature, IMAGE_RBU_SIGNATURE_SIZE) != 0) {
    return FALSE;
  }
  if (BiosOffset == NULL && BiosSize == NULL && NotAligned == NULL) {
    return TRUE;
  }
  if (ImageSize < IMAGE_RBU_HEADER_MIN || ImageSize > MAX_UINT32) {
    return FALSE;
  }
  UINT64 Start = ImageRead32(Image, 4);
  CopyMem(Signature + 1, mRbuBiosBlockTail, IMAGE_RBU_SIGNATURE_SIZE - 1);
  if (Start + IMAGE_RBU_SIGNATURE_SIZE + 2 <= ImageSize &&
      CompareMem(Image + Start, Signature, IMAGE_RBU_SIGNATURE_SIZE) == 0) {
    Start += (UINT32)Image[Start + 4] | ((UINT32)Image[Start + 5] << 8);
  }
  // The two checksums follow the BIOS data; a header that leaves no room for them is not taken.
  if (Start + IMAGE_RBU_CHECKSUMS_SIZE > ImageSize) {
    return FALSE;
  }
  UINT64 Room = ImageSize - Start - IMAGE_RBU_CHECKSUMS_SIZE;
  UINT64 Length = Room / IMAGE_RBU_ALIGNMENT * IMAGE_RBU_ALIGNMENT;
  if (BiosOffset != NULL) {
    *BiosOffset = (UINT32)Start;
  }
  if (BiosSize != NULL) {
    *BiosSize = (UINT32)Length;
  }
  if (NotAligned != NULL) {
    *NotAligned = Length != Room;
  }
  return Length != 0;
}

BOOLEAN EFIAPI IsRegionUpdateRequested(VOID) {
  return RegionRequested();
}

BOOLEAN EFIAPI NewROMFileCheck(IN UINT32 RomSize, IN UINTN ImageSize, IN CONST UINT8 *Image) {
  UINT32 Offset = 0;
  UINT32 Size = 0;

  // Without a buffer or a ROM size nothing is too big: say what is missing.
  if (mContext.RomBuffer == NULL || RomSize == 0) {
    ShowRefusal(u"Error: No ROM buffer for the new image. RomSize = %x\n", RomSize);
    WFLASH_TRACE_LEAVE("NewROMFileCheck (No ROM buffer)");
    return FALSE;
  }
  if (ImageSize > WFLASH_NEW_IMAGE_BUFFER_SIZE || RomSize > WFLASH_NEW_IMAGE_BUFFER_SIZE) {
    ShowRefusal(u"Error: Image Size too big. RomSize = %x, ImageSize = %lx\n", RomSize, (UINT64)ImageSize);
    WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too big)");
    return FALSE;
  }
  if (IsSecureImageCheck(Image, ImageSize)) {
    WriteLog(WFLASH_LOG_TRACE, u"Secure Image\n");
    if (!GetSecureImage(Image, ImageSize, &Offset, &Size)) {
      ShowRefusal(u"Error: The secure image carries no usable BIOS image.\n");
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Get secure image failed)");
      return FALSE;
    }
  } else if (GetRbuLayout(Image, ImageSize, NULL, NULL, NULL)) {
    WriteLog(WFLASH_LOG_TRACE, u"Rbu Image\n");
    mKind.Rbu = TRUE;
    if (!GetRbuLayout(Image, ImageSize, &Offset, &Size, &mKind.RbuNotAligned)) {
      ShowRefusal(u"Error: The RBU image carries no usable BIOS image.\n");
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Get rbu image failed)");
      return FALSE;
    }
  } else {
    WriteLog(WFLASH_LOG_TRACE, u"Normal Image\n");
    Size = (UINT32)ImageSize;
  }
  mKind.PayloadOffset = Offset;
  mKind.PayloadSize = Size;

  // Two ROM images, one per flash device, when dual-ROM handling is asked for.
  mKind.DualRom =
      gFlash.Settings.DualImage && (UINT64)Size == 2ull * RomSize && 2ull * RomSize <= WFLASH_NEW_IMAGE_BUFFER_SIZE;
  if (RomSize < Size && !mKind.DualRom && !EcWithBiosRequested()) {
    if (!gFlash.Settings.SkipImageSizeCheck) {
      ShowRefusal(u"Error: Image Size too big. RomSize = %x, ImageSize = %x", RomSize, Size);
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too big)");
      return FALSE;
    }
    // The check is waived by the configuration: the first ROM-size bytes are the image.
    WriteLog(WFLASH_LOG_TRACE, u"Image size check skipped. RomSize = %x, ImageSize = %x\n", RomSize, Size);
  } else if (RomSize < Size && !mKind.DualRom) {
    // A merged file: the EC image comes first, the BIOS image is its last ROM-size bytes.
    if (!TakeEcImage(Image + Offset, Size - RomSize)) {
      ShowRefusal(u"Error: The EC image in front of the BIOS image is too big. EcSize = %x\n", Size - RomSize);
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too big)");
      return FALSE;
    }
    mKind.MergedEc = TRUE;
    Offset += Size - RomSize;
    Size = RomSize;
    mKind.PayloadOffset = Offset;
    mKind.PayloadSize = Size;
  }

  // The image's own descriptor, when it has one, names its regions.
  BOOLEAN MapRead = SMI_GetExternalRomMap(Image + Offset, Size);
  if (!MapRead && RegionRequested()) {
    ShowRefusal(u"Error: The image has no flash descriptor to find the requested regions.\n");
    WFLASH_TRACE_LEAVE("NewROMFileCheck (Get external rom map failed.)");
    return FALSE;
  }
  BOOLEAN Whole = Size >= RomSize;
  if (MapRead && !gFlash.Settings.SkipRegionCheck &&
      (Whole || (gFlash.Settings.RegionDesc && Size == gRom.PlatformExternal.Size[IMAGE_REGION_DESCRIPTOR])) &&
      !ImageRegionsMatchPlatform()) {
    ShowRefusal(u"Platform region does NOT match with image region.\n");
    WFLASH_TRACE_LEAVE("NewROMFileCheck (Platform region does NOT match with image region)");
    return FALSE;
  }
  return Whole ? TakeWholeImage(RomSize, Image + Offset, Offset, ImageSize)
               : TakePartialImage(RomSize, Image + Offset, Size);
}

BOOLEAN EFIAPI IsBiosOnlyImg(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  if (!SMI_GetExternalRomMap(NULL, 0)) {
    return FALSE;
  }
  UINTN Offset;
  UINT32 Size;
  UINT64 Payload;
  if (FindImageBlock(Image, ImageSize, ImageBlockBios, &Offset, &Size)) {
    Payload = Size;
  } else if (!FindPfatDataSize(Image, ImageSize, &Payload)) {
    Payload = ImageSize;
  }
  return Payload == gRom.PlatformExternal.Size[ROM_MAP_EXTERNAL_TYPE_BIOS];
}

/// 4Dh is retried while the firmware neither answers (unsupported) nor asks for a block.
STATIC CONST SMI_RETRY_RULE mPassBlockRetry = {FALSE, FALSE, {QELSA_FUN_NOT_SUPPORTED, QELSA_STATUS_NEXT_BLOCK}};

typedef struct {
  CONST UINT8 *Block;
  UINT32 Length;
  UINT32 *NextLength;
  UINT32 *Address;
  UINT32 *Permission;
} PASS_BLOCK_CALL;

STATIC UINT32 EFIAPI CallPassBlock(IN VOID *Context) {
  PASS_BLOCK_CALL *Call = (PASS_BLOCK_CALL *)Context;
  // Every try starts from the request: a failed one may have written the outputs.
  *Call->NextLength = Call->Length;
  *Call->Address = 0;
  *Call->Permission = 0;
  return Z4KPassingImageSpecificCheck(Call->Block, Call->NextLength, Call->Address, Call->Permission);
}

/// One 4Dh exchange under the retry rule.
STATIC UINT32 PassImageBlock(IN CONST UINT8 *Block, IN UINT32 Length, OUT UINT32 *NextLength, OUT UINT32 *Address,
                             OUT UINT32 *Permission) {
  PASS_BLOCK_CALL Call = {Block, Length, NextLength, Address, Permission};
  return SmiCallWithRule(CallPassBlock, &Call, &mPassBlockRetry);
}

BOOLEAN EFIAPI SMI_SpecificCheckByBios(IN CONST UINT8 *Image, IN UINT32 RomSize, IN UINT32 PermissionMask) {
  UINT8 *Block = (UINT8 *)AllocateZeroPool(QELSA_4DH_MAX_BLOCK);
  UINT32 Length = 0;
  BOOLEAN Allowed = FALSE;
  if (Block == NULL || RomSize == 0) {
    if (Block != NULL) {
      FreePool(Block);
    }
    return FALSE;
  }
  UINT64 RomBase = IMAGE_ADDRESS_SPACE - RomSize;
  for (;;) {
    UINT32 Next;
    UINT32 Address;
    UINT32 Permission;
    UINT32 Status = PassImageBlock(Block, Length, &Next, &Address, &Permission);
    if (Status == QELSA_SUCCESS) {
      WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (QELSA_SUCCESS)");
      Allowed = TRUE;
      break;
    }
    if (Status == QELSA_FUN_NOT_SUPPORTED) {
      WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (QELSA_FUN_NOT_SUPPORTED)");
      Allowed = TRUE;
      break;
    }
    if (Status == ZERI_PERMISSION_DENY) {
      if ((Permission & PermissionMask) != 0) {
        WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (ZERI_PERMISSION_DENY)");
      } else {
        WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (check feature success)");
        Allowed = TRUE;
      }
      break;
    }
    if (Status != QELSA_STATUS_NEXT_BLOCK) {
      WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (byResult = Others)");
      break;
    }
    if (Next > QELSA_4DH_MAX_BLOCK) {
      WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (SIZE > 64K)");
      break;
    }
    if ((UINT64)Address < RomBase) {
      WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (Invalid Address)");
      break;
    }
    UINT64 Offset = (UINT64)Address - RomBase;
    if (Offset >= RomSize) {
      WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (Offset >= ImageSize)");
      break;
    }
    // A block may not reach past the image: the firmware would judge bytes that are not there.
    if (Offset + Next > RomSize) {
      WFLASH_TRACE_LEAVE("SMI_SpecificCheckByBios (Block past image end)");
      break;
    }
    CopyMem(Block, Image + Offset, Next);
    Length = Next;
  }
  FreePool(Block);
  return Allowed;
}

/// Offset of the PFAT header of an image that carries both the header and the certificate block.
STATIC BOOLEAN LocatePfatImage(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINTN *HeaderOffset) {
  CHAR8 Signature[IMAGE_PFAT_SIGNATURE_SIZE];
  Signature[0] = '$';
  CopyMem(Signature + 1, mPfatHeaderTail, IMAGE_PFAT_SIGNATURE_SIZE - 1);
  if (!FindImageSignature(Image, ImageSize, Signature, IMAGE_PFAT_SIGNATURE_SIZE, HeaderOffset)) {
    return FALSE;
  }
  CopyMem(Signature + 1, mPfatCertificateTail, IMAGE_PFAT_SIGNATURE_SIZE - 1);
  return FindImageSignature(Image, ImageSize, Signature, IMAGE_PFAT_SIGNATURE_SIZE, NULL);
}

BOOLEAN EFIAPI LoadFileEx(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  UINTN PfatHeader;
  mKind.Pfat = LocatePfatImage(Image, ImageSize, &PfatHeader);
  mKind.PfatPlatform = IsPfatSupport();
  if (mKind.PfatPlatform) {
    BOOLEAN Secure = HasSecureMarker(Image, ImageSize);
    if (gUpdatePrep.SecurePlatform && !(mKind.Pfat && Secure)) {
      ShowRefusal(u"\nA signed-PFAT, secure image, will be desired on a PFAT platform\n");
      WFLASH_TRACE_LEAVE("LoadFileEx (PFAT platform needs a signed-PFAT secure image)");
      return FALSE;
    }
    if (!gUpdatePrep.SecurePlatform && !(mKind.Pfat && !Secure)) {
      ShowRefusal(u"\nA signed-PFAT, non-secure image, will be desired on a PFAT platform\n");
      WFLASH_TRACE_LEAVE("LoadFileEx (PFAT platform needs a signed-PFAT non-secure image)");
      return FALSE;
    }
  }
  if (mKind.Pfat) {
    // Only the image data in front of the PFAT blocks goes through the checks.
    ImageSize = PfatHeader;
  }
  if (!NewROMFileCheck(mContext.RomSize, ImageSize, Image)) {
    WFLASH_TRACE_LEAVE("LoadFileEx (NewROMFileCheck fail)");
    return FALSE;
  }
  if (!SMI_SpecificCheckByBios(mContext.RomBuffer, mContext.RomSize, 1)) {
    ShowRefusal(u"Error: The firmware does not allow this image to be flashed.\n");
    WFLASH_TRACE_LEAVE("LoadFileEx (SpecificCheckByBios fail)");
    return FALSE;
  }
  if (mContext.FirmwareVersion > PLT_CHECK_ATP_MARKER_MIN_VERSION && gFlash.Settings.EcRequest &&
      !EcSizeAccepted(mKind.EcSize)) {
    ShowRefusal(u"Error: The EC image size %x is not accepted.\n", mKind.EcSize);
    WFLASH_TRACE_LEAVE("LoadFileEx (Check EC size fail)");
    return FALSE;
  }
  CONST CHAR16 *Model = mContext.Current != NULL ? mContext.Current->ModelName : u"";
  CONST CHAR16 *Version = mContext.Current != NULL ? mContext.Current->BiosVersion : u"";
  EFI_STATUS Status = CheckNewRomFVPlatformInfo(mContext.RomBuffer, mContext.RomSize, mContext.FirmwareVersion, Model,
                                                Version, &mContext.Checks);
  if ((INTN)Status < 0) {
    WFLASH_TRACE_LEAVE("LoadFileEx (CheckNewRomFVPlatformInfo fail)");
    return FALSE;
  }
  return TRUE;
}
