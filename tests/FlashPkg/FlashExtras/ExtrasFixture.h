// The engine on the default profile with a 256 KiB flash part of 4 KiB
// blocks, a volume that may be read-only, and helpers to read the evidence:
// the screen, the flash bytes, the calls the reference firmware served and
// the files on the volume. Shared by the query, SMBIOS, FDM and OEM tests.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "Tools/ImageTool/ImageTool.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/BuiltinProfiles.h"

namespace flash::test::extras {

inline constexpr uint32_t romSize = 0x40000;
inline constexpr uint32_t romBase = 0xFFFC0000;
inline constexpr uint32_t blockSize = 0x1000;
inline constexpr uint32_t bvdtOffset = 0x10000;
// The boot block at the top and a variable store keep their bytes through a normal flash.
inline constexpr uint32_t bootBlockStart = 0xFFFFC000, bootBlockSize = 0x4000;
inline constexpr uint32_t variableStart = 0xFFFE0000, variableSize = 0x2000;

inline std::string regionSection(uint8_t type, uint32_t start, uint32_t size, bool isPrivate = false) {
  char text[160];
  std::snprintf(text, sizeof text, "[qelsa.region]\ntype = 0x%02x\nstart = 0x%08x\nsize = 0x%x\n%s\n", type, start,
                size, isPrivate ? "private = yes\n" : "");
  return text;
}

/// The image every test starts from: a BVDT naming a newer version, a fill and one marker byte per block.
inline std::vector<uint8_t> baseImage(uint8_t fill = 0xA5) {
  imagetool::ImageDescription description;
  description.size = romSize;
  description.fill = fill;
  description.bvdtOffset = bvdtOffset;
  description.bvdt = imagetool::BvdtDescription{"KVO.DT1.0103", "KVO-DT1", {}, true, true};
  auto image = imagetool::buildBios(description);
  for (uint32_t offset = 0; offset < romSize; offset += blockSize)
    if (offset != bvdtOffset)
      image[offset] = static_cast<uint8_t>(offset / blockSize);
  return image;
}

class ExtrasTest : public EngineTest {
protected:
  /// Boots with the small part, `extra` profile sections and `regions` (the boot block and variable store when
  /// empty); writes the front-end, platform.ini (when given) and the image as new.bin.
  void prepare(const std::string &extra = "", const std::string &platformIni = "",
               const std::vector<uint8_t> &image = baseImage(), bool readOnly = false, std::string regions = "") {
    std::string text;
    for (const auto &profile : vp::detail::builtinProfiles())
      if (profile.name == "default")
        text = std::string(profile.text);
    for (const auto &[was, now] : edits_) {
      auto at = text.find(was);
      ASSERT_NE(at, std::string::npos) << was;
      text.replace(at, was.size(), now);
    }
    auto from = text.find("[qelsa.flash]");
    auto to = text.find("[acpi.table]");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    if (regions.empty())
      regions = regionSection(0x00, bootBlockStart, bootBlockSize) + regionSection(0x02, variableStart, variableSize);
    if (!kvoProcessor_)
      text.replace(text.find("KvoGenuine!!"), 12, "OtherVendor!");
    text.replace(from, to - from, "[qelsa.flash]\nsize = 256K\nblocks = 4K*64\n\n" + regions);
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("extras", text + "\n" + extra));
    firmware_ = &platform_->boot();
    dir_ = std::filesystem::temp_directory_path() /
           ("extras-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "EFI/TOOLS");
    write("EFI/TOOLS/FLASH.efi", std::vector<uint8_t>(512, 0x4D));
    if (!platformIni.empty())
      write("EFI/TOOLS/platform.ini", std::vector<uint8_t>(platformIni.begin(), platformIni.end()));
    write("EFI/TOOLS/new.bin", image);
    volume_ = &firmware_->addVolume({"FS", dir_, false, readOnly});
    image_ = image;
    before_ = flash();
  }
  void write(const std::string &relative, const std::vector<uint8_t> &data) {
    std::ofstream(dir_ / relative, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  std::vector<uint8_t> fileBytes(const std::string &relative) {
    auto text = readFile(relative);
    return {text.begin(), text.end()};
  }
  vp::engine::FrontEndResult run(std::vector<std::u16string> arguments = {u"new.bin"}) {
    arguments.insert(arguments.begin(), u"FLASH");
    qelsa().clearCalls();
    return runEngine(requiredBlocks(""), u"\\EFI\\TOOLS\\FLASH.EFI", arguments);
  }
  std::vector<uint8_t> flash() {
    auto bytes = qelsa().flash().contents();
    return {bytes.begin(), bytes.end()};
  }
  std::string screen() { return firmware_->conOut().transcript(); }
  bool shows(const std::string &text) { return plain(screen()).find(plain(text)) != std::string::npos; }
  static std::string plain(std::string text) {
    std::erase(text, '\r');
    return text;
  }
  vp::qelsa::QelsaFirmware &qelsa() { return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>(); }
  /// The first part offsets where the flash differs from `expected`, for failure messages.
  std::string differences(const std::vector<uint8_t> &expected) {
    auto now = flash();
    std::string out;
    for (size_t at = 0, shown = 0; at < now.size() && at < expected.size() && shown < 8; ++at)
      if (now[at] != expected[at]) {
        char line[64];
        std::snprintf(line, sizeof line, "0x%zx: %02x not %02x\n", at, now[at], expected[at]);
        out += line;
        ++shown;
      }
    return out;
  }
  /// Whether the flash holds `expected` at the part offset.
  bool flashHolds(uint32_t offset, const std::vector<uint8_t> &expected) {
    auto now = flash();
    return offset + expected.size() <= now.size() && std::equal(expected.begin(), expected.end(), now.begin() + offset);
  }

  /// Puts bytes into the running flash at a part offset, as the factory left them.
  void pokeFlash(uint32_t offset, const std::vector<uint8_t> &bytes) {
    auto contents = qelsa().flash().contents();
    ASSERT_LE(offset + bytes.size(), contents.size());
    std::copy(bytes.begin(), bytes.end(), contents.begin() + offset);
    before_ = flash();
  }

  /// Profile text replaced before the boot: (text, replacement).
  std::vector<std::pair<std::string, std::string>> edits_;
  /// The platform's processor: a Kvo one has no descriptor region map.
  bool kvoProcessor_ = true;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> before_;
};

} // namespace flash::test::extras
