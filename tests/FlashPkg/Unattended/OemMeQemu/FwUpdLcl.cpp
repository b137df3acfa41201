/** @file
  Test-only stand-in for the OEM's local ME update utility, run by the
  engine's OEM ME update through the shell on real firmware. It takes the
  ME file named after "-f" from its own folder: when that file cannot be
  read or is empty it writes "error.log" beside itself, as the utility does
  on failure; otherwise it reports the file taken and writes nothing.

  Usage: FwUpdLcl.efi -f ME_FILE [OPTIONS...]
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>
#include "CommandWords.h"

namespace {

CONST UINTN kPathChars = 260;
CONST UINTN kChunk = 4096;

UINT8 mChunk[kChunk];

/// The word after "-f" in the command line, or an empty name.
VOID MeFileName(CONST EFI_LOADED_IMAGE_PROTOCOL *Self, CHAR16 *Name, UINTN NameChars) {
  Name[0] = 0;
  COMMAND_WORDS Words = {(CONST CHAR16 *)Self->LoadOptions, Self->LoadOptionsSize / sizeof(CHAR16), 0};
  CONST CHAR16 *Word = NULL;
  BOOLEAN AfterSwitch = FALSE;
  for (UINTN Length = NextCommandWord(&Words, &Word); Length > 0; Length = NextCommandWord(&Words, &Word)) {
    if (AfterSwitch) {
      if (Length < NameChars) {
        StrnCpyS(Name, NameChars, Word, Length);
      }
      return;
    }
    AfterSwitch = Length == 2 && Word[0] == u'-' && Word[1] == u'f';
  }
}

/// Folder of this file (with its trailing backslash) followed by Name.
VOID BesideMe(CONST EFI_LOADED_IMAGE_PROTOCOL *Self, CONST CHAR16 *Name, CHAR16 *Path) {
  Path[0] = 0;
  CONST EFI_DEVICE_PATH_PROTOCOL *Node = Self->FilePath;
  if (Node != NULL && Node->Type == MEDIA_DEVICE_PATH && Node->SubType == MEDIA_FILEPATH_DP) {
    StrnCpyS(Path, kPathChars, ((CONST FILEPATH_DEVICE_PATH *)Node)->PathName, kPathChars - 1);
  }
  UINTN Length = StrLen(Path);
  while (Length > 0 && Path[Length - 1] != u'\\') {
    Length--;
  }
  Path[Length] = 0;
  StrCatS(Path, kPathChars, Name);
}

/// Bytes in the file, 0 when it cannot be opened.
UINT64 FileSize(EFI_FILE_PROTOCOL *Root, CHAR16 *Path) {
  EFI_FILE_PROTOCOL *File = NULL;
  if (EFI_ERROR(Root->Open(Root, &File, Path, EFI_FILE_MODE_READ, 0))) {
    return 0;
  }
  UINT64 Total = 0;
  for (;;) {
    UINTN Size = kChunk;
    if (EFI_ERROR(File->Read(File, &Size, mChunk)) || Size == 0) {
      break;
    }
    Total += Size;
  }
  File->Close(File);
  return Total;
}

EFI_STATUS WriteErrorLog(EFI_FILE_PROTOCOL *Root, CHAR16 *Path, CONST CHAR8 *Text) {
  EFI_FILE_PROTOCOL *File = NULL;
  EFI_STATUS Status =
      Root->Open(Root, &File, Path, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_FILE_ARCHIVE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Length = AsciiStrLen(Text);
  Status = File->Write(File, &Length, (VOID *)Text);
  File->Close(File);
  return Status;
}

} // namespace

/**
  Take the ME file or leave error.log.

  @param[in]  ImageHandle  This application.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  The ME file was taken.
  @retval EFI_ABORTED  error.log was written.
  @return              The volume could not be opened.
**/
EFI_STATUS EFIAPI FwUpdLclEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) SystemTable;
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = NULL;
  EFI_FILE_PROTOCOL *Root = NULL;
  CHAR16 Name[kPathChars];
  CHAR16 Path[kPathChars];

  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&Self);
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(Self->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  }
  if (!EFI_ERROR(Status)) {
    Status = FileSystem->OpenVolume(FileSystem, &Root);
  }
  if (EFI_ERROR(Status)) {
    Print(u"FwUpdLcl stand-in: no volume: %r\r\n", Status);
    return Status;
  }
  MeFileName(Self, Name, kPathChars);
  Print(u"FwUpdLcl stand-in: ME file \"%s\"\r\n", Name);

  UINT64 Size = 0;
  if (Name[0] != 0) {
    BesideMe(Self, Name, Path);
    Size = FileSize(Root, Path);
  }
  if (Size != 0) {
    Print(u"FwUpdLcl stand-in: %s taken (%ld bytes)\r\n", Name, Size);
    Root->Close(Root);
    return EFI_SUCCESS;
  }
  CHAR8 Text[kPathChars + 64];
  AsciiSPrint(Text, sizeof(Text), "Error 8710: cannot read the ME file %S\r\n", Name);
  BesideMe(Self, u"error.log", Path);
  Status = WriteErrorLog(Root, Path, Text);
  Print(u"FwUpdLcl stand-in: error.log written: %r\r\n", Status);
  Root->Close(Root);
  return EFI_ABORTED;
}
