// The firmware-facing side of the boot and runtime services: EFIAPI entry
// points that forward to the running Firmware.
#pragma once

#include <Uefi.h>

namespace vp {

void fillBootServices(EFI_BOOT_SERVICES &bs);
void fillRuntimeServices(EFI_RUNTIME_SERVICES &rt);
/// Notification of the console's WaitForKey event.
VOID EFIAPI waitForKeyNotify(EFI_EVENT event, VOID *context);

} // namespace vp
