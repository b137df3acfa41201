/** @file
  Embedded controller update: the EC image goes to the system firmware (20h)
  in one piece or block by block, after the firmware confirmed that its EC
  part is known and large enough (21h).
**/
#ifndef FLASHPKG_WFLASH_EC_UPDATE_H_
#define FLASHPKG_WFLASH_EC_UPDATE_H_

#include <Uefi.h>

/// Request buffer of the EC part query (21h).
#define EC_PART_REQUEST_SIZE 52u
#define EC_PART_SIZES 10u
/// Size codes: n means 64 KiB << n.
#define EC_SIZE_CODE_UNIT 0x10000u
#define EC_SIZE_CODE_REQUEST_MAX 9u
#define EC_SIZE_CODE_ROM_MAX 11u
#define EC_SIZE_CODE_OTHER 0xFFu
/// Block byte of the closing call under an interface older than EC_BLOCK_INTERFACE.
#define EC_BLOCK_FINAL 0xEFu
/// Action bytes of the EC write.
#define EC_ACTION_NONE 0x00u
#define EC_ACTION_REBOOT 0x01u
#define EC_ACTION_SHUTDOWN 0x05u
#define EC_ACTION_MORE 0xEFu
/// From this interface version on, the last block carries the action and no closing call follows.
#define EC_BLOCK_INTERFACE 0x1808u
/// Block indexes are one byte; the old interface keeps EFh for its closing call.
#define EC_MAX_BLOCKS 255u
#define EC_MAX_BLOCKS_OLD_INTERFACE 239u

#pragma pack(push, 1)
/// The 21h request; the reply comes back in the same place.
typedef struct {
  CHAR8 Signature[8];             ///< "$BUFFER_"
  UINT32 SizeOrCount;             ///< request: EC image size; reply: count of part sizes
  UINT32 PartSize[EC_PART_SIZES]; ///< reply
} EC_PART_REQUEST;
#pragma pack(pop)
static_assert(sizeof(EC_PART_REQUEST) == EC_PART_REQUEST_SIZE, "EC part request is 52 bytes");
static_assert(OFFSET_OF(EC_PART_REQUEST, PartSize) == 12, "part sizes at 12");

/**
  The size code of an EC image: n when it is exactly 64 KiB << n (n up to 9), else FFh.
**/
UINT8 EFIAPI EcSizeCode(IN UINT32 EcSize);

/**
  The EC ROM size the firmware reported: 64 KiB << code for a code up to 11,
  otherwise the sum of the first Count part sizes (at most 10), 0 when
  neither gives a size.
**/
UINT32 EFIAPI EcRomSizeFromReply(IN UINT8 Code, IN CONST EC_PART_REQUEST *Reply);

/**
  Ask the firmware whether an EC image of this size can be flashed (21h).

  @return -1 when it cannot, otherwise the EC ROM size (0 when no call buffer was available).
**/
INT32 EFIAPI SMI_EcIsSupport(IN UINT32 EcSize);

/**
  Hand one block (or the whole image, Index 0) of the EC buffer to the firmware (20h).

  @param[in] Index   Block index; the data starts at Index times the EC block size.
  @param[in] Length  Bytes to send.
  @param[in] Last    The last call of the update: it carries the completion action.
**/
BOOLEAN EFIAPI SMI_EcWrite(IN UINT32 Index, IN UINT32 Length, IN BOOLEAN Last);

/** EC-only or after-BIOS update in one call; with -ec the loaded file is the EC image. **/
BOOLEAN EFIAPI EcForceFlash(VOID);

/** EC-only or after-BIOS update block by block; with -ecp the loaded file is the EC image. **/
BOOLEAN EFIAPI EcForceFlashWithPercentage(VOID);

/** The secure update's EC step in one call. **/
BOOLEAN EFIAPI FlashEcWithoutProcess(VOID);

/** The secure update's EC step block by block. **/
BOOLEAN EFIAPI FlashEc(VOID);

/**
  The EC step after a BIOS flash, as the switches and [UpdateEC] ask.

  @retval TRUE   Nothing to do, or the EC was updated.
  @retval FALSE  The EC update failed.
**/
BOOLEAN EFIAPI EcUpdateAfterFlash(VOID);

/** The EC step after the in-memory secure update, when the engine carries an EC image. **/
BOOLEAN EFIAPI FunctionsAfterFlash_S(VOID);

/**
  Take an EC image into the EC buffer (the loaded file of an EC-only run,
  or the EC image handed to the in-memory secure update).

  @retval FALSE  Larger than the EC buffer, or empty; nothing copied.
**/
BOOLEAN EFIAPI TakeEcImageIntoBuffer(IN CONST UINT8 *Image, IN UINT32 Size);

#endif
