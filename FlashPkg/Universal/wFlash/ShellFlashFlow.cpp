/** @file
  The shell flash flow: reset the records, read the package and the
  configuration, parse and filter the command line, learn the platform from
  the firmware and dispatch to one command. Every exit releases the firmware
  call interface.
**/
#include "ShellFlashFlow.h"
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Qelsa.h>
#include "ArgFltrBrick/ArgFltrBrick.h"
#include "CommandLine.h"
#include "FlashVariables.h"
#include "IniSettings.h"
#include "MultiFdBrick/MultiFd.h"
#include "RomMap.h"
#include "SMIWrappers.h"
#include "NewRomCheck.h"
#include "QueryCommand.h"
#include "SglPackageBrick/SglPackage.h"
#include "ShellUpdate.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

CONST UINTN kFullPathChars = 512; ///< 1024 bytes
CONST UINTN kBannerColumns = 80;
CONST UINTN kBannerRows = 25;
CONST UINTN kFirstTextMode = 2;

/// Working buffers of one call.
struct FlowBuffers {
  CHAR16 Rejected[WFLASH_REJECTED_ARG_CHARS];
  CHAR16 Joined[WFLASH_JOINED_LINE_CHARS];
  CHAR16 ImageName[WFLASH_IMAGE_NAME_CHARS];
  CHAR16 FullPath[kFullPathChars];
};

FlowBuffers mBuffers;

/** Every exit: the password of -pass: is forgotten (the joined line holds the switch too). **/
BOOLEAN ExitFlow(BOOLEAN Result) {
  ZeroMem(gFlash.Options.Password, sizeof(gFlash.Options.Password));
  ZeroMem(mBuffers.Joined, sizeof(mBuffers.Joined));
  ZeroMem(mBuffers.Rejected, sizeof(mBuffers.Rejected));
  QelsaRelease();
  return Result;
}

VOID PauseOnError() {
  if (gFlash.Settings.PauseOnError) {
    Print(u"Error occurred, press any key to exit.\r\n");
    WaitForKey();
  }
}

/// The same pause with its text through ShowMessage: not shown when hosted.
VOID PauseOnErrorQuietly() {
  if (gFlash.Settings.PauseOnError) {
    ShowMessage(u"Error occurred, press any key to exit.\r\n");
    WaitForKey();
  }
}

} // namespace

/** Keep a mode with more rows than columns; else the first 80x25 mode from 2 on, else mode 0. **/
VOID EFIAPI ChooseTextMode(VOID) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = gST->ConOut;
  if (Out == NULL || Out->Mode == NULL) {
    return;
  }
  UINTN Columns = 0;
  UINTN Rows = 0;
  if (!EFI_ERROR(Out->QueryMode(Out, (UINTN)Out->Mode->Mode, &Columns, &Rows)) && Rows > Columns) {
    return;
  }
  for (UINTN Mode = kFirstTextMode; Mode < (UINTN)Out->Mode->MaxMode; Mode++) {
    if (!EFI_ERROR(Out->QueryMode(Out, Mode, &Columns, &Rows)) && Columns == kBannerColumns && Rows == kBannerRows) {
      Out->SetMode(Out, Mode);
      return;
    }
  }
  if (Out->Mode->MaxMode > 0) {
    Out->SetMode(Out, 0);
  }
}

namespace {

/** LoadOption rewrites its text: it works on a copy. **/
VOID LoadConfigurationCopy(CONST CHAR8 *Text, UINT32 Length) {
  CHAR8 *Copy = (CHAR8 *)AllocatePool(Length + 1);
  if (Copy == NULL) {
    return;
  }
  CopyMem(Copy, Text, Length);
  Copy[Length] = 0;
  LoadOption(Copy, &Length);
  FreePool(Copy);
}

} // namespace

BOOLEAN EFIAPI LoadConfigurationFile(IN CONST CHAR16 *Name) {
  CHAR16 Path[kFullPathChars];
  UINT8 *Buffer = NULL;
  UINTN Size = 0;
  UnicodeSPrint(Path, sizeof(Path), u"%s\\%s", gFlash.Binding.WorkingDirectory, Name);
  if (EFI_ERROR(LoadFileToBuffer(Path, FALSE, &Buffer, &Size)) || Size > MAX_UINT32) {
    if (Buffer != NULL) {
      FreePool(Buffer);
    }
    return FALSE;
  }
  LoadConfigurationCopy((CONST CHAR8 *)Buffer, (UINT32)Size);
  FreePool(Buffer);
  return TRUE;
}

