/** @file
  Test-only driver: publishes the engine's ROM map, write and completion
  operations as a protocol.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include "FlashProbe.h"

namespace {

EFI_GUID mProbeGuid = FLASH_PROBE_PROTOCOL_GUID;
FLASH_PROBE_PROTOCOL mProbe;

} // namespace

/**
  Install the probe protocol on a new handle.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The status of InstallProtocolInterface.
**/
EFI_STATUS EFIAPI FlashProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  mProbe.Global = &gFlash;
  mProbe.Rom = &gRom;
  mProbe.Completion = &gCompletion;
#define FLASH_PROBE_FILL(Name) mProbe.Name = &::Name;
  FLASH_PROBE_FUNCTIONS(FLASH_PROBE_FILL)
#undef FLASH_PROBE_FILL
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &mProbeGuid, EFI_NATIVE_INTERFACE, &mProbe);
}
