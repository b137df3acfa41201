/** @file
  Test-only driver: publishes the engine's image checks as a protocol.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include "ImageCheckProbe.h"

namespace {

EFI_GUID mProbeGuid = IMAGE_CHECK_PROBE_PROTOCOL_GUID;
IMAGE_CHECK_PROBE_PROTOCOL mProbe;

} // namespace

/**
  Install the probe protocol on a new handle.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The status of InstallProtocolInterface.
**/
EFI_STATUS EFIAPI ImageCheckProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  (VOID) SystemTable;
  mProbe.Global = &gFlash;
  mProbe.Rom = &gRom;
  mProbe.Kind = GetImageKindState();
  mProbe.Context = GetImageCheckContext();
#define IMAGE_CHECK_PROBE_FILL(Name) mProbe.Name = &::Name;
  IMAGE_CHECK_PROBE_FUNCTIONS(IMAGE_CHECK_PROBE_FILL)
#undef IMAGE_CHECK_PROBE_FILL
  EFI_HANDLE Handle = NULL;
  return gBS->InstallProtocolInterface(&Handle, &mProbeGuid, EFI_NATIVE_INTERFACE, &mProbe);
}
