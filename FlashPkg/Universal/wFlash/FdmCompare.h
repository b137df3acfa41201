/** @file
  The flash device map of a new image against the running ROM's: a warning
  and a question when they differ, and a full flash only where the firmware
  allows one.
**/
#ifndef FLASHPKG_WFLASH_FDM_COMPARE_H_
#define FLASHPKG_WFLASH_FDM_COMPARE_H_

#include <Uefi.h>

#define FDM_RESULT_CONTINUE 0
#define FDM_RESULT_USER_NO 182       ///< B6h
#define FDM_RESULT_DIFFERENT 200     ///< C8h, comparison functions only
#define FDM_RESULT_IMAGE_INVALID 201 ///< C9h: the image's own map overlaps or wraps
#define FDM_RESULT_NO_MEMORY 202     ///< CAh
#define FDM_RESULT_ALP_REFUSED 239   ///< EFh: the maps differ and no full flash is allowed

/** The two headers: the sizing fields and the byte both maps must share. 0 or FDM_RESULT_DIFFERENT. **/
UINT32 EFIAPI CompareFdmHeader(IN CONST UINT8 *ImageFdm, IN CONST UINT8 *PlatformFdm);

/** Two entries: region offset and size, attributes and both GUIDs. 0 or FDM_RESULT_DIFFERENT. **/
UINT32 EFIAPI CompareFdmEntry(IN CONST UINT8 *ImageEntry, IN CONST UINT8 *PlatformEntry);

/** Headers, entry counts and the entries in region order. 0 or FDM_RESULT_DIFFERENT. **/
UINT32 EFIAPI CompareBothFdm(IN CONST UINT8 *ImageFdm, IN CONST UINT8 *PlatformFdm);

/**
  With [FDMCompare] Enable: the image's map against the one the memory-mapped
  ROM at Base holds at the same offset; asks when they differ.

  @return FDM_RESULT_CONTINUE, FDM_RESULT_USER_NO, FDM_RESULT_NO_MEMORY, FDM_RESULT_IMAGE_INVALID or
          FDM_RESULT_ALP_REFUSED.
**/
UINT32 EFIAPI CompareImageFdmWithPlatform(IN CONST UINT8 *Image, IN UINT32 Size, IN UINT32 Base);

/** The same, leaving the screen as it was after a "continue" answer. **/
UINT32 EFIAPI FdmCompareWithScreen(IN CONST UINT8 *Image, IN UINT32 Size, IN UINT32 Base);

#endif
