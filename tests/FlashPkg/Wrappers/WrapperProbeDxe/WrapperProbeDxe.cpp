/** @file
  Test-only driver: publishes the engine's tool-level firmware wrappers as a
  protocol.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include "WrapperProbe.h"

namespace {

EFI_GUID mProbeGuid = WRAPPER_PROBE_PROTOCOL_GUID;
WRAPPER_PROBE_PROTOCOL mProbe;

} // namespace

/**
  Install the probe protocol on a new handle.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The status of InstallProtocolInterface.
**/
EFI_STATUS EFIAPI WrapperProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  mProbe.Global = &gFlash;
  mProbe.Rom = &gRom;
#define WRAPPER_PROBE_FILL(Name) mProbe.Name = &::Name;
  WRAPPER_PROBE_FUNCTIONS(WRAPPER_PROBE_FILL)
#undef WRAPPER_PROBE_FILL
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &mProbeGuid, EFI_NATIVE_INTERFACE, &mProbe);
}
