/*
 * Boots the default virtual platform once per process and points the boot and runtime service
 * table libraries at its system table. Before every input it then clears the engine's global
 * record and restores its defaults. The configuration text buffer and its capacity are the only
 * things carried across inputs.
 */
#include "FuzzPlatform.h"

#include <memory>

#include "EngineDouble.h"
#include "VirtualPlatform/Services/Firmware.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include "CommandLine.h"
#include "IniSettings.h"
#include "wFlash.h"

// Library constructors the module entry would run.
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace options::fuzz {

void prepare() {
  static std::unique_ptr<vp::Platform> platform;
  static int image;
  if (!platform) {
    platform = std::make_unique<vp::Platform>(vp::loadPlatformProfile("default"));
    vp::Firmware &firmware = platform->boot();
    UefiBootServicesTableLibConstructor(&image, firmware.systemTable());
    UefiRuntimeServicesTableLibConstructor(&image, firmware.systemTable());
  }
  // The kept configuration text stays allocated across inputs, as in the engine.
  CHAR8 *text = gFlash.IniText;
  // The buffer pointer and its capacity are saved here and written back after ZeroMem, so the
  // zeroing does not lose the allocation.
  UINT32 capacity = gFlash.IniCapacity;
  ZeroMem(&gFlash, sizeof(gFlash));
  gFlash.IniText = text;
  gFlash.IniCapacity = capacity;
  // The resets run after the zeroing, so each input starts from the defaults written over a
  // cleared record.
  ResetOptions(&gFlash.Options);
  ResetIniSettings();
  InitialFunctionalSwitch(FALSE);
  test::engine().clear();
}

} // namespace options::fuzz
