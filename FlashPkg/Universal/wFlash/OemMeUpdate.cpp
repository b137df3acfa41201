/** @file
  The OEM ME update: the vendor's local ME update utility runs through the
  shell on a one-line script; what it leaves in "error.log" is shown as a
  warning. No temporary file stays behind.
**/
#include "UefiFlashMain.h"

#include <Guid/FileInfo.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include "SglPackageBrick/SglPackage.h"
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

CONST UINTN kPathChars = 512;
CONST CHAR8 kUtilityName[] = "FwUpdLcl.efi";

/// Characters the shell gives a meaning of its own: a configured argument may not carry them.
BOOLEAN PlainText(CONST CHAR8 *Text, BOOLEAN SpaceAllowed) {
  // Walks to the terminator, so an empty string passes. Example: "-y -a" passes when SpaceAllowed
  // is TRUE and fails when it is FALSE.
  for (; *Text != 0; Text++) {
    CHAR8 C = *Text;
    // Refuses control characters and anything outside printable ASCII. It also refuses the pipe,
    // redirection, variable, escape, comment, separator and quote characters, so a configured
    // value cannot change what the one-line script does.
    if ((C == ' ' && !SpaceAllowed) || C < 0x20 || C > 0x7E || C == '|' || C == '>' || C == '<' || C == '%' ||
        C == '^' || C == '#' || C == ';' || C == '"') {
      return FALSE;
    }
  }
  return TRUE;
}

VOID WorkingPath(CONST CHAR16 *Name, CHAR16 *Path) {
  // UnicodeSPrint takes the size in bytes, so a directory and name longer than kPathChars
  // characters are cut at the buffer's end.
  UnicodeSPrint(Path, kPathChars * sizeof(CHAR16), u"%s\\%s", gFlash.Binding.WorkingDirectory, Name);
}

EFI_FILE_PROTOCOL *OpenInWorkingDirectory(CONST CHAR16 *Name, UINT64 Mode, UINT64 Attributes) {
  EFI_FILE_PROTOCOL *Root = NULL;
  EFI_FILE_PROTOCOL *File = NULL;
  CHAR16 Path[kPathChars];
  WorkingPath(Name, Path);
  // Root->Open runs only when GetVolumeRoot succeeded. Either failure gives NULL, which every
  // caller takes as "not there".
  if (EFI_ERROR(GetVolumeRoot(&Root)) || EFI_ERROR(Root->Open(Root, &File, Path, Mode, Attributes))) {
    return NULL;
  }
  return File;
}

