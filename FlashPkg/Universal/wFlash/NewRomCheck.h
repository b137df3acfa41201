/** @file
  Classification of a new image and the load-time checks that run before
  any writing: secure images and their tagged blocks, merged EC and BIOS
  files, the firmware's own image check (4Dh) and the platform checks.
**/
#ifndef FLASHPKG_WFLASH_NEW_ROM_CHECK_H_
#define FLASHPKG_WFLASH_NEW_ROM_CHECK_H_

#include <Uefi.h>
#include <QelsaFunctions.h>
#include "PltCheckBrick/PltCheck.h"

/// Tagged block header inside an image: the layout of the engine's appended blocks.
#define IMAGE_BLOCK_HEADER_SIZE 24u
#define IMAGE_BLOCK_TAG_SIZE 16u
/// The secure-image marker: "$ISB" followed by a GUID in its 16-byte layout.
#define IMAGE_SECURE_MARKER_SIZE 20u
#define IMAGE_DRIVER_MARKER "I#EFI#DRV_"
#define IMAGE_DRIVER_MARKER_SIZE 10u
#define IMAGE_DRIVER_NAME_CHARS 64u

/// Tagged blocks an image may carry.
typedef enum {
  ImageBlockBios = 0,
  ImageBlockEc,
  ImageBlockMe,
  ImageBlockIsh,
  ImageBlockPdt,
  ImageBlockKinds
} IMAGE_BLOCK_KIND;

/// What the load-time checks found out about the image; read by the writing steps.
typedef struct {
  BOOLEAN Secure;
  BOOLEAN Rbu;
  BOOLEAN Pfat;
  BOOLEAN MergedEc;
  BOOLEAN UpdateVia32h;
  BOOLEAN DualRom;      ///< two ROM images, one per flash device (dual-ROM handling asked for)
  BOOLEAN PfatPlatform; ///< the firmware answered the PFAT query
  UINT32 PayloadOffset;
  UINT32 PayloadSize;
  UINT32 EcSize;
  CHAR8 DriverName[IMAGE_DRIVER_NAME_CHARS]; ///< after "I#EFI#DRV_", empty when absent
  BOOLEAN RbuNotAligned;                     ///< the RBU image's BIOS data was cut to 512 KiB units
} IMAGE_KIND_STATE;

/// What the checks compare against; the main flow fills it before LoadFileEx.
typedef struct {
  UINT16 FirmwareVersion;                  ///< interface version of the identify call
  CONST Z4K_PLATFORM_INFO_RECORD *Current; ///< the running firmware's platform information
  PLT_CHECK_SETTINGS Checks;
  UINT8 *RomBuffer; ///< receives the bytes to write
  UINT32 RomSize;
} IMAGE_CHECK_CONTEXT;

/** The run's image-kind flags. **/
IMAGE_KIND_STATE *EFIAPI GetImageKindState(VOID);

/** Forget the kind of an earlier run's image. **/
VOID EFIAPI ResetImageKindState(VOID);
/** The run's check context. **/
IMAGE_CHECK_CONTEXT *EFIAPI GetImageCheckContext(VOID);

/**
  Find a tagged block by its kind.

  @param[in]  Image       The image.
  @param[in]  ImageSize   Its size.
  @param[in]  Kind        The block.
  @param[out] Offset      Offset of the block header.
  @param[out] DataSize    Its data size.

  @retval TRUE   Found, and its data lies inside the image.
  @retval FALSE  Not found, or the header or data reach past the image.
**/
BOOLEAN EFIAPI FindImageBlock(IN CONST UINT8 *Image, IN UINTN ImageSize, IN IMAGE_BLOCK_KIND Kind, OUT UINTN *Offset,
                              OUT UINT32 *DataSize);

/** TRUE when the run writes selected regions only (a region switch or setting, or a chipset region). **/
BOOLEAN EFIAPI IsRegionUpdateRequested(VOID);

/** TRUE for a secure image; also keeps the driver name and notes the 32h case. **/
BOOLEAN EFIAPI IsSecureImageCheck(IN CONST UINT8 *Image, IN UINTN ImageSize);

/**
  The BIOS payload of a secure image, and its EC block when it has one.

  @retval TRUE   The BIOS block was found (and the EC block, if any, accepted).
**/
BOOLEAN EFIAPI GetSecureImage(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINT32 *PayloadOffset,
                              OUT UINT32 *PayloadSize);

/**
  The BIOS data of an image wrapped in an RBU header: it starts after the
  header and its optional "$BIS" block, and is the rest of the file but the
  two trailing checksums, cut to whole 512 KiB units.

  With no place for results, only tells whether the image begins with the
  RBU signature.

  @param[out] BiosOffset  Where the BIOS data starts.
  @param[out] BiosSize    Its length.
  @param[out] NotAligned  TRUE when the cut removed bytes.

  @retval TRUE   An RBU image with BIOS data inside the file.
  @retval FALSE  Not an RBU image, or one whose header points outside it or leaves no data.
**/
BOOLEAN EFIAPI GetRbuLayout(IN CONST UINT8 *Image, IN UINTN ImageSize, OUT UINT32 *BiosOffset OPTIONAL,
                            OUT UINT32 *BiosSize OPTIONAL, OUT BOOLEAN *NotAligned OPTIONAL);

/**
  TRUE when the image's BIOS data (its BIOS block, the data its PFAT header
  describes, or the whole file) is exactly the platform's BIOS region.
**/
BOOLEAN EFIAPI IsBiosOnlyImg(IN CONST UINT8 *Image, IN UINTN ImageSize);

/**
  Classify the image, split off an EC image and fill the ROM buffer. A
  region selection leaves only its regions writable in the block table.

  @retval TRUE   The image may be written; the ROM buffer holds the bytes to write.
**/
BOOLEAN EFIAPI NewROMFileCheck(IN UINT32 RomSize, IN UINTN ImageSize, IN CONST UINT8 *Image);

/**
  The firmware's own check of the image (4Dh): it asks for blocks of the
  image by flash address until it decides.

  @param[in] Image           The ROM image.
  @param[in] RomSize         Its size.
  @param[in] PermissionMask  Permission bits that refuse the image.

  @retval TRUE  The firmware allows the image, or has no such check.
**/
BOOLEAN EFIAPI SMI_SpecificCheckByBios(IN CONST UINT8 *Image, IN UINT32 RomSize, IN UINT32 PermissionMask);

/**
  Every load-time check of a new image.

  @retval TRUE  The image passed.
**/
BOOLEAN EFIAPI LoadFileEx(IN CONST UINT8 *Image, IN UINTN ImageSize);

#endif
