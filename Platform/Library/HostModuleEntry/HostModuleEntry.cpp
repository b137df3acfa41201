/** @file
  Host target: the symbol the virtual platform calls to start a driver module,
  and the bridge pointer the module's hardware library instances use.
**/
#include <Host/VpHostBridge.h>
#include <Library/UefiDriverEntryPoint.h>
#include "HostBridgeAccess.h"

CONST VP_HOST_BRIDGE *gVpHostBridge = NULL;

/**
  Start the module: keep the bridge, then run the standard image entry.

  @param[in] Bridge       Virtual machine access for this module's libraries.
  @param[in] ImageHandle  The image handle of this module.
  @param[in] SystemTable  The system table.

  @return The status of the module's entry point.
**/
extern "C" __attribute__((visibility("default"))) EFI_STATUS
VpModuleStart(CONST VP_HOST_BRIDGE *Bridge, EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  gVpHostBridge = Bridge;
  return _ModuleEntryPoint(ImageHandle, SystemTable);
}
