/** @file
  Display calibration updater: when the extended-CMOS request flag asks for
  it, copy the panel's uniformity calibration file from the EFI system
  partition into its 2 MiB region of the system SPI flash.
**/
#include <Uefi.h>
#include <Guid/FileInfo.h>
#include <Guid/PartitionType.h>
#include <Library/BaseMemoryLib.h>
#include <Library/IoLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/SimpleFileSystem.h>
#include "SpiFlash.h"

#define EXTENDED_CMOS_INDEX_PORT 0x72
#define EXTENDED_CMOS_DATA_PORT 0x73
#define MURA_CALI_FLAG_INDEX 0xF9
#define MURA_CALI_FLAG_REQUEST 0xCA
#define MURA_CALI_FLAG_CLEAR 0x00

/// Software-SMI commands around the write: lift, then restore the firmware's own flash protection.
#define MURA_CALI_SMI_PORT 0xB0
#define MURA_CALI_SMI_BEGIN 0xE8
#define MURA_CALI_SMI_END 0xE7

#define MURA_CALI_REGION_BASE 0xAA0000u
#define MURA_CALI_REGION_SIZE 0x200000u
#define MURA_CALI_BLOCK_SIZE 0x10000u
#define MURA_CALI_BLOCKS (MURA_CALI_REGION_SIZE / MURA_CALI_BLOCK_SIZE)
#define MURA_CALI_FILE_INFO_SIZE 88
#define MURA_CALI_OPEN_MODE (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE)

STATIC CONST CHAR16 mMuraCaliFileName[] = u"\\Korvel\\MuraCali.tar";

/**
  Query a file's information, growing the buffer while the call asks for more.

  @param[in]  File  The open file.

  @return The information (free with FreePool), or NULL.
**/
STATIC EFI_FILE_INFO *MuraCaliGetFileInfo(IN EFI_FILE_PROTOCOL *File) {
  EFI_FILE_INFO *Info;
  UINTN Size;
  EFI_STATUS Status;

  Size = MURA_CALI_FILE_INFO_SIZE;
  Info = (EFI_FILE_INFO *)AllocatePool(Size);
  if (Info == NULL) {
    return NULL;
  }
  Status = File->GetInfo(File, &gEfiFileInfoGuid, &Size, Info);
  while (Status == EFI_BUFFER_TOO_SMALL) {
    FreePool(Info);
    Info = (EFI_FILE_INFO *)AllocatePool(Size);
    if (Info == NULL) {
      return NULL;
    }
    Status = File->GetInfo(File, &gEfiFileInfoGuid, &Size, Info);
  }
  if (EFI_ERROR(Status)) {
    FreePool(Info);
    return NULL;
  }
  return Info;
}

/**
  Copy the calibration file of one open file into the start of the image buffer.

  @param[in]  File   The open calibration file.
  @param[in]  Image  The image buffer (MURA_CALI_REGION_SIZE bytes).

  @retval TRUE   Bytes were copied.
  @retval FALSE  The file is empty, too large or unreadable; the buffer is unchanged.
**/
STATIC BOOLEAN MuraCaliReadFile(IN EFI_FILE_PROTOCOL *File, IN UINT8 *Image) {
  EFI_FILE_INFO *Info;
  UINT8 *Data;
  UINTN Size;
  BOOLEAN Copied;
  EFI_STATUS Status;

  Copied = FALSE;
  Info = MuraCaliGetFileInfo(File);
  if (Info == NULL) {
    return FALSE;
  }
  if (Info->FileSize != 0 && Info->FileSize <= MURA_CALI_REGION_SIZE) {
    Size = (UINTN)Info->FileSize;
    Data = (UINT8 *)AllocatePool(Size);
    if (Data != NULL) {
      Status = File->Read(File, &Size, Data);
      if (!EFI_ERROR(Status) && Size != 0) {
        CopyMem(Image, Data, Size);
        Copied = TRUE;
      }
      FreePool(Data);
    }
  }
  FreePool(Info);
  return Copied;
}

