/** @file
  Front-end application of the flash engine: loads wFlashSec.efi from its own
  folder, binds to it through the lookup protocol, hands over its image
  handle, working directory, command line and two services, runs one main
  flow and ends the engine's run.

  Usage: FLASH.EFI [-unattended] [ENGINE ARGUMENTS...]
  "-unattended" (first word only) runs UefdIrureMain instead of ShellFlashMain.
  Started by the boot manager without a command line, the application shuts
  the machine down at the end: nothing else would take control back.
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/FlashEngineLookup.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>
#include "ShellExecute.h"

STATIC EFI_GUID mLookupGuid = FLASH_ENGINE_LOOKUP_PROTOCOL_GUID;
STATIC CONST CHAR16 mEngineName[] = u"wFlashSec.efi";
STATIC CONST CHAR16 mUnattendedSwitch[] = u"-unattended";

#define FRONT_END_MAX_ARGUMENTS 64
#define FRONT_END_PATH_CHARS 260

STATIC EFI_HANDLE mDevice;
STATIC EFI_HANDLE mImageHandle;

/**
  Run-a-command service handed to the engine: through the shell that started
  this application, with this application as the parent.

  @param[in]  CommandLine  The command.

  @return What FrontEndShellExecute returned.
**/
STATIC EFI_STATUS EFIAPI RunCommand(IN CHAR16 *CommandLine) {
  return FrontEndShellExecute(mImageHandle, CommandLine);
}