namespace {

/** The model name the firmware reported, when known. **/
CONST CHAR16 *CurrentModel() {
  CONST Z4K_PLATFORM_INFO_RECORD *Record = SMI_GetCurrentPlatformRecord();
  return Record->ModelName[0] == 0 ? NULL : Record->ModelName;
}

BOOLEAN AdvancedFlashRefused() {
  BOOLEAN Permitted = gFlash.Settings.AlpPermitted || gFlash.Options.Alp2;
  return gFlash.Settings.Alp && !Permitted;
}

BOOLEAN AnyQuery() {
  CONST WFLASH_OPTIONS &Options = gFlash.Options;
  return Options.QueryProtectMap || Options.QueryPrivate || Options.QueryPlatformInfo || Options.QueryRegionMap ||
         Options.QueryRomMap;
}

EFI_STATUS Dispatch(BOOLEAN FromPackage, BOOLEAN *Handled) {
  *Handled = TRUE;
  BOOLEAN HaveImage = gFlash.Options.ImageFile != NULL && gFlash.Options.ImageFile[0] != 0;
  if (gFlash.Options.SaveCurrent) {
    if (!HaveImage) {
      Print(u"No image file name input\n");
      ShowUsageExample();
      PauseOnError();
      *Handled = FALSE;
      return EFI_INVALID_PARAMETER;
    }
    return SaveCurrentFirmware(mBuffers.FullPath);
  }
  if (!HaveImage || AnyQuery()) {
    return RunQueryCommand(mBuffers.FullPath);
  }
  return AppCmdWriteRomFromFile(mBuffers.FullPath, FromPackage);
}

} // namespace

EFI_STATUS EFIAPI SaveCurrentFirmware(IN CONST CHAR16 *Path) {
  return ReadCurrentRomToFile(Path);
}

EFI_STATUS EFIAPI RunQueryCommand(IN CONST CHAR16 *Path) {
  return AppCmdQuery(Path);
}

