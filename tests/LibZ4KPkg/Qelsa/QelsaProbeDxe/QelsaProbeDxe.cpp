/** @file
  Test-only driver: publishes the call layer's functions as a protocol.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include "QelsaProbe.h"

namespace {

EFI_GUID mProbeGuid = QELSA_PROBE_PROTOCOL_GUID;
QELSA_PROBE_PROTOCOL mProbe;

} // namespace

/**
  Install the probe protocol on a new handle.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The status of InstallProtocolInterface.
**/
EFI_STATUS EFIAPI QelsaProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;
  mProbe.Revision = 1;
#define QELSA_PROBE_FILL(Name) mProbe.Name = &::Name;
  QELSA_PROBE_FUNCTIONS(QELSA_PROBE_FILL)
#undef QELSA_PROBE_FILL
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &mProbeGuid, EFI_NATIVE_INTERFACE, &mProbe);
}
