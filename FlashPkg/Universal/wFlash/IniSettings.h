/** @file
  The configuration record: defaults, reading every key from the kept
  configuration text, turning it into the settings record, loading a text and
  writing the settings dump to the log.
**/
#ifndef FLASHPKG_WFLASH_INI_SETTINGS_H_
#define FLASHPKG_WFLASH_INI_SETTINGS_H_

#include <Uefi.h>
#include <FlashOptionRecords.h>

/// Log file name when the configuration names none.
#define WFLASH_DEFAULT_LOG_FILE_NAME "OrvaneFlash.Log"
/// Texts shown around the completion action when the configuration gives none.
#define WFLASH_DEFAULT_MESSAGE_BF "Finalizing BIOS update..."
#define WFLASH_DEFAULT_MESSAGE_AF "Reboot the system for the BIOS update to take effect..."

/**
  Normalise a configuration text, keep it, read every key, apply the result to
  the settings, set the log up and write the settings dump.

  @param[in, out]  Text    8-bit text, rewritten in place.
  @param[in, out]  Length  Bytes of text; the normalised length on return.
**/
VOID EFIAPI LoadOption(IN OUT CHAR8 *Text, IN OUT UINT32 *Length);

/**
  Normalise a configuration text, keep it and read every key, without applying
  them to the settings.

  @param[in, out]  Text    8-bit text, rewritten in place.
  @param[in, out]  Length  Bytes of text; the normalised length on return.
**/
VOID EFIAPI CheckLoadOption(IN OUT CHAR8 *Text, IN OUT UINT32 *Length);

/** Set the configuration record to its defaults. **/
VOID EFIAPI ResetIniSettings(VOID);

/**
  Read every key of the kept text into a configuration record. An absent key
  leaves its field as it was.

  @param[in, out]  Config  The configuration record.
**/
VOID EFIAPI ReadIniKeys(IN OUT WFLASH_CONFIG *Config);

/**
  Recompute the settings from the configuration and the platform switches.

  @param[in, out]  Settings        The settings record.
  @param[in]       PlatformSwitch  The switches the platform query reported.
  @param[in]       Config          The configuration record.
**/
VOID EFIAPI ApplyIniToSettings(IN OUT WFLASH_SETTINGS *Settings, IN CONST WFLASH_PLATFORM_SWITCH *PlatformSwitch,
                               IN CONST WFLASH_CONFIG *Config);

/**
  Recompute the settings from the configuration record and the platform
  switches the firmware just reported; the output mode stays as loaded.
**/
VOID EFIAPI ApplyIniWithPlatformInfo(VOID);

/**
  The engineering flag turns the checks off and writes directly; every place
  that recomputes the settings applies this last.

  @param[in,out]  Settings  The settings record.
**/
VOID EFIAPI ApplyEngineeringOverrides(IN OUT WFLASH_SETTINGS *Settings);

/** Write the configuration record to the log at level 4. **/
VOID EFIAPI DumpIniSettings(VOID);

/**
  Settings defaults of a new driver instance.

  @param[out]  Settings  The settings record.
**/
VOID EFIAPI SetDefaultSettings(OUT WFLASH_SETTINGS *Settings);

/**
  Platform switches until the firmware reports its own.

  @param[out]  PlatformSwitch  The platform switch record.
**/
VOID EFIAPI SetDefaultPlatformSwitch(OUT WFLASH_PLATFORM_SWITCH *PlatformSwitch);

#endif
