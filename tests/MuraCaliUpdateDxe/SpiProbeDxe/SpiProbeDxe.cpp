/** @file
  Test driver: publishes the SPI access functions as SPI_PROBE_PROTOCOL.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include "SpiFlash.h"
#include "SpiProbe.h"

STATIC EFI_GUID mSpiProbeGuid = SPI_PROBE_PROTOCOL_GUID;
STATIC SPI_PROBE_PROTOCOL mSpiProbe = {SpiExecute, SpiSetAddressMode, SpiEraseBlock,
                                       SpiProgram, SpiOpenForWrite,   SpiCloseForWrite};

/**
  Publish the probe.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The installation status.
**/
EFI_STATUS EFIAPI SpiProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  EFI_HANDLE Handle;

  (VOID) ImageHandle;
  (VOID) SystemTable;
  Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &mSpiProbeGuid, EFI_NATIVE_INTERFACE, &mSpiProbe);
}
