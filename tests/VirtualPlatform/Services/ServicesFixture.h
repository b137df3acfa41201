// A fresh platform on the built-in default profile for each test; the test
// body calls the services through the same tables a driver gets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "VirtualPlatform/Profiles/BuiltinProfiles.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp::test {

class ServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform_ = std::make_unique<Platform>(loadPlatformProfile("default"));
    firmware_ = &platform_->boot();
    st_ = firmware_->systemTable();
    bs_ = st_->BootServices;
    rt_ = st_->RuntimeServices;
  }
  void TearDown() override { platform_.reset(); }

  /// A fresh platform on the default profile with RAM above 4 GiB as well.
  void bootWithRamAbove4GiB() {
    platform_.reset(); // the RAM's addresses are fixed: one mapping at a time
    std::string text;
    for (const auto &profile : detail::builtinProfiles())
      if (profile.name == "default")
        text = profile.text;
    text.insert(text.find("[machine]\n") + 10, "ram.high.size = 16M\n");
    platform_ = std::make_unique<Platform>(loadPlatformProfileText("default-high-ram", text));
    reboot();
  }

  /// A new boot on the same platform: RAM and drivers start over, NV state stays.
  void reboot() {
    firmware_ = &platform_->boot();
    st_ = firmware_->systemTable();
    bs_ = st_->BootServices;
    rt_ = st_->RuntimeServices;
  }

  std::unique_ptr<Platform> platform_;
  Firmware *firmware_ = nullptr;
  EFI_SYSTEM_TABLE *st_ = nullptr;
  EFI_BOOT_SERVICES *bs_ = nullptr;
  EFI_RUNTIME_SERVICES *rt_ = nullptr;
};

/// A temporary host folder, removed with the object.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vp-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

} // namespace vp::test
