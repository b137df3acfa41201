/** @file
  Preparing an update: the firmware interface for the run (support, ROM map,
  flash part and block table, once per driver instance) and the secure-boot
  NV storage that must survive the write.
**/
#ifndef FLASHPKG_WFLASH_UPDATE_PREP_H_
#define FLASHPKG_WFLASH_UPDATE_PREP_H_

#include <Uefi.h>

/// State of the preparation, kept for the driver's lifetime.
typedef struct {
  BOOLEAN Initialized;       ///< InitialSmi succeeded once
  BOOLEAN SecurePlatform;    ///< set by the secure platform probe
  BOOLEAN SpecificMethod;    ///< set by the secure platform probe
  UINT32 ImageBufferAddress; ///< reserved-memory capsule transport
  UINT32 ImageBufferSize;
  UINT32 NewImageSize;
} WFLASH_UPDATE_PREP;

extern WFLASH_UPDATE_PREP gUpdatePrep;

/**
  Make the firmware interface ready for reading and writing the flash.

  @param[in] CheckCommonFlash  Run the common-flash check when configured.

  @retval TRUE   Ready (at once after the first success).
  @retval FALSE  The firmware refused or failed; the end of the flash was reported.
**/
BOOLEAN EFIAPI InitialSmi(IN BOOLEAN CheckCommonFlash);

/**
  Whether the platform has UEFI secure boot and where its NV storage lies.

  @param[out] NvQueryFailed  TRUE when secure boot is present but its NV storage is unknown.

  @retval TRUE  Secure boot, NV storage known.
**/
BOOLEAN EFIAPI IsSecureBootSupport_FFT(OUT BOOLEAN *NvQueryFailed);

#endif
