/** @file
  Package operations on the engine's volume: the application path, reading
  the package, resource files and the extraction command.
**/
#include "SglPackage.h"
#include <Guid/FileInfo.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiLib.h>
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

CONST UINTN kAppPathChars = 512;
// Head reads stop at 1 MiB unless the package states a larger size at offset 264.
CONST UINTN kHeadReadLimit = 0x100000;
// The first head read takes 4 KiB, enough to reach the size field at offset 264.
CONST UINTN kHeadProbeBytes = 0x1000;
CONST UINTN kPackageSizeOffset = 264;
CONST UINTN kReadChunk = 0x40000; ///< one step of the reading trail
// Room for EFI_FILE_INFO plus a file name of up to 256 CHAR16.
CONST UINTN kFileInfoBytes = SIZE_OF_EFI_FILE_INFO + 512;

/// The package state of the run.
struct PackageState {
  CHAR16 AppPath[kAppPathChars];
  // Pool buffer holding the package, or only its head; FreePackage releases it.
  UINT8 *Buffer;
  UINTN Size;
  BOOLEAN PackageMode;
  BOOLEAN IniFromPackage;
  // Set by SetPackageReadMode before SetPackageStatus; FreePackage does not reset it.
  BOOLEAN HeadOnly;
  UINTN RomOffset;
  // One byte more than the header's 16-byte Options field, for a terminator the header need not
  // carry.
  CHAR8 Options[sizeof(((SGL_ROM_PACK_HEADER *)0)->Options) + 1];
  // Restored, terminated configuration text; handed out only while IniFromPackage is TRUE.
  CHAR8 *Ini;
  UINT32 IniLength;
  // Set by DetectExtractCommand; JoinOutputPath joins each image name to it.
  CHAR16 OutputFolder[kAppPathChars];
  BOOLEAN OutputFolderTooLong; ///< the folder given did not fit: nothing is written
};

// Static storage, so every field starts zeroed: empty paths, NULL buffers, no package mode.
PackageState mPackage;

/** Engine files are joined to the working directory as "%s\\%s". **/
VOID JoinWorkingPath(CONST CHAR16 *Name, CHAR16 *Path, UINTN PathChars) {
  // The result is cut to PathChars characters when longer.
  UnicodeSPrint(Path, PathChars * sizeof(CHAR16), u"%s\\%s", gFlash.Binding.WorkingDirectory, Name);
}

/** Read into Buffer until Wanted bytes or the end of the file; the trail advances per 256 KiB when asked. **/
EFI_STATUS ReadAll(EFI_FILE_PROTOCOL *File, UINT8 *Buffer, UINTN Wanted, BOOLEAN Trail, UINTN *Done) {
  *Done = 0;
  // A read returning no bytes marks the end of the file, so Done can stop below Wanted with
  // success.
  while (*Done < Wanted) {
    // Each step is at most 256 KiB, so the progress trail advances once per step.
    UINTN Chunk = MIN(kReadChunk, Wanted - *Done);
    EFI_STATUS Status = File->Read(File, &Chunk, Buffer + *Done);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (Chunk == 0) {
      break;
    }
    *Done += Chunk;
    if (Trail) {
      ShowReadProgress();
    }
  }
  return EFI_SUCCESS;
}

BOOLEAN WriteWholeFile(CONST CHAR16 *Path, CONST UINT8 *Data, UINT32 Size, BOOLEAN *Created) {
  EFI_FILE_PROTOCOL *File = NULL;
  *Created = FALSE;
  if (gFlash.Binding.OpenFile == NULL || EFI_ERROR(gFlash.Binding.OpenFile((CHAR16 *)Path, &File)) || File == NULL) {
    return FALSE;
  }
  *Created = TRUE;
  UINTN Length = Size;
  EFI_STATUS Status = File->Write(File, &Length, (VOID *)Data);
  File->Close(File);
  // A short write counts as failure.
  return !EFI_ERROR(Status) && Length == Size;
}

