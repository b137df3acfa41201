/** @file
  Test-only driver: publishes the secure flash's transports and the
  in-memory secure update as a protocol.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include "SecureProbe.h"

namespace {

EFI_GUID mProbeGuid = SECURE_PROBE_PROTOCOL_GUID;
SECURE_PROBE_PROTOCOL mProbe;

} // namespace

/**
  Install the probe protocol on a new handle.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The status of InstallProtocolInterface.
**/
EFI_STATUS EFIAPI SecureProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  mProbe.Global = &gFlash;
  mProbe.Prep = &gUpdatePrep;
#define SECURE_PROBE_FILL(Name) mProbe.Name = &::Name;
  SECURE_PROBE_FUNCTIONS(SECURE_PROBE_FILL)
#undef SECURE_PROBE_FILL
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &mProbeGuid, EFI_NATIVE_INTERFACE, &mProbe);
}
