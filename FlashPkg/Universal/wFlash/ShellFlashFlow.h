/** @file
  The shell flash flow: one invocation of the tool from the shell front-end.
**/
#ifndef FLASHPKG_SHELL_FLASH_FLOW_H_
#define FLASHPKG_SHELL_FLASH_FLOW_H_

#include <Uefi.h>

/// The configuration file read from the working directory outside a package.
#define SHELL_FLASH_INI_NAME u"platform.ini"

/**
  Run the shell flow up to the dispatch.

  @retval TRUE   Done, or help shown.
  @retval FALSE  A failure, or a command that did not succeed.
**/
BOOLEAN EFIAPI RunShellFlash(VOID);

/** The save (-o, -g) and the query commands the flow dispatches to. **/
EFI_STATUS EFIAPI SaveCurrentFirmware(IN CONST CHAR16 *Path);
EFI_STATUS EFIAPI RunQueryCommand(IN CONST CHAR16 *Path);

/**
  Read a configuration file of the working directory and load it.

  @param[in]  Name  File name in the working directory.

  @retval TRUE   Read and loaded.
  @retval FALSE  Not read: the configuration keeps what it had.
**/
BOOLEAN EFIAPI LoadConfigurationFile(IN CONST CHAR16 *Name);

/** Text mode for the displays: a portrait mode stays, else the first 80x25 mode from 2 on, else mode 0. **/
VOID EFIAPI ChooseTextMode(VOID);

#endif
