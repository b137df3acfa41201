/** @file
  Loader the emulator boots in place of a shell: loads and starts the smoke
  driver and then the smoke application from the volume it was loaded from.
  The application resets the machine; if control comes back here the run has
  no result, so the loader says so and resets the machine itself.
**/
#include <Uefi.h>
#include <Guid/FileInfo.h>
#include <Guid/TscFrequency.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/PlatformCheckpointRegistry.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>

/// Started in this order: the application needs the driver's protocol.
STATIC CONST CHAR16 *CONST mImages[] = {u"\\SmokeDxe.efi", u"\\SmokeApp.efi"};

/**
  Read a whole file into a pool buffer.

  @param[in]   Root    Root directory of the volume.
  @param[in]   Name    Path of the file.
  @param[out]  Buffer  Pool buffer with the contents; the caller frees it.
  @param[out]  Size    Size of the file.

  @retval EFI_SUCCESS  The file is in Buffer.
  @retval others       The file could not be opened or read.
**/
STATIC EFI_STATUS ReadWholeFile(IN EFI_FILE_PROTOCOL *Root, IN CONST CHAR16 *Name, OUT VOID **Buffer, OUT UINTN *Size) {
  EFI_STATUS Status;
  EFI_FILE_PROTOCOL *File;
  EFI_FILE_INFO *Info;
  UINTN InfoSize;
  UINTN ReadSize;
  VOID *Data;

  Status = Root->Open(Root, &File, (CHAR16 *)Name, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  InfoSize = 0;
  Status = File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, NULL);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    File->Close(File);
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  Info = (EFI_FILE_INFO *)AllocatePool(InfoSize);
  if (Info == NULL) {
    File->Close(File);
    return EFI_OUT_OF_RESOURCES;
  }
  Status = File->GetInfo(File, &gEfiFileInfoGuid, &InfoSize, Info);
  ReadSize = EFI_ERROR(Status) ? 0 : (UINTN)Info->FileSize;
  FreePool(Info);
  if (EFI_ERROR(Status)) {
    File->Close(File);
    return Status;
  }

  Data = AllocatePool(ReadSize);
  if (Data == NULL) {
    File->Close(File);
    return EFI_OUT_OF_RESOURCES;
  }
  *Size = ReadSize;
  Status = File->Read(File, &ReadSize, Data);
  File->Close(File);
  if (!EFI_ERROR(Status) && ReadSize != *Size) {
    Status = EFI_END_OF_FILE;
  }
  if (EFI_ERROR(Status)) {
    FreePool(Data);
    return Status;
  }
  *Buffer = Data;
  return EFI_SUCCESS;
}

/**
  Load an image from the boot volume and start it.

  @param[in]  Device  Handle of the boot volume.
  @param[in]  Root    Root directory of the boot volume.
  @param[in]  Name    Path of the image.

  @return What loading failed with, or what the image returned.
**/
STATIC EFI_STATUS LoadAndStart(IN EFI_HANDLE Device, IN EFI_FILE_PROTOCOL *Root, IN CONST CHAR16 *Name) {
  EFI_STATUS Status;
  VOID *Buffer;
  UINTN Size;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  EFI_HANDLE Image;

  Status = ReadWholeFile(Root, Name, &Buffer, &Size);
  if (EFI_ERROR(Status)) {
    Print(u"QemuLoader: cannot read %s: %r\r\n", Name, Status);
    return Status;
  }

  //
  // The file path lets the image find its own volume, as a boot manager
  // would set it up; LoadImage copies the buffer.
  //
  FilePath = FileDevicePath(Device, Name);
  Image = NULL;
  Status = gBS->LoadImage(FALSE, gImageHandle, FilePath, Buffer, Size, &Image);
  FreePool(Buffer);
  if (FilePath != NULL) {
    FreePool(FilePath);
  }
  if (EFI_ERROR(Status)) {
    Print(u"QemuLoader: LoadImage %s: %r\r\n", Name, Status);
    return Status;
  }

  Print(u"QemuLoader: starting %s (%lu bytes)\r\n", Name, (UINT64)Size);
  Status = gBS->StartImage(Image, NULL, NULL);
  Print(u"QemuLoader: %s returned %r\r\n", Name, Status);
  return Status;
}

//
// Driver runs: when the boot volume holds a driver list, the loader starts
// the drivers it names instead of the smoke images and reports, on the
// serial port, what each returned and what the checkpoint registry holds.
//
STATIC CONST CHAR16 mDriverList[] = u"\\drivers.txt";
#define QEMU_DRIVER_NAME_MAX 64
/// Published for the small drivers: the emulated processor has no P-state MSRs.
#define QEMU_TSC_FREQUENCY_HZ 1000000000ull
#define QEMU_CHECKPOINT_SIGNATURE SIGNATURE_32('H', 'P', 'C', 'H')
#define QEMU_CHECKPOINT_LINK_OFFSET 0x08
#define QEMU_CHECKPOINT_LISTS_OFFSET 0x18
#define QEMU_CHECKPOINT_LEVELS 5
#define QEMU_CHECKPOINT_GUID_OFFSET 0xC4

/**
  Write one formatted line to the serial port, where the test harness reads.

  @param[in]  Format  ASCII format string.
  @param[in]  ...     Its arguments.
**/
STATIC VOID SerialLine(IN CONST CHAR8 *Format, ...) {
  CHAR8 Line[160];
  VA_LIST Marker;

  VA_START(Marker, Format);
  AsciiVSPrint(Line, sizeof(Line), Format, Marker);
  VA_END(Marker);
  SerialPortWrite((UINT8 *)Line, AsciiStrLen(Line));
}