VOID DeleteInWorkingDirectory(CONST CHAR16 *Name) {
  // Read-write is needed for Delete, which also closes the handle. A missing file gives NULL and
  // nothing happens, so callers delete without checking first.
  EFI_FILE_PROTOCOL *File = OpenInWorkingDirectory(Name, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
  if (File != NULL) {
    File->Delete(File);
  }
}

BOOLEAN ExistsInWorkingDirectory(CONST CHAR16 *Name) {
  EFI_FILE_PROTOCOL *File = OpenInWorkingDirectory(Name, EFI_FILE_MODE_READ, 0);
  if (File == NULL) {
    return FALSE;
  }
  File->Close(File);
  return TRUE;
}

/// "TempFile.nsh": the command line as 8-bit text.
BOOLEAN WriteScript(CONST CHAR16 *Command) {
  // The extra byte holds the terminator. BuildCommand already kept the command within
  // WFLASH_OEM_ME_SCRIPT_MAX characters, so the narrowing never cuts it.
  CHAR8 Line[WFLASH_OEM_ME_SCRIPT_MAX + 1];
  UnicodeStrToAsciiStrS(Command, Line, sizeof(Line));
  // Opening an existing file with create does not truncate it. Deleting first keeps a longer old
  // script from leaving its tail after the new line.
  DeleteInWorkingDirectory(WFLASH_OEM_ME_SCRIPT);
  EFI_FILE_PROTOCOL *File = OpenInWorkingDirectory(
      WFLASH_OEM_ME_SCRIPT, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_FILE_ARCHIVE);
  if (File == NULL) {
    return FALSE;
  }
  // Only the text is written, with no terminator and no newline.
  UINTN Length = AsciiStrLen(Line);
  EFI_STATUS Status = File->Write(File, &Length, Line);
  File->Close(File);
  // Only the write's status decides the result; Close is not checked.
  return !EFI_ERROR(Status);
}

/// The utility's complaint, if it left one: at most the first 512 bytes, its last byte taken as the terminator.
VOID ShowErrorLog() {
  CHAR16 Path[kPathChars];
  WorkingPath(WFLASH_OEM_ME_ERROR_LOG, Path);
  UINT8 *Buffer = NULL;
  UINTN Size = 0;
  // A missing log, or one that cannot be loaded, shows nothing.
  if (!ExistsInWorkingDirectory(WFLASH_OEM_ME_ERROR_LOG) || EFI_ERROR(LoadFileToBuffer(Path, FALSE, &Buffer, &Size))) {
    return;
  }
  CHAR8 Text[WFLASH_OEM_ME_ERROR_SHOWN + 1];
  // Zeroing keeps Text terminated whatever is copied, since at most WFLASH_OEM_ME_ERROR_SHOWN of
  // its bytes are filled.
  ZeroMem(Text, sizeof(Text));
  UINTN Shown = Size < WFLASH_OEM_ME_ERROR_SHOWN ? Size : WFLASH_OEM_ME_ERROR_SHOWN;
  if (Buffer != NULL) {
    CopyMem(Text, Buffer, Shown);
    FreePool(Buffer);
  }
  // Drops the last shown byte. Example: a 40-byte log copies 40 bytes and displays 39.
  if (Shown > 0) {
    Text[Shown - 1] = 0;
  }
  ShowMessage(u"\n ===== Warning (%s) ========\r\n  %a\n ===========================\r\n", WFLASH_OEM_ME_UTILITY, Text);
  // The total size is added only when the log was longer than what was shown.
  if (Size > WFLASH_OEM_ME_ERROR_SHOWN) {
    ShowMessage(u"  (%s holds %d bytes; the first %d are shown)\r\n", WFLASH_OEM_ME_ERROR_LOG, (UINT32)Size,
                WFLASH_OEM_ME_ERROR_SHOWN);
  }
}

BOOLEAN ExtractFromPackage(CONST CHAR8 *MeFile) {
  if (!GetResourceFile(kUtilityName)) {
    ShowMessage(u"Warning! - utility (%a) not found in current package.\r\n", kUtilityName);
    return FALSE;
  }
  // The utility is checked first, so a missing utility stops before the ME file is looked at.
  if (!GetResourceFile(MeFile)) {
    // The utility is already out of the package: it goes again with the refusal, as after a run.
    DeleteInWorkingDirectory(WFLASH_OEM_ME_UTILITY);
    ShowMessage(u"Warning! - ME File (%a) not found in current package.\r\n", MeFile);
    return FALSE;
  }
  return TRUE;
}

/// "%s -f %a %a " when it fits the script's line; FALSE (with the reason) otherwise.
BOOLEAN BuildCommand(CONST CHAR8 *MeFile, CONST CHAR8 *Arguments, CHAR16 *Command) {
  // The file name may hold no space, but the arguments may. A refusal comes before anything is
  // extracted or written.
  if (!SglIsPlainFileName(MeFile) || !PlainText(MeFile, FALSE) || !PlainText(Arguments, TRUE)) {
    ShowRefusal(u"Error: [UpdateOEMME] MEFileName must be a plain file name and Command plain arguments.\r\n");
    return FALSE;
  }
  // The 6 counts " -f " and the two trailing spaces of the format. Example: a 12-character utility
  // name, "me.bin" and "-y" need 12+6+2+6 = 26 characters.
  UINTN Needed = StrLen(WFLASH_OEM_ME_UTILITY) + AsciiStrLen(MeFile) + AsciiStrLen(Arguments) + 6;
  if (Needed > WFLASH_OEM_ME_SCRIPT_MAX) {
    ShowRefusal(u"Error: The OEM ME command line is too long (%d characters, at most %d).\r\n", (UINT32)Needed,
                WFLASH_OEM_ME_SCRIPT_MAX);
    return FALSE;
  }
  UnicodeSPrint(Command, WFLASH_OEM_ME_COMMAND_CHARS * sizeof(CHAR16), u"%s -f %a %a ", WFLASH_OEM_ME_UTILITY, MeFile,
                Arguments);
  return TRUE;
}

} // namespace

