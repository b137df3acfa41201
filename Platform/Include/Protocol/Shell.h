/** @file
  The UEFI shell's own protocol, as far as a program started from the shell
  uses it here: running a command line. The protocol's other services follow
  Execute in its table and are not declared.
**/
#ifndef PLATFORM_PROTOCOL_SHELL_H_
#define PLATFORM_PROTOCOL_SHELL_H_

#include <Uefi/UefiBaseType.h>

// clang-format off
#define EFI_SHELL_PROTOCOL_GUID \
  { 0x6302d008, 0x7f9b, 0x4f30, { 0x87, 0xac, 0x60, 0xc9, 0xfe, 0xf5, 0xda, 0x4e } }
// clang-format on

/**
  Run a command line as the shell would, with the caller as parent.

  @param[in]   ParentImageHandle  The caller's image handle.
  @param[in]   CommandLine        The command line.
  @param[in]   Environment        Environment variables for the command (OPTIONAL).
  @param[out]  StatusCode         What the command returned (OPTIONAL).
**/
typedef EFI_STATUS(EFIAPI *EFI_SHELL_EXECUTE)(IN EFI_HANDLE *ParentImageHandle, IN CHAR16 *CommandLine OPTIONAL,
                                              IN CHAR16 **Environment OPTIONAL, OUT EFI_STATUS *StatusCode OPTIONAL);

/// The first member of the shell's table; the rest is not used here.
typedef struct {
  EFI_SHELL_EXECUTE Execute;
} EFI_SHELL_PROTOCOL;

#endif
