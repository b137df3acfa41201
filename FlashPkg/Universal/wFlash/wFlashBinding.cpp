/** @file
  Binding of the flash engine to its front-end: driver entry, the lookup
  protocol and its function table, the setters, EndProgram, the unload path
  and the component name.
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/ComponentName.h>
#include <Protocol/DevicePath.h>
#include <Protocol/LoadedImage.h>
#include "wFlash.h"
#include "wFlashConsole.h"

namespace {

EFI_GUID mLookupProtocolGuid = FLASH_ENGINE_LOOKUP_PROTOCOL_GUID;

//
// Image markers: the driver tag, the secure-image marker ('$' stored at entry
// so that the complete marker never sits in the file) and the empty block.
//
__attribute__((used))
CONST CHAR8 mDriverTag[14] = {'I', '#', 'E', 'F', 'I', '#', 'D', 'R', 'V', '_', '1', '.', '2', 'd'};
__attribute__((used)) volatile UINT8 mSecureImageMarker[20] = {
    '#', 'I', 'S', 'B', 0x33, 0x38, 0xA1, 0xDD, 0x42, 0xC3, 0xAE, 0x4E, 0xB5, 0xC9, 0xC2, 0xD7, 0xD6, 0x13, 0xDB, 0xB8};
WFLASH_EMBEDDED_BLOCK mEmptyBlock = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 0, 0};

#define FUNCTION_ROW(Name)                                                                                             \
  { u## #Name, reinterpret_cast<VOID *>(&Name) }

FLASH_ENGINE_FUNCTION_ENTRY mFunctionTable[] = {
    FUNCTION_ROW(SetCurrentDirectory),
    FUNCTION_ROW(SetCommandLineArgument),
    FUNCTION_ROW(SetImageHandle),
    FUNCTION_ROW(SetShellExecuteCallback),
    FUNCTION_ROW(SetShellOpenFileCallback),
    FUNCTION_ROW(EndProgram),
    FUNCTION_ROW(ShellFlashMain),
    FUNCTION_ROW(UefdIrureMain),
    {u"", NULL},
};

FLASH_ENGINE_LOOKUP_PROTOCOL mLookupProtocol = {LookupFunction};

//
// Component name: the driver's name is its version.
//
CHAR8 mSupportedLanguages[] = "eng";
struct NAME_ROW {
  CONST CHAR8 *Language;
  CONST CHAR16 *Name;
};
CONST NAME_ROW mDriverNames[] = {{"eng", WFLASH_VERSION_STRING}, {NULL, NULL}};

EFI_STATUS EFIAPI GetDriverName(IN EFI_COMPONENT_NAME_PROTOCOL *This, IN CHAR8 *Language, OUT CHAR16 **DriverName) {
  (VOID) This;
  if (Language == NULL || DriverName == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Row = 0; mDriverNames[Row].Language != NULL; Row++) {
    // Three-letter language codes: the first three characters decide.
    if (AsciiStrnCmp(Language, mDriverNames[Row].Language, 3) == 0 && AsciiStrLen(Language) == 3) {
      *DriverName = (CHAR16 *)mDriverNames[Row].Name;
      return EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GetControllerName(IN EFI_COMPONENT_NAME_PROTOCOL *This, IN EFI_HANDLE ControllerHandle,
                                    IN EFI_HANDLE ChildHandle OPTIONAL, IN CHAR8 *Language,
                                    OUT CHAR16 **ControllerName) {
  (VOID) This;
  (VOID) ControllerHandle;
  (VOID) ChildHandle;
  (VOID) Language;
  (VOID) ControllerName;
  return EFI_UNSUPPORTED;
}

EFI_COMPONENT_NAME_PROTOCOL mComponentName = {GetDriverName, GetControllerName, mSupportedLanguages};

/// Set when this instance installed the lookup protocol (a second instance does not).
BOOLEAN mLookupInstalled = FALSE;

CHAR16 FoldCase(CHAR16 Char) {
  return (Char >= u'A' && Char <= u'Z') ? (CHAR16)(Char - u'A' + u'a') : Char;
}

/// Undo what the driver entry published, ignoring the results.
VOID UninstallProtocols(EFI_HANDLE ImageHandle) {
  gBS->UninstallProtocolInterface(ImageHandle, &gEfiComponentNameProtocolGuid, &mComponentName);
  if (mLookupInstalled) {
    gBS->UninstallProtocolInterface(ImageHandle, &mLookupProtocolGuid, &mLookupProtocol);
    mLookupInstalled = FALSE;
  }
}

EFI_STATUS EFIAPI wFlashUnload(IN EFI_HANDLE ImageHandle) {
  gBS->UninstallProtocolInterface(ImageHandle, &gEfiComponentNameProtocolGuid, &mComponentName);
  gBS->UninstallProtocolInterface(ImageHandle, &mLookupProtocolGuid, &mLookupProtocol);
  mLookupInstalled = FALSE;
  // A front-end that never reached EndProgram would otherwise leave some 130 MiB behind. The
  // argument strings stay: their array may be gone with the front-end.
  FreeWorkBuffers();
  CloseLogFile();
  CloseVolumeRoot();
  return EFI_SUCCESS;
}

/// Node path of a media file-path node, or NULL when the path does not start with one.
CONST CHAR16 *FilePathText(CONST EFI_DEVICE_PATH_PROTOCOL *Path, UINTN *Chars) {
  if (Path == NULL || Path->Type != MEDIA_DEVICE_PATH || Path->SubType != MEDIA_FILEPATH_DP) {
    return NULL;
  }
  UINTN Length = (UINTN)Path->Length[0] | ((UINTN)Path->Length[1] << 8);
  if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return NULL;
  }
  *Chars = (Length - sizeof(EFI_DEVICE_PATH_PROTOCOL)) / sizeof(CHAR16);
  return (CONST CHAR16 *)((CONST UINT8 *)Path + sizeof(EFI_DEVICE_PATH_PROTOCOL));
}

/// Remove everything after the last '\' at index 1 or later; a file in the root keeps "\".
VOID StripFileName(CHAR16 *Path) {
  UINTN Length = StrLen(Path);
  for (UINTN Index = Length; Index > 1; Index--) {
    if (Path[Index - 1] == u'\\') {
      Path[Index] = 0;
      return;
    }
  }
  if (Length > 1) {
    Path[1] = 0;
  }
}

} // namespace

//
// Work buffer for the directory: at most 255 characters.
//
#define WFLASH_DIRECTORY_WORK_CHARS 256

WFLASH_EMBEDDED_BLOCK *EFIAPI EmptyEmbeddedBlock(VOID) {
  return &mEmptyBlock;
}

VOID *EFIAPI LookupFunction(IN CONST CHAR16 *Name) {
  if (Name == NULL) {
    return NULL;
  }
  UINTN Length = StrLen(Name);
  for (UINTN Row = 0; mFunctionTable[Row].Function != NULL; Row++) {
    CONST CHAR16 *RowName = mFunctionTable[Row].Name;
    BOOLEAN Equal = Length < FLASH_ENGINE_FUNCTION_NAME_CHARS;
    for (UINTN Index = 0; Equal && Index < Length; Index++) {
      Equal = FoldCase(RowName[Index]) == FoldCase(Name[Index]);
    }
    if (Equal) {
      return mFunctionTable[Row].Function;
    }
  }
  return NULL;
}

CHAR16 *EFIAPI SetCurrentDirectory(OUT CHAR16 *Buffer) {
  CHAR16 Work[WFLASH_DIRECTORY_WORK_CHARS];
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = NULL;
  WFLASH_BINDING *Binding = &gFlash.Binding;
  UINTN Chars = 0;

  Binding->WorkingDirectory[0] = 0;
  if (Buffer == NULL) {
    return Binding->WorkingDirectory;
  }
  ZeroMem(Buffer, 8);

  if (Binding->ImageHandle == NULL ||
      EFI_ERROR(gBS->OpenProtocol(Binding->ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage,
                                  Binding->ImageHandle, NULL, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      LoadedImage == NULL) {
    return Binding->WorkingDirectory;
  }
  CONST CHAR16 *Text = FilePathText(LoadedImage->FilePath, &Chars);
  if (Text == NULL) {
    return Binding->WorkingDirectory;
  }

  UINTN Out = 0;
  if (Chars == 0 || Text[0] != u'\\') {
    Work[Out++] = u'\\';
  }
  for (UINTN Index = 0; Index < Chars && Text[Index] != 0 && Out + 1 < WFLASH_DIRECTORY_WORK_CHARS; Index++) {
    Work[Out++] = Text[Index];
  }
  Work[Out] = 0;

  if (!IsDirectoryPath(Work)) {
    StripFileName(Work);
  }

  Buffer[0] = u'.';
  StrCpyS(&Buffer[1], FLASH_ENGINE_DIRECTORY_BUFFER_CHARS - 1, Work);
  // The store holds 127 characters: a longer directory is cut, never overflowed.
  StrnCpyS(Binding->WorkingDirectory, WFLASH_WORKING_DIRECTORY_CHARS, Buffer, WFLASH_WORKING_DIRECTORY_CHARS - 1);
  return Binding->WorkingDirectory;
}

CHAR16 **EFIAPI SetCommandLineArgument(IN UINTN Argc, IN CHAR16 **Argv) {
  gFlash.Binding.Argc = (UINT32)Argc;
  gFlash.Binding.Argv = Argv;
  return Argv;
}

EFI_HANDLE EFIAPI SetImageHandle(IN EFI_HANDLE ImageHandle) {
  gFlash.Binding.ImageHandle = ImageHandle;
  return ImageHandle;
}

FLASH_ENGINE_SHELL_EXECUTE EFIAPI SetShellExecuteCallback(IN FLASH_ENGINE_SHELL_EXECUTE Execute) {
  gFlash.Binding.Execute = Execute;
  return Execute;
}

FLASH_ENGINE_SHELL_OPEN_FILE EFIAPI SetShellOpenFileCallback(IN FLASH_ENGINE_SHELL_OPEN_FILE OpenFile) {
  gFlash.Binding.OpenFile = OpenFile;
  return OpenFile;
}

VOID EFIAPI EndProgram(VOID) {
  FreeResource();
  SMI_ApHookPoint(0);
  // The log stays open for the whole run and closes with the engine's resources.
  CloseLogFile();
}

EFI_STATUS EFIAPI wFlashEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;
  VOID *Existing = NULL;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = NULL;

  mSecureImageMarker[0] = '$';

  if (EFI_ERROR(gBS->LocateProtocol(&mLookupProtocolGuid, NULL, &Existing)) || Existing == NULL) {
    EFI_HANDLE Handle = ImageHandle;
    Status = gBS->InstallProtocolInterface(&Handle, &mLookupProtocolGuid, EFI_NATIVE_INTERFACE, &mLookupProtocol);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    mLookupInstalled = TRUE;
  }

  Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (EFI_ERROR(Status)) {
    UninstallProtocols(ImageHandle);
    return Status;
  }
  LoadedImage->Unload = wFlashUnload;

  EFI_HANDLE Handle = ImageHandle;
  Status =
      gBS->InstallProtocolInterface(&Handle, &gEfiComponentNameProtocolGuid, EFI_NATIVE_INTERFACE, &mComponentName);
  if (EFI_ERROR(Status)) {
    UninstallProtocols(ImageHandle);
    return Status;
  }

  Status = Initialize(SystemTable, ImageHandle);
  if (EFI_ERROR(Status)) {
    // The image is unloaded after a failed start: nothing may point into it.
    UninstallProtocols(ImageHandle);
  }
  return Status;
}
