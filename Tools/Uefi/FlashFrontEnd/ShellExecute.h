/** @file
  The front-end's run-a-command service: a command line goes to the UEFI
  shell the program was started from.
**/
#ifndef TOOLS_UEFI_FLASH_FRONT_END_SHELL_EXECUTE_H_
#define TOOLS_UEFI_FLASH_FRONT_END_SHELL_EXECUTE_H_

#include <Uefi.h>

/**
  Run a command line through the shell's own protocol, with Parent as the
  parent image. Without a shell the command is reported and refused.

  @param[in]  Parent       Image handle of the program asking.
  @param[in]  CommandLine  The command.

  @retval EFI_UNSUPPORTED  No shell to run it.
  @return                  What the shell returned for running it.
**/
EFI_STATUS EFIAPI FrontEndShellExecute(IN EFI_HANDLE Parent, IN CHAR16 *CommandLine);

#endif
