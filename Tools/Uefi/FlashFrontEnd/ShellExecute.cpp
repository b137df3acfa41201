/** @file
  The front-end's run-a-command service through the UEFI shell's protocol.
**/
#include "ShellExecute.h"

#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/Shell.h>

STATIC EFI_GUID mShellGuid = EFI_SHELL_PROTOCOL_GUID;

EFI_STATUS EFIAPI FrontEndShellExecute(IN EFI_HANDLE Parent, IN CHAR16 *CommandLine) {
  EFI_SHELL_PROTOCOL *Shell = NULL;
  // A missing protocol, a null interface or a null Execute all count as no shell.
  if (EFI_ERROR(gBS->LocateProtocol(&mShellGuid, NULL, (VOID **)&Shell)) || Shell == NULL || Shell->Execute == NULL) {
    Print(u"FlashFrontEnd: cannot run \"%s\": no shell service\r\n", CommandLine);
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS CommandStatus = EFI_SUCCESS;
  // Execute takes the parent handle's address. CommandStatus receives the command's own result,
  // which is only printed; the caller gets the status of running it.
  EFI_STATUS Status = Shell->Execute(&Parent, CommandLine, NULL, &CommandStatus);
  Print(u"FlashFrontEnd: ran \"%s\": %r, command returned %r\r\n", CommandLine, Status, CommandStatus);
  return Status;
}
