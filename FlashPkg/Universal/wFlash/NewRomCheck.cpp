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
#include "wFlashConsole.h"

/// Address space below 4 GiB where the ROM is mapped.
#define IMAGE_ADDRESS_SPACE 0x100000000ull
#define IMAGE_REGION_MAP_MIN_SIZE 4096u

STATIC IMAGE_KIND_STATE mKind;
STATIC IMAGE_CHECK_CONTEXT mContext;

// Stored without their leading "$" so that the engine's own copy never matches a search.
STATIC CONST CHAR8 *CONST mBlockTagTail[ImageBlockKinds] = {"_WFLASH_BIOSIMG", "_WFLASH_EC_IMG_", "_WFLASH_ME_IMG_",
                                                            "_WFLASH_ISH_IMG", "_WFLASH_PDT_IMG"};
STATIC CONST CHAR8 mSecureMarkerTail[] = "ISB";
STATIC CONST EFI_GUID mSecureImageGuid = {0xDDA13833, 0xC342, 0x4EAE, {0xB5, 0xC9, 0xC2, 0xD7, 0xD6, 0x13, 0xDB, 0xB8}};

IMAGE_KIND_STATE *EFIAPI GetImageKindState(VOID) {
  return &mKind;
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

BOOLEAN EFIAPI IsSecureImageCheck(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  UINT8 Marker[IMAGE_SECURE_MARKER_SIZE];
  UINTN Offset;
  UINT32 Size;

  KeepDriverName(Image, ImageSize);
  Marker[0] = '$';
  CopyMem(Marker + 1, mSecureMarkerTail, 3);
  CopyMem(Marker + 4, &mSecureImageGuid, sizeof(EFI_GUID));
  if (!FindImageSignature(Image, ImageSize, (CONST CHAR8 *)Marker, sizeof(Marker), NULL)) {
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

/// Keep an EC image and request its update.
STATIC BOOLEAN TakeEcImage(IN CONST UINT8 *Data, IN UINT32 Size) {
  if (!EcSizeAccepted(Size)) {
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

BOOLEAN EFIAPI NewROMFileCheck(IN UINT32 RomSize, IN UINTN ImageSize, IN CONST UINT8 *Image) {
  UINT32 Offset = 0;
  UINT32 Size = 0;

  if (ImageSize > WFLASH_NEW_IMAGE_BUFFER_SIZE || mContext.RomBuffer == NULL || RomSize == 0 ||
      RomSize > WFLASH_NEW_IMAGE_BUFFER_SIZE) {
    WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too big)");
    return FALSE;
  }
  if (IsSecureImageCheck(Image, ImageSize)) {
    WriteLog(WFLASH_LOG_TRACE, u"Secure Image\n");
    if (!GetSecureImage(Image, ImageSize, &Offset, &Size)) {
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Get secure image failed)");
      return FALSE;
    }
  } else {
    WriteLog(WFLASH_LOG_TRACE, u"Normal Image\n");
    Size = (UINT32)ImageSize;
  }
  mKind.PayloadOffset = Offset;
  mKind.PayloadSize = Size;

  if (RomSize < Size && !mKind.DualRom) {
    if (!gFlash.Settings.EcRequest) {
      ShowMessage(u"Error: Image Size too big. RomSize = %x, ImageSize = %x", RomSize, Size);
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too big)");
      return FALSE;
    }
    // A merged file: the EC image comes first, the BIOS image is its last ROM-size bytes.
    if (!TakeEcImage(Image + Offset, Size - RomSize)) {
      WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too big)");
      return FALSE;
    }
    mKind.MergedEc = TRUE;
    Offset += Size - RomSize;
    Size = RomSize;
    mKind.PayloadOffset = Offset;
    mKind.PayloadSize = Size;
  }

  // The platform's region tables are needed to honour a region selection.
  if (RegionRequested() && !gFlash.Settings.SkipRegionCheck) {
    WFLASH_TRACE_LEAVE("NewROMFileCheck (Get external rom map failed.)");
    return FALSE;
  }
  if (Size >= RomSize || mKind.WholeImageOverride) {
    UINT32 Copy = Size < RomSize ? Size : RomSize;
    CopyMem(mContext.RomBuffer, Image + Offset, Copy);
    if (mKind.DualRom && (UINTN)Offset + 2u * RomSize <= ImageSize) {
      CopyMem(mContext.RomBuffer + RomSize, Image + Offset + RomSize, RomSize);
    }
    return TRUE;
  }
  WFLASH_TRACE_LEAVE("NewROMFileCheck (Image size too small.)");
  return FALSE;
}

/// One 4Dh exchange, retried while the firmware neither answers nor asks.
STATIC UINT32 PassImageBlock(IN CONST UINT8 *Block, IN UINT32 Length, OUT UINT32 *NextLength, OUT UINT32 *Address,
                             OUT UINT32 *Permission) {
  UINT32 Tries = gFlash.Settings.SmiRetry == 0 ? 1 : gFlash.Settings.SmiRetry;
  UINT32 Status = 0;
  for (UINT32 Try = 1;; Try++) {
    *NextLength = Length;
    *Address = 0;
    *Permission = 0;
    Status = Z4KPassingImageSpecificCheck(Block, NextLength, Address, Permission);
    if (Status == QELSA_SUCCESS || Status == QELSA_FUN_NOT_SUPPORTED || Status == QELSA_STATUS_NEXT_BLOCK ||
        Try >= Tries) {
      return Status;
    }
    gBS->Stall(gFlash.Settings.SmiRetryDelay);
  }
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

BOOLEAN EFIAPI LoadFileEx(IN CONST UINT8 *Image, IN UINTN ImageSize) {
  if (!NewROMFileCheck(mContext.RomSize, ImageSize, Image)) {
    WFLASH_TRACE_LEAVE("LoadFileEx (NewROMFileCheck fail)");
    return FALSE;
  }
  if (!SMI_SpecificCheckByBios(mContext.RomBuffer, mContext.RomSize, 1)) {
    WFLASH_TRACE_LEAVE("LoadFileEx (SpecificCheckByBios fail)");
    return FALSE;
  }
  if (mContext.FirmwareVersion > PLT_CHECK_ATP_MARKER_MIN_VERSION && gFlash.Settings.EcRequest &&
      !EcSizeAccepted(mKind.EcSize)) {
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
