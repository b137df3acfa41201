/** @file
  Test-only driver for real firmware: runs the engine's FDM lookup over the
  running ROM as the firmware maps it below 4 GiB and reports on the serial
  port what it found.

  The lookup gets exactly the mapped flash. Its extent comes from the
  firmware volume headers: the 4 MiB part of the known OVMF layout starts
  at 4 GiB - 4 MiB, and its volumes (the variable store, then the code)
  must follow one another with no gap up to 4 GiB. Only the headers of
  those volumes are read before that; a layout that does not tile is
  reported, and nothing is searched.
**/
#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Fdm.h>

#define FLASH_TOP 0x100000000ULL
#define OVMF_FLASH_SIZE 0x400000ULL
/// A firmware volume header: its length (UINT64) at 32, "_FVH" at 40.
#define FV_LENGTH_OFFSET 32
#define FV_SIGNATURE_OFFSET 40
#define FV_SIGNATURE SIGNATURE_32('_', 'F', 'V', 'H')
#define FV_HEADER_MIN 56
#define FV_ALIGNMENT 0x1000
#define MAX_VOLUMES 16

STATIC VOID Report(IN CONST CHAR8 *Format, ...) {
  CHAR8 Line[160];
  VA_LIST Marker;
  VA_START(Marker, Format);
  UINTN Length = AsciiVSPrint(Line, sizeof(Line), Format, Marker);
  VA_END(Marker);
  SerialPortInitialize();
  SerialPortWrite(reinterpret_cast<UINT8 *>(Line), Length);
}

/**
  Walk the volumes from Base; TRUE when they tile [Base, 4 GiB) exactly.

  @param[in]   Base     Where the first volume must start.
  @param[out]  Volumes  How many volumes were walked.
**/
STATIC BOOLEAN VolumesTileToTop(IN UINT64 Base, OUT UINTN *Volumes) {
  UINT64 At = Base;
  *Volumes = 0;
  while (At < FLASH_TOP && *Volumes < MAX_VOLUMES) {
    if (FLASH_TOP - At < FV_HEADER_MIN) {
      return FALSE;
    }
    CONST UINT8 *Header = reinterpret_cast<CONST UINT8 *>(static_cast<UINTN>(At));
    if (ReadUnaligned32(reinterpret_cast<CONST UINT32 *>(Header + FV_SIGNATURE_OFFSET)) != FV_SIGNATURE) {
      return FALSE;
    }
    UINT64 Length = ReadUnaligned64(reinterpret_cast<CONST UINT64 *>(Header + FV_LENGTH_OFFSET));
    if (Length == 0 || Length % FV_ALIGNMENT != 0 || Length > FLASH_TOP - At) {
      return FALSE;
    }
    At += Length;
    (*Volumes)++;
  }
  return At == FLASH_TOP;
}

/**
  Bound the mapped flash, run the FDM lookup over it, print one result line.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always: the result is the line on the serial port.
**/
EFI_STATUS EFIAPI FdmQemuEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;
  UINT64 Base = FLASH_TOP - OVMF_FLASH_SIZE;
  UINTN Volumes = 0;
  if (!VolumesTileToTop(Base, &Volumes)) {
    Report("FDM QEMU flash layout not recognised after %u volumes\r\n", (UINT32)Volumes);
    return EFI_SUCCESS;
  }
  CONST UINT8 *Found = NULL;
  UINT32 Result = SearchFdmSignature(reinterpret_cast<CONST UINT8 *>(static_cast<UINTN>(Base)),
                                     static_cast<UINTN>(OVMF_FLASH_SIZE), &Found);
  Report("FDM QEMU flash=0x%lx+0x%lx volumes=%u lookup=0x%x\r\n", Base, OVMF_FLASH_SIZE, (UINT32)Volumes, Result);
  return EFI_SUCCESS;
}
