// A virtual platform for the small platform drivers: the default profile,
// edited per test, and helpers to start drivers and read what they did.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VirtualPlatform/Profiles/Profile.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace kvo::test {

inline const EFI_GUID tscFrequencyGuid = {0xdba6a7e3, 0xbb57, 0x4be7, {0x8a, 0xf8, 0xd5, 0x78, 0xdb, 0x7e, 0x56, 0x87}};

/// The built-in default profile's text.
inline std::string defaultProfileText() {
  vp::registerPlatformComponents();
  auto text = vp::builtinProfileText("default");
  if (!text)
    throw std::logic_error("no built-in default profile");
  return std::string(*text);
}

/// `text` with the first `from` replaced by `to`; a missing `from` is a broken test.
inline std::string edit(std::string text, std::string_view from, std::string_view to) {
  auto at = text.find(from);
  if (at == std::string::npos)
    throw std::logic_error("profile text has no '" + std::string(from) + "'");
  return text.replace(at, from.size(), to);
}

/// Console text as the screen receives it: the print library sends each line feed as CR LF.
inline std::string onConsole(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
    text.insert(at, 1, '\r');
  return text;
}

/// A temporary host folder, removed with the object.
struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvo-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  void write(const std::filesystem::path &relative, const std::vector<uint8_t> &bytes) const {
    auto full = path / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path path;
};

class SmallDriverTest : public ::testing::Test {
protected:
  /// Powers on a platform from profile text; `tweak` may adjust the parsed profile.
  vp::Firmware &boot(const std::string &text = defaultProfileText(),
                     const std::function<void(vp::ProfileData &)> &tweak = {}) {
    platform_.reset();
    auto profile = vp::loadPlatformProfileText("test", text);
    if (tweak)
      tweak(profile);
    platform_ = std::make_unique<vp::Platform>(std::move(profile));
    fw_ = &platform_->boot();
    return *fw_;
  }

  /// Loads and starts one driver; the run must end normally.
  void start(const std::string &name) {
    auto outcome = fw_->run([&] {
      EFI_HANDLE image = nullptr;
      ASSERT_EQ(fw_->loadModule(name, &image), EFI_SUCCESS) << name;
      EXPECT_EQ(fw_->startImage(image), EFI_SUCCESS) << name;
    });
    ASSERT_EQ(outcome.kind, vp::BootOutcome::Kind::Returned) << outcome.reason;
    EXPECT_TRUE(fw_->diagnostics().empty()) << fw_->diagnostics().front();
  }

  /// Runs host code that calls into drivers (notifications, protocol calls).
  void inFirmware(const std::function<void()> &body) {
    auto outcome = fw_->run(body);
    ASSERT_EQ(outcome.kind, vp::BootOutcome::Kind::Returned) << outcome.reason;
  }

  void *configurationTable(const EFI_GUID &guid) {
    auto *st = fw_->systemTable();
    for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
      if (std::memcmp(&st->ConfigurationTable[i].VendorGuid, &guid, sizeof guid) == 0)
        return st->ConfigurationTable[i].VendorTable;
    return nullptr;
  }

  size_t configurationTableCount(const EFI_GUID &guid) {
    size_t count = 0;
    auto *st = fw_->systemTable();
    for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
      count += std::memcmp(&st->ConfigurationTable[i].VendorGuid, &guid, sizeof guid) == 0;
    return count;
  }

  /// Publishes the TSC-frequency table as an earlier driver would have.
  void publishTscFrequency(uint64_t hz) {
    void *slot = nullptr;
    ASSERT_EQ(fw_->allocatePool(EfiBootServicesData, sizeof(uint64_t), &slot), EFI_SUCCESS);
    *static_cast<uint64_t *>(slot) = hz;
    ASSERT_EQ(fw_->installConfigurationTable(&tscFrequencyGuid, slot), EFI_SUCCESS);
  }

  std::vector<vp::TraceRecord> traced(std::initializer_list<vp::TraceKind> kinds) {
    return fw_->machine().trace().filter(vp::TraceKinds(kinds));
  }

  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *fw_ = nullptr;
};

} // namespace kvo::test