/**
  Fill the image from every EFI system partition that holds the calibration
  file, in handle order: a later partition overwrites what an earlier one supplied.

  @param[in]  Image  The image buffer, preset to 0xFF.

  @retval TRUE   At least one file was read.
  @retval FALSE  None was.
**/
STATIC BOOLEAN MuraCaliLoadImage(IN UINT8 *Image) {
  EFI_HANDLE *Handles;
  UINTN HandleCount;
  UINTN Index;
  VOID *PartitionType;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem;
  EFI_FILE_PROTOCOL *Root;
  EFI_FILE_PROTOCOL *File;
  BOOLEAN Loaded;

  Loaded = FALSE;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, NULL, &HandleCount, &Handles))) {
    return FALSE;
  }
  for (Index = 0; Index < HandleCount; Index++) {
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiPartTypeSystemPartGuid, &PartitionType))) {
      continue;
    }
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiSimpleFileSystemProtocolGuid, (VOID **)&FileSystem))) {
      continue;
    }
    if (EFI_ERROR(FileSystem->OpenVolume(FileSystem, &Root))) {
      continue;
    }
    if (!EFI_ERROR(Root->Open(Root, &File, (CHAR16 *)mMuraCaliFileName, MURA_CALI_OPEN_MODE, 0))) {
      if (MuraCaliReadFile(File, Image)) {
        Loaded = TRUE;
      }
      File->Close(File);
    }
    Root->Flush(Root);
    Root->Close(Root);
  }
  FreePool(Handles);
  return Loaded;
}

/**
  Write the image into the calibration region, block by block, with progress lines.

  @param[in]  Image  MURA_CALI_REGION_SIZE bytes.
**/
STATIC VOID MuraCaliWriteRegion(IN UINT8 *Image) {
  UINT32 Block;
  UINT32 Address;
  UINT64 EraseSize;
  UINT32 ProgramSize;
  UINT32 Done;

  Print(u"Start to update OLED Mura Calibration data!\n");
  IoWrite8(MURA_CALI_SMI_PORT, MURA_CALI_SMI_BEGIN);
  SpiOpenForWrite();

  Print(u"Flash Start!\n");
  for (Block = 1; Block <= MURA_CALI_BLOCKS; Block++) {
    Address = MURA_CALI_REGION_BASE + (Block - 1) * MURA_CALI_BLOCK_SIZE;
    //
    // A failed block does not stop the others: the rest of the region is still worth writing.
    //
    EraseSize = MURA_CALI_BLOCK_SIZE;
    SpiEraseBlock(Address, &EraseSize);
    ProgramSize = MURA_CALI_BLOCK_SIZE;
    SpiProgram(Address, &ProgramSize, Image + (Block - 1) * MURA_CALI_BLOCK_SIZE);
    Done = Block * MURA_CALI_BLOCK_SIZE;
    Print(u"Flashed 0x%08x bytes of 0x%08x (%3d%%)\n", Done, MURA_CALI_REGION_SIZE,
          (Done * 100) / MURA_CALI_REGION_SIZE);
  }

  Print(u"Flash end!\n");
  SpiCloseForWrite();
  IoWrite8(MURA_CALI_SMI_PORT, MURA_CALI_SMI_END);
}

/**
  Copy the calibration file into the flash region.
**/
STATIC VOID MuraCaliUpdate(VOID) {
  UINT8 *Image;

  Image = (UINT8 *)AllocatePool(MURA_CALI_REGION_SIZE);
  if (Image == NULL) {
    return;
  }
  SetMem(Image, MURA_CALI_REGION_SIZE, 0xFF);

  //
  // Without a file the buffer holds only 0xFF: writing it would wipe the
  // panel's calibration, so the region stays as it is.
  //
  if (MuraCaliLoadImage(Image)) {
    MuraCaliWriteRegion(Image);
    FreePool(Image);
    Print(u"OLED Mura Calibration data update is done!\n");
    return;
  }
  FreePool(Image);
}

/**
  Clear the request flag.
**/
STATIC VOID MuraCaliClearFlag(VOID) {
  IoWrite8(EXTENDED_CMOS_INDEX_PORT, MURA_CALI_FLAG_INDEX);
  IoWrite8(EXTENDED_CMOS_DATA_PORT, MURA_CALI_FLAG_CLEAR);
}

/**
  Driver entry: run the update when requested; the flag is cleared first,
  so a reset in the middle of the update does not repeat it.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always.
**/
EFI_STATUS EFIAPI MuraCaliUpdateDxeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UINT8 Flag;

  (VOID) ImageHandle;
  (VOID) SystemTable;

  IoWrite8(EXTENDED_CMOS_INDEX_PORT, MURA_CALI_FLAG_INDEX);
  Flag = IoRead8(EXTENDED_CMOS_DATA_PORT);
  if (Flag == MURA_CALI_FLAG_REQUEST) {
    MuraCaliClearFlag();
    MuraCaliUpdate();
  }
  MuraCaliClearFlag();
  return EFI_SUCCESS;
}
