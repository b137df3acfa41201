// A small platform booted per test for engine code linked straight into the
// test: the boot and runtime services tables point at it, as the module entry
// would set them; text helpers between CHAR16 and host strings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <Uefi.h>
#include "VirtualPlatform/Services/Firmware.h"

// Library constructors the module entry would run.
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace flash::testing {

inline std::string narrow(const CHAR16 *text) {
  std::string out;
  for (; *text != 0; text++)
    out.push_back(static_cast<char>(*text));
  return out;
}

inline std::u16string wide(const std::string &text) {
  std::u16string out;
  for (char byte : text)
    out.push_back(static_cast<unsigned char>(byte));
  return out;
}

class LibraryBootTest : public ::testing::Test {
protected:
  /// Pool memory, variables and a console only: a small machine boots faster.
  static constexpr const char *kSmallMachine =
      "[machine]\nram.base = 0x10000\nram.top = 0x4000000\n[acpi]\nregion.base = 0x3F00000\n";

  /// Boots `profile` and points the library tables at it.
  void bootLibraries(const std::string &name, const std::string &profile = kSmallMachine) {
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText(name, profile));
    firmware_ = &platform_->boot();
    UefiBootServicesTableLibConstructor(fakeImage(), firmware_->systemTable());
    UefiRuntimeServicesTableLibConstructor(fakeImage(), firmware_->systemTable());
  }

  void TearDown() override { platform_.reset(); }

  static EFI_HANDLE fakeImage() {
    static int marker;
    return &marker;
  }

  vp::Firmware &firmware() { return *firmware_; }

  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

} // namespace flash::testing