/**
  Create-a-file service: a new, empty, writable file at FullPath on the
  front-end's volume (an existing file is replaced).

  @param[in]   FullPath  Path on the volume.
  @param[out]  File      The open file.

  @return The status of opening the volume or creating the file.
**/
STATIC EFI_STATUS EFIAPI CreateFile(IN CHAR16 *FullPath, OUT EFI_FILE_PROTOCOL **File) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem;
  EFI_FILE_PROTOCOL *Root;
  EFI_FILE_PROTOCOL *Old;
  EFI_STATUS Status;

  if (FullPath == NULL || File == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  Status = gBS->HandleProtocol(mDevice, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = FileSystem->OpenVolume(FileSystem, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!EFI_ERROR(Root->Open(Root, &Old, FullPath, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    Old->Delete(Old);
  }
  Status = Root->Open(Root, File, FullPath, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  Root->Close(Root);
  return Status;
}

/**
  The file name of a path without its folder and extension, as a pool string.

  @param[in]  Path  A file path such as \EFI\BOOT\BOOTX64.EFI.

  @return The base name (BOOTX64), or NULL when out of memory.
**/
STATIC CHAR16 *BaseNameOf(IN CONST CHAR16 *Path) {
  CONST CHAR16 *Start = Path;
  for (CONST CHAR16 *Cursor = Path; *Cursor != 0; Cursor++) {
    if (*Cursor == u'\\') {
      Start = Cursor + 1;
    }
  }
  UINTN Length = StrLen(Start);
  for (UINTN Index = Length; Index > 0; Index--) {
    if (Start[Index - 1] == u'.') {
      Length = Index - 1;
      break;
    }
  }
  CHAR16 *Name = (CHAR16 *)AllocateZeroPool((Length + 1) * sizeof(CHAR16));
  if (Name != NULL) {
    CopyMem(Name, Start, Length * sizeof(CHAR16));
  }
  return Name;
}

/**
  Split the command line into pool strings (the engine takes ownership of
  them); the array stays ours.

  @param[in]   Text   Command line, or NULL.
  @param[in]   Chars  Units in Text.
  @param[out]  Argv   Array of FRONT_END_MAX_ARGUMENTS slots.

  @return Number of arguments.
**/
STATIC UINTN SplitArguments(IN CONST CHAR16 *Text, IN UINTN Chars, OUT CHAR16 **Argv) {
  UINTN Count = 0;
  UINTN Index = 0;
  while (Text != NULL && Index < Chars && Text[Index] != 0 && Count < FRONT_END_MAX_ARGUMENTS) {
    while (Index < Chars && Text[Index] == u' ') {
      Index++;
    }
    UINTN Start = Index;
    while (Index < Chars && Text[Index] != 0 && Text[Index] != u' ') {
      Index++;
    }
    if (Index == Start) {
      break;
    }
    CHAR16 *Word = (CHAR16 *)AllocatePool((Index - Start + 1) * sizeof(CHAR16));
    if (Word == NULL) {
      break;
    }
    CopyMem(Word, &Text[Start], (Index - Start) * sizeof(CHAR16));
    Word[Index - Start] = 0;
    Argv[Count++] = Word;
  }
  return Count;
}

/**
  Folder of the front-end's own file, with its trailing backslash.

  @param[in]   Path    The file path node's text.
  @param[out]  Folder  FRONT_END_PATH_CHARS units.
**/
STATIC VOID FolderOf(IN CONST CHAR16 *Path, OUT CHAR16 *Folder) {
  UINTN Length;
  StrnCpyS(Folder, FRONT_END_PATH_CHARS, Path, FRONT_END_PATH_CHARS - 1);
  Length = StrLen(Folder);
  while (Length > 0 && Folder[Length - 1] != u'\\') {
    Length--;
  }
  Folder[Length] = 0;
}

/**
  Application entry.

  @param[in]  ImageHandle  This application.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  The main flow ran and reported success.
  @retval EFI_ABORTED  The main flow reported failure.
  @retval others       Loading or binding the engine failed.
**/
EFI_STATUS EFIAPI FlashFrontEndEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_LOADED_IMAGE_PROTOCOL *Self;
  FLASH_ENGINE_LOOKUP_PROTOCOL *Lookup;
  EFI_DEVICE_PATH_PROTOCOL *EnginePath;
  EFI_HANDLE Engine;
  EFI_STATUS Status;
  CHAR16 Folder[FRONT_END_PATH_CHARS];
  CHAR16 EngineFile[FRONT_END_PATH_CHARS];
  CHAR16 Directory[FLASH_ENGINE_DIRECTORY_BUFFER_CHARS];
  CHAR16 *Argv[FRONT_END_MAX_ARGUMENTS];
  UINTN Argc;
  BOOLEAN Unattended;
  BOOLEAN Result;
  BOOLEAN StartedBare;

  (VOID) SystemTable;
  mImageHandle = ImageHandle;
  Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  mDevice = Self->DeviceHandle;
  Folder[0] = 0;
  if (Self->FilePath != NULL && DevicePathType(Self->FilePath) == MEDIA_DEVICE_PATH &&
      DevicePathSubType(Self->FilePath) == MEDIA_FILEPATH_DP) {
    FolderOf(((FILEPATH_DEVICE_PATH *)Self->FilePath)->PathName, Folder);
  }
  UnicodeSPrint(EngineFile, sizeof(EngineFile), u"%s%s", Folder[0] != 0 ? Folder : u"\\", mEngineName);

  EnginePath = FileDevicePath(mDevice, EngineFile);
  Engine = NULL;
  Status = gBS->LoadImage(FALSE, ImageHandle, EnginePath, NULL, 0, &Engine);
  if (EnginePath != NULL) {
    FreePool(EnginePath);
  }
  if (EFI_ERROR(Status)) {
    Print(u"FlashFrontEnd: cannot load %s: %r\r\n", EngineFile, Status);
    return Status;
  }
  Status = gBS->StartImage(Engine, NULL, NULL);
  if (EFI_ERROR(Status)) {
    Print(u"FlashFrontEnd: %s did not start: %r\r\n", EngineFile, Status);
    return Status;
  }
  Status = gBS->LocateProtocol(&mLookupGuid, NULL, (VOID **)&Lookup);
  if (EFI_ERROR(Status)) {
    Print(u"FlashFrontEnd: the engine offers no lookup protocol: %r\r\n", Status);
    gBS->UnloadImage(Engine);
    return Status;
  }

  FLASH_ENGINE_SET_IMAGE_HANDLE SetImageHandle =
      (FLASH_ENGINE_SET_IMAGE_HANDLE)Lookup->LookupFunction(u"SetImageHandle");
  FLASH_ENGINE_SET_CURRENT_DIRECTORY SetCurrentDirectory =
      (FLASH_ENGINE_SET_CURRENT_DIRECTORY)Lookup->LookupFunction(u"SetCurrentDirectory");
  FLASH_ENGINE_SET_COMMAND_LINE_ARGUMENT SetCommandLineArgument =
      (FLASH_ENGINE_SET_COMMAND_LINE_ARGUMENT)Lookup->LookupFunction(u"SetCommandLineArgument");
  FLASH_ENGINE_SET_SHELL_EXECUTE_CALLBACK SetShellExecuteCallback =
      (FLASH_ENGINE_SET_SHELL_EXECUTE_CALLBACK)Lookup->LookupFunction(u"SetShellExecuteCallback");
  FLASH_ENGINE_SET_SHELL_OPEN_FILE_CALLBACK SetShellOpenFileCallback =
      (FLASH_ENGINE_SET_SHELL_OPEN_FILE_CALLBACK)Lookup->LookupFunction(u"SetShellOpenFileCallback");
  FLASH_ENGINE_END_PROGRAM EndProgram = (FLASH_ENGINE_END_PROGRAM)Lookup->LookupFunction(u"EndProgram");

  Argc = SplitArguments((CONST CHAR16 *)Self->LoadOptions, Self->LoadOptionsSize / sizeof(CHAR16), Argv);
  StartedBare = Argc == 0;
  if (StartedBare && Self->FilePath != NULL && DevicePathType(Self->FilePath) == MEDIA_DEVICE_PATH &&
      DevicePathSubType(Self->FilePath) == MEDIA_FILEPATH_DP) {
    // Booted by the firmware, not a shell: name ourselves as a shell would, by the file's base name.
    Argv[0] = BaseNameOf(((FILEPATH_DEVICE_PATH *)Self->FilePath)->PathName);
    Argc = Argv[0] != NULL ? 1 : 0;
  }
  Unattended = Argc > 1 && StrCmp(Argv[1], mUnattendedSwitch) == 0;
  if (Unattended) {
    // The switch is the front-end's own: the engine never sees it.
    FreePool(Argv[1]);
    for (UINTN Index = 1; Index + 1 < Argc; Index++) {
      Argv[Index] = Argv[Index + 1];
    }
    Argc--;
  }
  FLASH_ENGINE_MAIN Main = (FLASH_ENGINE_MAIN)Lookup->LookupFunction(Unattended ? u"UefdIrureMain" : u"ShellFlashMain");

  if (SetImageHandle == NULL || SetCurrentDirectory == NULL || SetCommandLineArgument == NULL ||
      SetShellExecuteCallback == NULL || SetShellOpenFileCallback == NULL || EndProgram == NULL || Main == NULL) {
    Print(u"FlashFrontEnd: the engine lacks an entry point\r\n");
    for (UINTN Index = 0; Index < Argc; Index++) {
      FreePool(Argv[Index]);
    }
    gBS->UnloadImage(Engine);
    return EFI_UNSUPPORTED;
  }

  SetImageHandle(ImageHandle);
  SetCurrentDirectory(Directory);
  SetCommandLineArgument(Argc, Argv);
  SetShellExecuteCallback(RunCommand);
  SetShellOpenFileCallback(CreateFile);
  Result = Main();
  EndProgram();
  gBS->UnloadImage(Engine);

  Print(u"FLASH FRONT-END RESULT: %a directory=%s\r\n", Result ? "TRUE" : "FALSE", Directory);
  if (StartedBare) {
    gRT->ResetSystem(EfiResetShutdown, EFI_SUCCESS, 0, NULL);
  }
  return Result ? EFI_SUCCESS : EFI_ABORTED;
}
