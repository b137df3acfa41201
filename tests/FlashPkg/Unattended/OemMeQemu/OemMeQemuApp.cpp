/** @file
  Test-only application for real firmware, started from the UEFI shell: the
  engine's OEM ME update on its own. Plain firmware has no Qelsa handler, so
  no main flow gets as far as the update; this application binds the engine
  code as the front-end would (image handle, working directory, the
  front-end's run-a-command service), loads the configuration file named on
  its command line (default platform.ini) from its folder as the shell flow
  loads platform.ini, runs UpdateOEMME and prints one result line.

  Usage: OemMeQemuApp.efi [CONFIGURATION FILE]
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/LoadedImage.h>
#include "CommandWords.h"
#include "IniSettings.h"
#include "ShellExecute.h"
#include "ShellFlashFlow.h"
#include "UefiFlashMain.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

CONST UINTN kNameChars = 64;

EFI_HANDLE mImageHandle;

EFI_STATUS EFIAPI RunCommand(IN CHAR16 *CommandLine) {
  return FrontEndShellExecute(mImageHandle, CommandLine);
}

/// The last word of the shell's command line when there are two or more; platform.ini otherwise.
VOID ConfigurationName(CONST EFI_LOADED_IMAGE_PROTOCOL *Self, CHAR16 *Name) {
  StrCpyS(Name, kNameChars, u"platform.ini");
  COMMAND_WORDS Words = {(CONST CHAR16 *)Self->LoadOptions, Self->LoadOptionsSize / sizeof(CHAR16), 0};
  CONST CHAR16 *Word = NULL;
  UINTN Count = 0;
  for (UINTN Length = NextCommandWord(&Words, &Word); Length > 0; Length = NextCommandWord(&Words, &Word)) {
    if (++Count >= 2 && Length < kNameChars) {
      StrnCpyS(Name, kNameChars, Word, Length);
    }
  }
}

} // namespace

/**
  Bind, load the configuration, run the OEM ME update, report.

  @param[in]  ImageHandle  This application.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  The update returned TRUE.
  @retval EFI_ABORTED  It returned FALSE, or the configuration could not be read.
**/
EFI_STATUS EFIAPI OemMeQemuEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) SystemTable;
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  CHAR16 Directory[FLASH_ENGINE_DIRECTORY_BUFFER_CHARS];
  CHAR16 Name[kNameChars];

  mImageHandle = ImageHandle;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  ConfigurationName(Self, Name);
  SetImageHandle(ImageHandle);
  SetCurrentDirectory(Directory);
  SetShellExecuteCallback(RunCommand);
  ResetIniSettings();
  InitialFunctionalSwitch(FALSE);

  Print(u"OEM ME QEMU RUN %s in %s\r\n", Name, Directory);
  BOOLEAN Loaded = LoadConfigurationFile(Name);
  BOOLEAN Result = Loaded && UpdateOEMME();
  Print(u"OEM ME QEMU RESULT: %a (%s)\r\n", Result ? "TRUE" : Loaded ? "FALSE" : "NO CONFIGURATION", Name);
  FreeResource();
  CloseLogFile();
  CloseVolumeRoot();
  return Result ? EFI_SUCCESS : EFI_ABORTED;
}
