// The engine on the default board cut to a 256 KiB flash part of 4 KiB
// blocks (boot block and variable store protected), for the updates the
// firmware executes itself: PFAT packages, region images through 32h, the
// unattended flow and the settings kept in variables.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "Tools/ImageTool/ImageTool.h"
#include "VirtualPlatform/Devices/Engine/EngineSupport.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/BuiltinProfiles.h"

namespace flash::test {

inline constexpr uint32_t kRomSize = 0x40000;
inline constexpr uint32_t kRomBase = 0xFFFC0000;
inline constexpr uint32_t kBlockSize = 0x1000;
inline constexpr uint32_t kBootBlockStart = 0xFFFFC000, kBootBlockSize = 0x4000;
inline constexpr uint32_t kVariableStart = 0xFFFE0000, kVariableSize = 0x2000;

/// The default profile with the small part and its two protected regions.
inline std::string smallBoard() {
  std::string text;
  for (const auto &profile : vp::detail::builtinProfiles())
    if (profile.name == "default")
      text = std::string(profile.text);
  auto from = text.find("[qelsa.flash]");
  auto to = text.find("[acpi.table]");
  char regions[256];
  std::snprintf(regions, sizeof regions,
                "[qelsa.flash]\nsize = 256K\nblocks = 4K*64\n\n[qelsa.region]\ntype = 0x00\nstart = 0x%08x\nsize = "
                "0x%x\n\n[qelsa.region]\ntype = 0x02\nstart = 0x%08x\nsize = 0x%x\n\n",
                kBootBlockStart, kBootBlockSize, kVariableStart, kVariableSize);
  text.replace(from, to - from, regions);
  return text;
}

/// A BIOS of the board's model and a newer version; every block starts with its own index.
inline std::vector<uint8_t> newBios(uint8_t fill = 0xA5) {
  imagetool::ImageDescription description;
  description.size = kRomSize;
  description.fill = fill;
  description.bvdtOffset = 0x10000;
  description.bvdt = imagetool::BvdtDescription{"KVO.DT1.0103", "KVO-DT1", {}, true, true};
  auto image = imagetool::buildBios(description);
  for (uint32_t offset = 0; offset < kRomSize; offset += kBlockSize)
    if (offset != description.bvdtOffset)
      image[offset] = static_cast<uint8_t>(offset / kBlockSize);
  return image;
}

inline bool insideRange(uint32_t address, uint32_t start, uint32_t size) {
  return address >= start && uint64_t{address} < uint64_t{start} + size;
}

class UpdatesTest : public EngineTest {
protected:
  /// Boots the small board with `extra`, makes the front-end's folder and writes `image` as new.bin.
  void prepare(const std::string &extra, const std::vector<uint8_t> &image = {}) {
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("updates", smallBoard() + extra));
    firmware_ = &platform_->boot();
    dir_ = std::filesystem::temp_directory_path() /
           ("updates-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "EFI/TOOLS");
    volume_ = &firmware_->addVolume({"FS", dir_, false, false});
    write("EFI/TOOLS/FLASH.efi", std::vector<uint8_t>(512, 0x4D));
    if (!image.empty())
      write("EFI/TOOLS/new.bin", image);
    before_ = flash();
  }
  /// Boots the same board again: flash and variables kept, RAM and the volume's folder as they are.
  void reboot() {
    firmware_ = &platform_->boot();
    volume_ = &firmware_->addVolume({"FS", dir_, false, false});
  }
  void write(const std::string &relative, const std::vector<uint8_t> &data) {
    std::ofstream(dir_ / relative, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  bool exists(const std::string &relative) const { return std::filesystem::exists(dir_ / relative); }
  vp::engine::FrontEndResult run(std::vector<std::u16string> arguments = {u"new.bin"},
                                 const std::vector<vp::engine::Block> &blocks = requiredBlocks("")) {
    arguments.insert(arguments.begin(), u"FLASH");
    qelsa().clearCalls();
    return runEngine(blocks, u"\\EFI\\TOOLS\\FLASH.EFI", arguments);
  }
  std::vector<uint8_t> flash() {
    auto bytes = qelsa().flash().contents();
    return {bytes.begin(), bytes.end()};
  }
  std::string screen() { return plain(firmware_->conOut().transcript()); }
  bool shows(const std::string &text) { return screen().find(plain(text)) != std::string::npos; }
  static std::string plain(std::string text) {
    std::erase(text, '\r');
    return text;
  }
  std::string logs() {
    std::string all;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir_))
      if (entry.path().extension() == ".Log" || entry.path().extension() == ".log")
        all += readFile(std::filesystem::relative(entry.path(), dir_).string());
    return plain(all);
  }
  vp::qelsa::QelsaFirmware &qelsa() { return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>(); }
  vp::EngineSupport &engineSupport() { return *firmware_->machine().findDevice<vp::EngineSupport>(); }

  std::vector<uint8_t> before_;
};

} // namespace flash::test