/**
  Publish the TSC frequency table unless the firmware already has one.
**/
STATIC VOID PublishTscFrequency(VOID) {
  UINTN Index;
  UINT64 *Frequency;

  for (Index = 0; Index < gST->NumberOfTableEntries; Index++) {
    if (CompareGuid(&gST->ConfigurationTable[Index].VendorGuid, &gEfiTscFrequencyGuid)) {
      return;
    }
  }
  Frequency = (UINT64 *)AllocatePool(sizeof(UINT64));
  if (Frequency != NULL) {
    *Frequency = QEMU_TSC_FREQUENCY_HZ;
    gBS->InstallConfigurationTable(&gEfiTscFrequencyGuid, Frequency);
  }
}

/**
  Report every checkpoint of the registry with its number of handlers.
**/
STATIC VOID ReportCheckpoints(VOID) {
  LIST_ENTRY *Head;
  LIST_ENTRY *Link;
  LIST_ENTRY *List;
  LIST_ENTRY *Entry;
  UINT8 *Record;
  UINTN Level;
  UINTN Handlers;

  if (EFI_ERROR(gBS->LocateProtocol(&gPlatformCheckpointRegistryProtocolGuid, NULL, (VOID **)&Head))) {
    SerialLine("QEMU REGISTRY: none\r\n");
    return;
  }
  for (Link = Head->ForwardLink; Link != Head; Link = Link->ForwardLink) {
    Record = (UINT8 *)Link - QEMU_CHECKPOINT_LINK_OFFSET;
    if (ReadUnaligned32((UINT32 *)Record) != QEMU_CHECKPOINT_SIGNATURE) {
      continue;
    }
    Handlers = 0;
    for (Level = 0; Level < QEMU_CHECKPOINT_LEVELS; Level++) {
      List = (LIST_ENTRY *)(Record + QEMU_CHECKPOINT_LISTS_OFFSET + Level * sizeof(LIST_ENTRY));
      for (Entry = List->ForwardLink; Entry != List; Entry = Entry->ForwardLink) {
        Handlers++;
      }
    }
    SerialLine("QEMU CHECKPOINT %g handlers=%d\r\n", (EFI_GUID *)(Record + QEMU_CHECKPOINT_GUID_OFFSET), Handlers);
  }
}

/**
  Start the drivers the boot volume's driver list names, in order.

  @param[in]  Device  Handle of the boot volume.
  @param[in]  Root    Root directory of the boot volume.

  @retval TRUE   The list was there and the drivers ran.
  @retval FALSE  There is no list.
**/
STATIC BOOLEAN RunDriverList(IN EFI_HANDLE Device, IN EFI_FILE_PROTOCOL *Root) {
  CHAR8 *Text;
  UINTN Size;
  UINTN Start;
  UINTN End;
  UINTN Length;
  UINTN Index;
  CHAR16 Name[QEMU_DRIVER_NAME_MAX];
  EFI_STATUS Status;

  if (EFI_ERROR(ReadWholeFile(Root, mDriverList, (VOID **)&Text, &Size))) {
    return FALSE;
  }
  SerialPortInitialize();
  PublishTscFrequency();
  for (Start = 0; Start < Size; Start = End + 1) {
    for (End = Start; End < Size && Text[End] != '\n'; End++) {
    }
    Length = End - Start;
    while (Length > 0 && (Text[Start + Length - 1] == '\r' || Text[Start + Length - 1] == ' ')) {
      Length--;
    }
    if (Length == 0 || Length + 2 > QEMU_DRIVER_NAME_MAX) {
      continue;
    }
    Name[0] = u'\\';
    for (Index = 0; Index < Length; Index++) {
      Name[Index + 1] = (CHAR16)(UINT8)Text[Start + Index];
    }
    Name[Length + 1] = 0;
    Status = LoadAndStart(Device, Root, Name);
    SerialLine("QEMU DRIVER %S: %r\r\n", Name, Status);
  }
  FreePool(Text);
  ReportCheckpoints();
  SerialLine("QEMU DRIVERS DONE\r\n");
  return TRUE;
}

/**
  Application entry.

  @param[in]  ImageHandle  Handle of this image.
  @param[in]  SystemTable  The system table.

  @return Only returns if the reset does; then the status of the last step.
**/
EFI_STATUS EFIAPI QemuLoaderEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status;
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem;
  EFI_FILE_PROTOCOL *Root;
  UINTN Index;
  CONST CHAR8 *NoResult;

  (VOID) SystemTable;
  Print(u"QemuLoader: start\r\n");

  Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&LoadedImage);
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(LoadedImage->DeviceHandle, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem);
  }
  if (!EFI_ERROR(Status)) {
    Status = FileSystem->OpenVolume(FileSystem, &Root);
  }
  if (EFI_ERROR(Status)) {
    Print(u"QemuLoader: boot volume not accessible: %r\r\n", Status);
  } else if (RunDriverList(LoadedImage->DeviceHandle, Root)) {
    Root->Close(Root);
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, NULL);
  } else {
    for (Index = 0; Index < ARRAY_SIZE(mImages) && !EFI_ERROR(Status); Index++) {
      Status = LoadAndStart(LoadedImage->DeviceHandle, Root, mImages[Index]);
    }
    Root->Close(Root);
  }

  //
  // The smoke application ends the run with a reset; getting here means it
  // never produced a result. Say so where the test harness looks, and stop.
  //
  NoResult = "QEMU LOADER: no smoke result, resetting\r\n";
  SerialPortInitialize();
  SerialPortWrite((UINT8 *)NoResult, AsciiStrLen(NoResult));
  gRT->ResetSystem(EfiResetCold, Status, 0, NULL);
  return Status;
}
