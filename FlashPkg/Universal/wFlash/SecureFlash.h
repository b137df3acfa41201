/** @file
  Secure flash: the probe that tells a secure platform, the capsule
  hand-over to the firmware (48h) through the image in place or the
  firmware's reserved image buffer, the copy of the image to the EFI system
  partition, the factory copy restore (49h) and the Varn command variable.
**/
#ifndef FLASHPKG_WFLASH_SECURE_FLASH_H_
#define FLASHPKG_WFLASH_SECURE_FLASH_H_

#include <Uefi.h>

#define SECURE_CAPSULE_DESCRIPTORS 2048u
#define SECURE_CAPSULE_PIECE 0x10000u
#define SECURE_CAPSULE_LIST_SIZE 32776u
#define SECURE_CAPSULE_PARAM_SIZE 9u
#define SECURE_CAPSULE_BLOCK_SIZE (SECURE_CAPSULE_LIST_SIZE + SECURE_CAPSULE_PARAM_SIZE)
/// Image-buffer room the reserved-memory transport asks for.
#define SECURE_CAPSULE_RESERVED_WANTED 102400u
/// Status of the reserved-memory transport before its first call.
#define SECURE_CAPSULE_STATUS_PRESET 3u

#define VARN_COMMAND_SIZE 8u
#define VARN_COMMAND_ATTRIBUTES 7u

#define FACTORY_RESTORE_SIZE 16u
#define FACTORY_RESTORE_TYPE 0x04u
#define FACTORY_RESTORE_ACTION 0xFEu
#define FACTORY_RESTORE_UNKNOWN_TYPE 0x8000u

#pragma pack(push, 1)
/// One piece of the image the firmware reads.
typedef struct {
  UINT64 Length;
  UINT64 Address;
} SECURE_CAPSULE_DESCRIPTOR;

/// The data of 48h: the descriptor list (first area) and the parameter block (second area).
typedef struct {
  UINT32 Count;
  UINT32 Zero;
  SECURE_CAPSULE_DESCRIPTOR Descriptor[SECURE_CAPSULE_DESCRIPTORS];
  CHAR8 ParamSignature[4]; ///< "$EXT"; the firmware may answer "$EXO"
  UINT32 ParamLength;      ///< 9
  UINT8 ViaEsp;            ///< the capsule is on the ESP; after "$EXO", the firmware's answer
} SECURE_CAPSULE_BLOCK;

/// The in-memory request of the two transports.
typedef struct {
  UINT32 Size;
  UINT8 Status; ///< out
  UINT8 Action; ///< out: the firmware's follow-up for SecureFlashShutDown
  CONST UINT8 *Image;
  UINT8 ViaEsp; ///< in; out for the probe
} FuncSecureCapsule;

/// The factory copy restore request of 49h.
typedef struct {
  CHAR8 Signature[4]; ///< "$RDI"
  UINT32 Length;      ///< 16
  UINT8 Type;         ///< 04h
  UINT8 Action;       ///< FEh
  UINT32 Zero;
  UINT16 Flags; ///< bit 15: the firmware does not know the request type
} FACTORY_RESTORE_REQUEST;
#pragma pack(pop)
static_assert(sizeof(SECURE_CAPSULE_BLOCK) == SECURE_CAPSULE_BLOCK_SIZE, "capsule block is 32785 bytes");
static_assert(OFFSET_OF(SECURE_CAPSULE_BLOCK, ParamSignature) == SECURE_CAPSULE_LIST_SIZE, "parameters at 32776");
static_assert(OFFSET_OF(SECURE_CAPSULE_BLOCK, ViaEsp) == 32784, "via-ESP flag at 32784");
static_assert(sizeof(FACTORY_RESTORE_REQUEST) == FACTORY_RESTORE_SIZE, "factory restore request is 16 bytes");
static_assert(OFFSET_OF(FACTORY_RESTORE_REQUEST, Flags) == 14, "result flags at 14");

/** The capsule file on the ESP, and its folder. **/
extern CONST CHAR16 *CONST gSecureCapsuleDirectory;
extern CONST CHAR16 *CONST gSecureCapsuleFile;

/**
  Ask the firmware whether the platform is secure (48h with no image); sets
  the secure-platform flag, and the specific-method flag when the firmware
  takes the capsule the way the via-ESP setting asks.

  @retval TRUE  A secure platform.
**/
BOOLEAN EFIAPI IsSecurePlatformCheck(VOID);

/** The plain transport: the descriptors describe the image in place. FALSE when it did not run. **/
BOOLEAN EFIAPI FuncSecureCapsuleFlash(IN OUT FuncSecureCapsule *Request);

/** The reserved-memory transport: 64 KiB chunks through the firmware's image buffer. **/
BOOLEAN EFIAPI FuncSecureCapsuleFlashFor83h(IN OUT FuncSecureCapsule *Request);

/**
  Hand a secure image to the firmware, through the ESP when the setting asks.

  @param[out] Action  The firmware's follow-up action for SecureFlashShutDown.

  @retval TRUE  The firmware accepted the capsule (status 0).
**/
BOOLEAN EFIAPI SMI_SecureCapsuleFlash(IN CONST UINT8 *Image, IN UINT32 Size, OUT UINT8 *Action);

/** Choose the file system for the capsule file (eMMC, SATA, USB) and open its root. **/
BOOLEAN EFIAPI OpenVolume(VOID);

/** Write the image as the capsule file on the chosen volume. **/
BOOLEAN EFIAPI CopyImageToEsp(IN CONST UINT8 *Image, IN UINT32 Size);

/** Ask the firmware to restore its factory copy (49h). **/
BOOLEAN EFIAPI SMI_FactoryCopyRestore(VOID);

/** Store the Varn customer's command variable. **/
EFI_STATUS EFIAPI WriteVarnCommandToVariable(VOID);

/** Read the Varn customer's command variable and delete it once read. **/
EFI_STATUS EFIAPI GetVarnCommandFromVariable(VOID);

/** The OEM ME update before a flash (TRUE when none is configured). **/
BOOLEAN EFIAPI UpdateOEMME(VOID);

/** Keep this run's configuration for the firmware-side update after an accepted capsule. **/
BOOLEAN EFIAPI SetIniOverrideVariable(VOID);

#endif
