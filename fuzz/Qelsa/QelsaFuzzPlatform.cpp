#include "QelsaFuzzPlatform.h"

#include <memory>

#include "VirtualPlatform/Services/Firmware.h"

#include <Host/VpHostBridge.h>

// No driver module here: the hardware library instances are linked but never reached.
CONST VP_HOST_BRIDGE *gVpHostBridge = NULL;

// Library constructors the module entry would run.
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace qelsa::fuzz {

EFI_SYSTEM_TABLE *prepare() {
  static std::unique_ptr<vp::Platform> platform;
  static int image;
  static EFI_SYSTEM_TABLE *table = nullptr;
  if (!platform) {
    platform = std::make_unique<vp::Platform>(vp::loadPlatformProfile("default"));
    vp::Firmware &firmware = platform->boot();
    table = firmware.systemTable();
    UefiBootServicesTableLibConstructor(&image, table);
    UefiRuntimeServicesTableLibConstructor(&image, table);
  }
  return table;
}

} // namespace qelsa::fuzz