/** FAT names ignore case: "FLASH.EFI" already names the file. **/
BOOLEAN HoldsEfiExtension(CONST CHAR16 *Path) {
  CONST CHAR16 kExtension[] = u".EFI";
  // ".EFI" is looked for at every position, not only at the end, and each path character is
  // upper-cased first, so "app.efi" counts.
  for (CONST CHAR16 *At = Path; *At != 0; At++) {
    UINTN Matched = 0;
    while (kExtension[Matched] != 0 && CharToUpper(At[Matched]) == kExtension[Matched]) {
      Matched++;
    }
    if (kExtension[Matched] == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

/**
  Folder "\\" name, when the whole path fits: a path cut short would name the
  folder itself, which the create-a-file service then replaces by a file.
**/
BOOLEAN JoinOutputPath(CONST CHAR8 *Name, CHAR16 *Path) {
  // A 500-character folder, the separator and a 12-character name make 513, which reaches the 512
  // limit and is refused.
  if (mPackage.OutputFolderTooLong || StrLen(mPackage.OutputFolder) + 1 + AsciiStrLen(Name) >= kAppPathChars) {
    return FALSE;
  }
  UnicodeSPrint(Path, kAppPathChars * sizeof(CHAR16), u"%s\\%a", mPackage.OutputFolder, Name);
  return TRUE;
}

VOID ExtractFailed(CONST CHAR16 *Reason) {
  CHAR8 Trace[96];
  Print(u"-extrfd failed(%s)\n", Reason);
  WriteLog(WFLASH_LOG_ERROR, u"-extrfd failed(%s)\n", Reason);
  AsciiSPrint(Trace, sizeof(Trace), "FuncCommand_extrfd (%s)", Reason);
  WFLASH_TRACE_LEAVE(Trace);
}

} // namespace

EFI_STATUS EFIAPI LoadFileToBuffer(IN CONST CHAR16 *Path, IN BOOLEAN HeadOnly, OUT UINT8 **Buffer, OUT UINTN *Size) {
  EFI_FILE_PROTOCOL *Root = NULL;
  EFI_FILE_PROTOCOL *File = NULL;
  // UINT64 elements keep the buffer 8-byte aligned for the EFI_FILE_INFO cast.
  UINT64 InfoBuffer[kFileInfoBytes / sizeof(UINT64)];
  UINTN InfoSize = sizeof(InfoBuffer);

  *Buffer = NULL;
  *Size = 0;
  EFI_STATUS Status = GetVolumeRoot(&Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = Root->Open(Root, &File, (CHAR16 *)Path, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, InfoBuffer);
  if (EFI_ERROR(Status)) {
    File->Close(File);
    Print(u"Error: GetInfo FileInfo - %r\r\n", Status);
    return Status;
  }
  UINT64 FileSize = ((EFI_FILE_INFO *)InfoBuffer)->FileSize;
  UINTN Wanted = (UINTN)FileSize;
  if (HeadOnly && Wanted > kHeadReadLimit) {
    Wanted = kHeadReadLimit;
  }
  // At least one byte is allocated, so an empty file still yields a buffer the caller can free.
  UINT8 *Data = (UINT8 *)AllocatePool(Wanted == 0 ? 1 : Wanted);
  if (Data == NULL) {
    File->Close(File);
    Print(u"Error: Allocate memory failed - %r\r\n", EFI_OUT_OF_RESOURCES);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Done = 0;
  if (HeadOnly) {
    // The package states its own length at offset 264 when it is larger than the first read.
    Status = ReadAll(File, Data, MIN(kHeadProbeBytes, Wanted), FALSE, &Done);
    // The size field is read only when the probe reached past offset 267.
    if (!EFI_ERROR(Status) && Done >= kPackageSizeOffset + sizeof(UINT32)) {
      UINT32 Stated = ReadUnaligned32((CONST UINT32 *)(Data + kPackageSizeOffset));
      // A stated size of 1 MiB or less leaves Wanted as the file size capped at 1 MiB.
      if (Stated > kHeadReadLimit) {
        // A stated 0x180000 grows the buffer to 0x180400 bytes, or to the file size when that is
        // smaller.
        UINTN Grown = MIN((UINTN)Stated + 1024, (UINTN)FileSize);
        // ReallocatePool keeps the probed bytes, so the next read continues at Done.
        UINT8 *Larger = (UINT8 *)ReallocatePool(Wanted, Grown, Data);
        if (Larger == NULL) {
          FreePool(Data);
          File->Close(File);
          Print(u"Error: Allocate memory failed - %r\r\n", EFI_OUT_OF_RESOURCES);
          return EFI_OUT_OF_RESOURCES;
        }
        Data = Larger;
        Wanted = Grown;
      }
    }
    UINTN More = 0;
    if (!EFI_ERROR(Status)) {
      Status = ReadAll(File, Data + Done, Wanted - Done, FALSE, &More);
    }
    Done += More;
  } else {
    // Full reads show the progress trail and close it after.
    Status = ReadAll(File, Data, Wanted, TRUE, &Done);
    EndReadProgress();
  }
  File->Close(File);
  if (EFI_ERROR(Status)) {
    FreePool(Data);
    return Status;
  }
  *Buffer = Data;
  *Size = Done;
  return EFI_SUCCESS;
}

VOID EFIAPI SetApplication(IN CONST CHAR16 *Name) {
  if (Name == NULL || Name[0] == 0) {
    return;
  }
  // A path with a drive, such as "fs0:\tools\app", becomes ".\tools\app".
  CONST CHAR16 *Colon = StrStr(Name, u":");
  if (Colon == NULL) {
    // Without a colon the name is kept as given, cut to 511 characters.
    StrnCpyS(mPackage.AppPath, kAppPathChars, Name, kAppPathChars - 1);
  } else {
    CONST CHAR16 *Slash = StrStr(Colon, u"\\");
    CONST CHAR16 *From = Slash != NULL ? Slash : Colon;
    UnicodeSPrint(mPackage.AppPath, sizeof(mPackage.AppPath), u".%s", From);
  }
  // ".efi" is added only when no ".EFI" appears anywhere and four more characters fit.
  if (!HoldsEfiExtension(mPackage.AppPath) && StrLen(mPackage.AppPath) + 4 < kAppPathChars) {
    StrCatS(mPackage.AppPath, kAppPathChars, u".efi");
  }
  WriteLog(WFLASH_LOG_ERROR, u" SetApplication (%s)\r\n", mPackage.AppPath);
}

CONST CHAR16 *EFIAPI GetApplicationPath(VOID) {
  return mPackage.AppPath;
}

VOID EFIAPI SetPackageReadMode(IN BOOLEAN HeadOnly) {
  mPackage.HeadOnly = HeadOnly;
}

BOOLEAN EFIAPI IsPackageMode(VOID) {
  return mPackage.PackageMode;
}

CONST CHAR8 *EFIAPI GetPackageOptions(VOID) {
  return mPackage.PackageMode ? mPackage.Options : NULL;
}

CHAR8 *EFIAPI GetPackageIni(OUT UINT32 *Length) {
  *Length = mPackage.IniLength;
  return mPackage.IniFromPackage ? mPackage.Ini : NULL;
}

BOOLEAN EFIAPI GetPackageRom(OUT CONST UINT8 **Data, OUT UINT32 *DataSize) {
  return mPackage.PackageMode && SglGetRomData(mPackage.Buffer, mPackage.Size, Data, DataSize);
}

VOID EFIAPI FreePackage(VOID) {
  // Only the buffers and the two mode flags are reset; AppPath, Options, RomOffset, HeadOnly and
  // the output folder keep their values.
  if (mPackage.Buffer != NULL) {
    FreePool(mPackage.Buffer);
  }
  if (mPackage.Ini != NULL) {
    FreePool(mPackage.Ini);
  }
  mPackage.Buffer = NULL;
  mPackage.Size = 0;
  mPackage.Ini = NULL;
  mPackage.IniLength = 0;
  mPackage.PackageMode = FALSE;
  mPackage.IniFromPackage = FALSE;
}

BOOLEAN EFIAPI SetPackageStatus(VOID) {
  CHAR16 Path[kAppPathChars];
  UINT8 *Buffer = NULL;
  UINTN Size = 0;

  WFLASH_TRACE_ENTER("SetPackageStatus");
  JoinWorkingPath(mPackage.AppPath, Path, kAppPathChars);
  EFI_STATUS Status = LoadFileToBuffer(Path, mPackage.HeadOnly, &Buffer, &Size);
  // On failure the previously held package stays in place.
  if (EFI_ERROR(Status)) {
    // Without its own file the run cannot tell whether it is a package: say so, not only in the trace.
    ShowRefusal(u"Error: Cannot read the tool's own file %s - %r\n", Path, Status);
    WFLASH_TRACE_LEAVE("SetPackageStatus (LoadFileToBuffer Fail)");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"Load File %s success\r\n", Path);
  BOOLEAN HeadOnly = mPackage.HeadOnly;
  // The old package is released only once the new file has loaded.
  FreePackage();
  mPackage.HeadOnly = HeadOnly;
  mPackage.Buffer = Buffer;
  mPackage.Size = Size;

  CONST SGL_ROM_PACK_HEADER *Rom = SglFindRomPack(Buffer, Size, &mPackage.RomOffset);
  if (Rom != NULL) {
    WriteLog(WFLASH_LOG_DETAIL, u"signature #ROM_PACK found. (0x%x)\r\n", mPackage.RomOffset);
    mPackage.PackageMode = TRUE;
    CopyMem(mPackage.Options, Rom->Options, sizeof(Rom->Options));
    mPackage.Options[sizeof(Rom->Options)] = 0;
    // Arguments from index 1 on are checked, and empty ones, such as those DetectExtractCommand
    // blanks, are skipped. The first refused argument returns FALSE with the package still loaded
    // and PackageMode TRUE.
    if (Rom->Restrict != 0) {
      for (UINT32 Index = 1; Index < gFlash.Binding.Argc; Index++) {
        CONST CHAR16 *Argument = gFlash.Binding.Argv[Index];
        if (Argument != NULL && Argument[0] != 0 && !SglIsArgumentPermitted(Rom, Argument)) {
          Print(u"Error command: %s (Not supports on current package)\n", Argument);
          WFLASH_TRACE_LEAVE("SetPackageStatus (Not supports on current package)");
          return FALSE;
        }
      }
    }
  }

  UINTN IniOffset = 0;
  CONST UINT8 *IniData = NULL;
  UINT32 IniLength = 0;
  // The configuration pack is looked for whether or not a ROM pack was found.
  if (SglFindIniPack(Buffer, Size, &IniOffset, &IniData, &IniLength)) {
    WriteLog(WFLASH_LOG_DETAIL, u"signature #INI_PACK found. (0x%x)\r\n", IniOffset);
    // One extra byte holds the terminator; if allocation fails the run simply has no configuration
    // text from the package.
    mPackage.Ini = (CHAR8 *)AllocatePool(IniLength + 1);
    if (mPackage.Ini != NULL) {
      CopyMem(mPackage.Ini, IniData, IniLength);
      SglUnscrambleIni((UINT8 *)mPackage.Ini, IniLength);
      mPackage.Ini[IniLength] = 0;
      mPackage.IniLength = IniLength;
      mPackage.IniFromPackage = TRUE;
    }
  }
  WFLASH_TRACE_LEAVE("SetPackageStatus");
  return TRUE;
}

BOOLEAN EFIAPI GetResourceFile(IN CONST CHAR8 *Name) {
  CHAR16 Path[kAppPathChars];
  UINT8 *Buffer = NULL;
  UINTN Size = 0;

  WFLASH_TRACE_ENTER("GetResourceFile");
  JoinWorkingPath(mPackage.AppPath, Path, kAppPathChars);
  // The whole file is read, not only its head, since resources can lie anywhere in it.
  if (EFI_ERROR(LoadFileToBuffer(Path, FALSE, &Buffer, &Size))) {
    WFLASH_TRACE_LEAVE("GetResourceFile (LoadFileToBuffer Fail)");
    return FALSE;
  }
  CONST UINT8 *Data = NULL;
  UINT32 DataSize = 0;
  CONST CHAR8 *Stored = NULL;
  if (!SglFindResource(Buffer, Size, Name, &Data, &DataSize, &Stored)) {
    WriteLog(WFLASH_LOG_ERROR, u"resource not found. (%a)\r\n", Name);
    FreePool(Buffer);
    WFLASH_TRACE_LEAVE("GetResourceFile (resource not found)");
    return FALSE;
  }
  // The file lands in the working directory: a name that leaves it is refused.
  CHAR16 FileName[SGL_FILE_NAME_CHARS];
  // The wanted name, not the stored one, names the file; it is cut to 47 characters.
  UnicodeSPrint(FileName, sizeof(FileName), u"%a", Name);
  BOOLEAN Created = FALSE;
  JoinWorkingPath(FileName, Path, kAppPathChars);
  // The name is checked before writing, so names such as "..\x" or "C:x" never reach the file
  // service.
  if (!SglIsPlainFileName(Name) || !WriteWholeFile(Path, Data, DataSize, &Created)) {
    WriteLog(WFLASH_LOG_ERROR, u"save resource to file fail. (%s)\r\n", FileName);
    FreePool(Buffer);
    WFLASH_TRACE_LEAVE("GetResourceFile (save resource to file fail)");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"resource file saved. (%s)\r\n", FileName);
  FreePool(Buffer);
  WFLASH_TRACE_LEAVE("GetResourceFile");
  return TRUE;
}

BOOLEAN EFIAPI DetectExtractCommand(IN UINT32 Argc, IN OUT CHAR16 **Argv) {
  for (UINT32 Index = 1; Index < Argc; Index++) {
    // Only the first exact, case-sensitive "-extrfd" is handled.
    if (Argv[Index] == NULL || StrCmp(Argv[Index], u"-extrfd") != 0) {
      continue;
    }
    // Blanking in place hides the command from later argument handling.
    Argv[Index][0] = 0;
    StrCpyS(mPackage.OutputFolder, kAppPathChars, u".\\");
    mPackage.OutputFolderTooLong = FALSE;
    // The next argument is the folder only if present, not empty and not starting with '-';
    // otherwise output goes to the default.
    if (Index + 1 < Argc && Argv[Index + 1] != NULL && Argv[Index + 1][0] != 0 && Argv[Index + 1][0] != u'-') {
      CHAR16 *Folder = Argv[Index + 1];
      // A folder containing a colon replaces the default; any other is appended, so "out" gives
      // ".\out".
      BOOLEAN Absolute = StrStr(Folder, u":") != NULL;
      UINTN Room = kAppPathChars - 1 - (Absolute ? 0 : StrLen(mPackage.OutputFolder));
      // A folder that is too long is still consumed, and the flag makes every later output path
      // fail.
      if (StrLen(Folder) > Room) {
        mPackage.OutputFolderTooLong = TRUE;
      } else if (Absolute) {
        StrCpyS(mPackage.OutputFolder, kAppPathChars, Folder);
      } else {
        StrCatS(mPackage.OutputFolder, kAppPathChars, Folder);
      }
      Folder[0] = 0;
    }
    UINTN Length = StrLen(mPackage.OutputFolder);
    // One trailing backslash is dropped, so the default ".\" becomes "." and JoinOutputPath adds a
    // single separator.
    if (Length > 0 && mPackage.OutputFolder[Length - 1] == u'\\') {
      mPackage.OutputFolder[Length - 1] = 0;
    }
    return TRUE;
  }
  return FALSE;
}

VOID EFIAPI FuncCommand_extrfd(IN CONST CHAR16 *PackageName) {
  UINT8 *Buffer = NULL;
  UINTN Size = 0;
  CHAR16 Path[kAppPathChars];

  WFLASH_TRACE_ENTER("FuncCommand_extrfd");
  // A NULL PackageName extracts from the tool's own file.
  JoinWorkingPath(PackageName == NULL ? mPackage.AppPath : PackageName, Path, kAppPathChars);
  if (EFI_ERROR(LoadFileToBuffer(Path, FALSE, &Buffer, &Size))) {
    ExtractFailed(u"load package into buffer failed");
    return;
  }
  UINT8 Count = 0;
  SGL_EXTRACT_RESULT Result = SglGetExtractCount(Buffer, Size, &Count);
  if (Result == SglExtractNoPack) {
    ExtractFailed(u"ext_package signature not found");
  } else if (Result == SglExtractNoRomPack) {
    ExtractFailed(u"rom signature not found");
  } else if (Result == SglExtractBadCount) {
    ExtractFailed(u"invalid image count");
  }
  // The loop runs only when the count was read; image 0 comes from the ROM pack, the others from
  // their numbered tags.
  for (UINT8 Index = 0; Result == SglExtractOk && Index < Count; Index++) {
    CHAR8 Name[SGL_FILE_NAME_CHARS];
    CONST UINT8 *Data = NULL;
    UINT32 DataSize = 0;
    Result = SglGetExtractImage(Buffer, Size, Index, Name, &Data, &DataSize);
    CHAR16 Reason[64];
    if (Result == SglExtractNoImage) {
      UnicodeSPrint(Reason, sizeof(Reason), u"ext_rom#%02d signature not found", Index);
      ExtractFailed(Reason);
      break;
    }
    if (Result != SglExtractOk) {
      UnicodeSPrint(Reason, sizeof(Reason), u"ext_rom#%02d invalid", Index);
      ExtractFailed(Reason);
      break;
    }
    // Path is reused for each output file.
    if (!JoinOutputPath(Name, Path)) {
      ExtractFailed(u"output path too long");
      Result = SglExtractBadImage;
      break;
    }
    BOOLEAN Created = FALSE;
    if (!WriteWholeFile(Path, Data, DataSize, &Created)) {
      ExtractFailed(Created ? u"write rom file failed" : u"create rom file failed");
      Result = SglExtractBadImage;
      // The first failure stops the loop; images already written stay on the volume.
      break;
    }
  }
  FreePool(Buffer);
  // Failures already left the trace through ExtractFailed, so only success leaves it here.
  if (Result == SglExtractOk) {
    WFLASH_TRACE_LEAVE("FuncCommand_extrfd");
  }
}
