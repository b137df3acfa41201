/** @file
  Platform and version checks of a new image against the running firmware:
  model name, platform-name list, version order (plain and mask rules) and
  the firmware's own judgement of the new version.
**/
#ifndef FLASHPKG_WFLASH_PLT_CHECK_H_
#define FLASHPKG_WFLASH_PLT_CHECK_H_

#include <Uefi.h>
#include <FlashEngineGlobal.h>

/// A refusal: an error status whose low bits give the reason.
#define PLT_CHECK_ERROR(Reason) ((EFI_STATUS)(MAX_BIT | (Reason)))
#define PLT_CHECK_OLDER PLT_CHECK_ERROR(1)
#define PLT_CHECK_NO_BVDT PLT_CHECK_ERROR(2)
#define PLT_CHECK_MODEL_MISMATCH PLT_CHECK_ERROR(3)
#define PLT_CHECK_NOT_IN_LIST PLT_CHECK_ERROR(4)
#define PLT_CHECK_NO_VERSION PLT_CHECK_ERROR(5)
#define PLT_CHECK_NO_ATP_MARKER PLT_CHECK_ERROR(6)
#define PLT_CHECK_SAME_VERSION PLT_CHECK_ERROR(7)
#define PLT_CHECK_FORMAT_INVALID PLT_CHECK_ERROR(8)
#define PLT_CHECK_FORMAT_MISMATCH PLT_CHECK_ERROR(9)
#define PLT_CHECK_45H_FAILED PLT_CHECK_ERROR(11)
#define PLT_CHECK_FIRMWARE_REFUSED PLT_CHECK_ERROR(12)
/// Refusals of the confirmation dialogue.
#define PLT_CHECK_BOX_REFUSED ((EFI_STATUS)(INTN)-1)
#define PLT_CHECK_USER_CANCELLED ((EFI_STATUS)(INTN)-2)
/// Go on: checks skipped or the user confirmed.
#define PLT_CHECK_CONFIRMED 1

#define PLT_CHECK_NAMES 20
#define PLT_CHECK_TEXT_CHARS 256
#define PLT_CHECK_DEFAULT_REFUSAL "This BIOS file is not allow to flash. The flash process will be terminated."
#define PLT_CHECK_DEFAULT_VERSION_FORMAT "TXXXXXXX.N.NN.NN"
/// Firmware interface versions above this one ask for the AT-p image marker.
#define PLT_CHECK_ATP_MARKER_MIN_VERSION 0x1805
#define PLT_CHECK_ATP_MARKER "pTA$"
#define PLT_CHECK_VARN_CUSTOMER_ID 0x1E4A
/// 45h: the version condition.
#define PLT_CHECK_45H_TYPE_VERSION 4
#define PLT_CHECK_45H_FORMAT_TEXT 1

/// What drives the checks; filled once per run.
typedef struct {
  BOOLEAN PlatformCheck;
  BOOLEAN ListMode; ///< compare the current model with the platform names
  CHAR8 PlatformName[PLT_CHECK_NAMES][PLT_CHECK_TEXT_CHARS];
  BOOLEAN PlatformVersionList;
  CHAR8 PlatformVersion[PLT_CHECK_NAMES][PLT_CHECK_TEXT_CHARS];
  BOOLEAN VersionCheck;
  BOOLEAN SameVersionAllowed;
  BOOLEAN CheckByBios;
  CHAR8 RefusalMessage[PLT_CHECK_TEXT_CHARS];
  BOOLEAN VersionFormatEnabled;
  CHAR8 VersionFormat[PLT_CHECK_TEXT_CHARS];
  BOOLEAN SkipModelCheck;
  BOOLEAN AtpInForce;
  UINT16 CustomerId;
} PLT_CHECK_SETTINGS;

/**
  Fill the check settings from the configuration and the effective settings.

  @param[in]  SameVersionAllowed  Bit 2 of the firmware's model-check flags.
  @param[in]  AtpInForce          The AT-p decision found AT-p in force.
  @param[out] Settings            The record.
**/
VOID EFIAPI FillPlatformCheckSettings(IN BOOLEAN SameVersionAllowed, IN BOOLEAN AtpInForce,
                                      OUT PLT_CHECK_SETTINGS *Settings);

/**
  Compare the platform: the current model against the new model, or in list
  mode against the configured platform names.

  @param[in]  Settings      The check settings.
  @param[in]  NewModel      Model name of the image.
  @param[in]  CurrentModel  Model name of the running firmware.
  @param[out] Index         0-based position of the last non-empty name examined (list mode).

  @retval EFI_SUCCESS                Match.
  @retval PLT_CHECK_MODEL_MISMATCH   Names differ.
  @retval PLT_CHECK_NOT_IN_LIST      No platform name matches.
**/
EFI_STATUS EFIAPI PlatformCmp(IN CONST PLT_CHECK_SETTINGS *Settings, IN CONST CHAR8 *NewModel,
                              IN CONST CHAR8 *CurrentModel, OUT INTN *Index);

/**
  Plain version order: dot-separated fields right-aligned and compared.

  @return PLT_CHECK_OLDER when New is older, else the first difference (0 equal, positive newer).
**/
EFI_STATUS EFIAPI BiosVerCmp(IN CONST CHAR8 *New, IN CONST CHAR8 *Current);

/**
  Version order under a format mask (N kept, T case-folded, X D . ignored).

  @return PLT_CHECK_FORMAT_INVALID, PLT_CHECK_FORMAT_MISMATCH, PLT_CHECK_OLDER, or the difference.
**/
EFI_STATUS EFIAPI BiosVerFmtCmp(IN CONST CHAR8 *Format, IN CONST CHAR8 *New, IN CONST CHAR8 *Current);

/**
  The version check: the firmware's judgement when asked for, then the order rule.

  @return A status: positive or 0 to go on, else the reason of the refusal.
**/
EFI_STATUS EFIAPI VersionCmp(IN CONST PLT_CHECK_SETTINGS *Settings, IN CONST CHAR8 *New, IN CONST CHAR8 *Current);

/** TRUE when the variable "DcsFlashType" exists. **/
BOOLEAN EFIAPI CheckVarnDcsPlatform(VOID);

/**
  Platform and version checks of a new image.

  @param[in] Image            The image (ROM buffer).
  @param[in] ImageSize        Its size.
  @param[in] FirmwareVersion  Interface version the identify call reported.
  @param[in] CurrentModel     Model name of the running firmware.
  @param[in] CurrentVersion   Version of the running firmware.
  @param[in] Settings         The check settings.

  @return Negative to refuse, 0 to go on, 1 when skipped or confirmed.
**/
EFI_STATUS EFIAPI CheckNewRomFVPlatformInfo(IN CONST UINT8 *Image, IN UINTN ImageSize, IN UINT16 FirmwareVersion,
                                            IN CONST CHAR16 *CurrentModel, IN CONST CHAR16 *CurrentVersion,
                                            IN CONST PLT_CHECK_SETTINGS *Settings);

#endif
