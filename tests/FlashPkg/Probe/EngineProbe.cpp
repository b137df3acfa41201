/** @file
  Test driver: links the engine's console layer and publishes it through a
  protocol, so the tests can drive the displays on the virtual console.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include "EngineProbe.h"
#include "wFlashConsole.h"

STATIC EFI_GUID mProbeGuid = ENGINE_PROBE_PROTOCOL_GUID;
STATIC ENGINE_PROBE_PROTOCOL mProbe = {&gFlash,          StartBlockProgress, ShowBlockProgress,      ShowTextProgress,
                                       CheckPowerStatus, ShowVersionBanner,  ShowPowerWarningBanner, ShowMessage};

/**
  Publish the probe.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @return The status of installing the protocol.
**/
EFI_STATUS EFIAPI EngineProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) SystemTable;
  EFI_HANDLE Handle = ImageHandle;
  return gBS->InstallProtocolInterface(&Handle, &mProbeGuid, EFI_NATIVE_INTERFACE, &mProbe);
}
