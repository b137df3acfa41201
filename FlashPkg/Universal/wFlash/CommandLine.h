/** @file
  Command-line switches: joining and splitting the argument vector, the
  switch parser and the merge of the options into the settings.
**/
#ifndef FLASHPKG_WFLASH_COMMAND_LINE_H_
#define FLASHPKG_WFLASH_COMMAND_LINE_H_

#include <Uefi.h>
#include <FlashOptionRecords.h>

//
// Buffers the caller of ParseCommandLine provides, in CHAR16 units.
//
#define WFLASH_IMAGE_NAME_CHARS 256  ///< 512 bytes
#define WFLASH_JOINED_LINE_CHARS 512 ///< 1024 bytes: the joined line is cut at 511 characters
#define WFLASH_REJECTED_ARG_CHARS 32 ///< 64 bytes

/**
  Set an options record to its defaults.

  @param[out]  Options  The options record.
**/
VOID EFIAPI ResetOptions(OUT WFLASH_OPTIONS *Options);

/**
  Join the arguments into one line, split it at spaces and record every token
  in the engine's options record.

  The image file name is argument 0 from a package, otherwise argument 1 when
  it does not begin with '-' or '/'. The joined line holds the remaining
  arguments (and the package's option text) and is cut at 511 characters.

  @param[in]   Argc            Argument count.
  @param[in]   Argv            Argument vector; entry 0 is the front-end (or package) name.
  @param[in]   FromPackage     Running from a package.
  @param[in]   PackageOptions  The package's option text (8-bit), or NULL.
  @param[out]  ImageName       WFLASH_IMAGE_NAME_CHARS units; the image file name.
  @param[out]  JoinedLine      WFLASH_JOINED_LINE_CHARS units; the joined line.
  @param[out]  Rejected        WFLASH_REJECTED_ARG_CHARS units; the first rejected token.

  @retval TRUE   Every token was accepted.
  @retval FALSE  A token was rejected; parsing stopped there.
**/
BOOLEAN EFIAPI ParseCommandLine(IN UINT32 Argc, IN CHAR16 **Argv, IN BOOLEAN FromPackage,
                                IN CONST CHAR8 *PackageOptions OPTIONAL, OUT CHAR16 *ImageName, OUT CHAR16 *JoinedLine,
                                OUT CHAR16 *Rejected);

/**
  Record one token in the engine's options record.

  @param[in]  Token  The token.

  @retval TRUE   Recorded, or a token the switch's group ignores.
  @retval FALSE  Not a switch, an unknown switch or a value the switch refuses.
**/
BOOLEAN EFIAPI ParseArgument(IN CONST CHAR16 *Token);

/**
  Merge the options into the settings: an option overrides the configuration
  value of the same meaning.

  @param[in, out]  Settings        The settings record.
  @param[in]       PlatformSwitch  The platform switches, or NULL when not known yet.
  @param[in]       Options         The options record.
**/
VOID EFIAPI ApplyOptionsToSettings(IN OUT WFLASH_SETTINGS *Settings,
                                   IN CONST WFLASH_PLATFORM_SWITCH *PlatformSwitch OPTIONAL,
                                   IN CONST WFLASH_OPTIONS *Options);

/**
  Print the usage text, showing only the switches the firmware's filter permits.

  @param[in]  Filter  The firmware's switch filter table, or NULL.
  @param[in]  Length  Bytes of the table; 0 shows every switch.
**/
VOID EFIAPI DisplayUsage(IN CONST UINT8 *Filter OPTIONAL, IN UINT32 Length);

#endif