BOOLEAN EFIAPI RunShellFlash(VOID) {
  WFLASH_BINDING &Binding = gFlash.Binding;
  SMI_IDENTIFY_RECORD Identify;

  // 1. Records to their defaults, the settings only the first time; no write state left from an earlier run.
  ResetOptions(&gFlash.Options);
  ResetIniSettings();
  InitialFunctionalSwitch(FALSE);
  SMI_ResetState();
  RomRunReset();
  ResetImageKindState();
  FreePackage();

  // 2-4. The front-end's own file: a package or not; no configuration left over from an earlier run.
  SetApplication(Binding.Argc > 0 && Binding.Argv != NULL ? Binding.Argv[0] : NULL);
  ClearIniInVariable();
  SetPackageReadMode(TRUE);
  BOOLEAN Read = SetPackageStatus();
  SetPackageReadMode(FALSE);
  if (!Read) {
    return ExitFlow(FALSE);
  }
  BOOLEAN FromPackage = IsPackageMode();
  BOOLEAN Extract = FromPackage && DetectExtractCommand(Binding.Argc, Binding.Argv);

  // 5. The command line.
  ZeroMem(&mBuffers, sizeof(mBuffers));
  if (!ParseCommandLine(Binding.Argc, Binding.Argv, FromPackage, GetPackageOptions(), mBuffers.ImageName,
                        mBuffers.Joined, mBuffers.Rejected)) {
    Print(u"Error command: %s (Invalid command)\n", mBuffers.Rejected);
    return ExitFlow(FALSE);
  }
  // 6-7.
  ApplyOptionsToSettings(&gFlash.Settings, NULL, &gFlash.Options);
  if (!gFlash.Settings.Quiet) {
    ChooseTextMode();
  }
  // 8-9.
  if (QelsaInit() != 0) {
    return ExitFlow(FALSE);
  }
  SMI_ApHookPoint(1);
  // 10.
  if (FromPackage) {
    Print(u"\r\n Start Reading File");
    if (!SetPackageStatus()) {
      return ExitFlow(FALSE);
    }
  }
  // 11.
  SMI_OEMODMCustomization();
  // 12. Configuration.
  if (FromPackage) {
    UINT32 Length = 0;
    CHAR8 *Text = GetPackageIni(&Length);
    if (Text != NULL) {
      LoadConfigurationCopy(Text, Length);
    }
    if (Extract) {
      // The extraction is the whole job of this call.
      FuncCommand_extrfd(NULL);
      return ExitFlow(FALSE);
    }
  } else if (LoadConfigurationFile(SHELL_FLASH_INI_NAME)) {
    gFlash.IniLoaded = TRUE;
  }
  // 13.
  if (SMI_IsSupport(&Identify) != SMI_SUPPORTED) {
    ShowRefusal(u"Platform not support! %d, %d", Identify.Ch, Identify.Cl);
    return ExitFlow(FALSE);
  }
  // 18-19, ahead of their turn: the Multi-FD rules match on the model the firmware reports.
  gFlash.Settings.CustomerId = Identify.CustomerId;
  if (!InitGetPlatformInfo()) {
    ShowVersionBanner(TRUE);
    ShowRefusal(u"Get Platform Information Fail.\n");
    PauseOnErrorQuietly();
    return ExitFlow(FALSE);
  }
  // 14. Multi-FD: the selected configuration file overrides the first one.
  if (ProcessMultiFd(&gFlash.Settings, CurrentModel()) && gFlash.Settings.MultiFdIniFile[0] != 0) {
    LoadConfigurationFile(gFlash.Settings.MultiFdIniFile);
  }
  // 15. The filter's overrides reach the settings only through the recomputation.
  UINT32 FilterLength = 0;
  CONST UINT8 *Filter = SMI_GetCommandFilter(&FilterLength);
  ChkFilterTblIni(Filter, FilterLength, &gFlash.Settings, &gFlash.Config);
  ApplyIniWithPlatformInfo();
  // 16. Image name: the Multi-FD choice, replaced by a name on the command line.
  if (!FromPackage && gFlash.Config.MultiFdFlag) {
    if (gFlash.Settings.MultiFdFile[0] == 0) {
      ShowVersionBanner(TRUE);
      Print(u"No match file in Multi-FD.\n");
      return ExitFlow(FALSE);
    }
    if (mBuffers.ImageName[0] == 0) {
      StrCpyS(mBuffers.ImageName, WFLASH_IMAGE_NAME_CHARS, gFlash.Settings.MultiFdFile);
      gFlash.Options.ImageFile = mBuffers.ImageName;
    }
  }
  // 17.
  CHAR16 Refused[WFLASH_REJECTED_ARG_CHARS];
  ZeroMem(Refused, sizeof(Refused));
  if (!ChkFilterTblArgv(Filter, FilterLength, mBuffers.Joined, Refused)) {
    ShowVersionBanner(TRUE);
    Print(u"Error command: %s (Not supports on current platform)\n\n", Refused);
    PauseOnErrorQuietly();
    return ExitFlow(FALSE);
  }
  // 20.
  ApplyOptionsToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Options);
  // 21.
  if (AdvancedFlashRefused()) {
    WriteLog(WFLASH_LOG_ERROR, u"BIOS not allow ALP feature!\n");
    Print(u"Error command: %s (Invalid command)\n", u"-alp");
    Print(u"BIOS not allow ALP feature!\n");
    PauseOnError();
    return ExitFlow(FALSE);
  }
  // 22.
  if (gFlash.Options.Help) {
    ShowVersionBanner(FALSE);
    DisplayUsage(Filter, FilterLength);
    return ExitFlow(TRUE);
  }
  // 23-24.
  ShowPowerWarningBanner();
  if (gFlash.Options.ImageFile != NULL && gFlash.Options.ImageFile[0] != 0) {
    UnicodeSPrint(mBuffers.FullPath, sizeof(mBuffers.FullPath), u"%s%s", Binding.WorkingDirectory,
                  gFlash.Options.ImageFile);
  }
  // 25-26.
  BOOLEAN Handled = TRUE;
  EFI_STATUS Status = Dispatch(FromPackage, &Handled);
  if (!EFI_ERROR(Status)) {
    return ExitFlow(TRUE);
  }
  if (Handled) {
    PauseOnError();
  }
  return ExitFlow(FALSE);
}