BOOLEAN EFIAPI UpdateOEMME(VOID) {
  CONST CHAR8 *MeFile = gFlash.Config.MeFileName;
  // An empty ME file name means the update is off, and that counts as success.
  if (MeFile[0] == 0) {
    WriteLog(WFLASH_LOG_DETAIL, u"[UpdateOEMME] disable\r\n");
    return TRUE;
  }
  WFLASH_TRACE_ENTER("ProcUpdOemME_extern");
  BOOLEAN FromPackage = IsPackageMode();
  CHAR16 Command[WFLASH_OEM_ME_COMMAND_CHARS];
  // The command is built and checked before anything leaves the package, so a refused
  // configuration leaves no files behind.
  if (!BuildCommand(MeFile, gFlash.Config.MeCommand, Command) || (FromPackage && !ExtractFromPackage(MeFile))) {
    WFLASH_TRACE_LEAVE("ProcUpdOemME_extern (fail)");
    return FALSE;
  }
  WriteLog(WFLASH_LOG_DETAIL, u"exec (%s)\r\n", Command);
  // In package mode this confirms the extraction; otherwise the utility must already be in the
  // working directory.
  if (!ExistsInWorkingDirectory(WFLASH_OEM_ME_UTILITY)) {
    WriteLog(WFLASH_LOG_DETAIL, u"utility %s (not found)\r\n", WFLASH_OEM_ME_UTILITY);
    ShowMessage(u"Warning! - utility %s not found.\r\n", WFLASH_OEM_ME_UTILITY);
    WFLASH_TRACE_LEAVE("ProcUpdOemME_extern (utility not found)");
    return FALSE;
  }
  // Removes an earlier run's log so that only this run's complaint is shown.
  DeleteInWorkingDirectory(WFLASH_OEM_ME_ERROR_LOG);
  if (WriteScript(Command)) {
    // The console attribute in effect before the script runs is put back afterwards, whatever the
    // script left behind.
    UINTN Attribute = gST->ConOut != NULL ? (UINTN)gST->ConOut->Mode->Attribute : 0;
    // With no Execute binding, the script is written and then deleted without running.
    if (gFlash.Binding.Execute != NULL) {
      gFlash.Binding.Execute((CHAR16 *)WFLASH_OEM_ME_SCRIPT);
    }
    if (gST->ConOut != NULL) {
      gST->ConOut->SetAttribute(gST->ConOut, Attribute);
    }
  } else {
    ShowMessage(u"Warning! - %s could not be written.\r\n", WFLASH_OEM_ME_SCRIPT);
  }
  // The script is removed whether it was written or not.
  DeleteInWorkingDirectory(WFLASH_OEM_ME_SCRIPT);
  // Only files taken from the package are removed; a utility that was already in the working
  // directory stays.
  if (FromPackage) {
    CHAR16 Name[WFLASH_OEM_ME_COMMAND_CHARS];
    DeleteInWorkingDirectory(WFLASH_OEM_ME_UTILITY);
    AsciiStrToUnicodeStrS(MeFile, Name, WFLASH_OEM_ME_COMMAND_CHARS);
    DeleteInWorkingDirectory(Name);
  }
  // The log is shown after cleanup. The step returns TRUE even when the script could not be
  // written or the utility complained; both come out only as warnings.
  ShowErrorLog();
  ShowMessage(u"\n\n");
  WFLASH_TRACE_LEAVE("ProcUpdOemME_extern");
  return TRUE;
}
