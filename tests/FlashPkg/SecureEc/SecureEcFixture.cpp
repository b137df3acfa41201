/*
 * Builds each test's board from the built-in default profile with its flash cut to 256 KiB,
 * applies edits_ and the test's extra sections, boots it, and fills a per-test temporary folder
 * that serves as the volume holding the tool, platform.ini and the image. prepare must come first:
 * it sets platform_, firmware_, dir_ and volume_, and snapshots the flash and EC bytes into
 * before_ and ecBefore_. rebootBoard boots the same platform again and re-adds the volume over the
 * same folder. run puts the program name first and clears the recorded firmware calls, so each
 * run's calls stand alone for callsTo and functions.
 */
#include "SecureEcFixture.h"

#include <filesystem>
#include <fstream>

#include "Tools/ImageTool/ImageTool.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/BuiltinProfiles.h"

namespace flash::test {

namespace {

const std::u16string kProgram = u"FLASH";

/// The default profile with the small part in place of the 16 MiB one.
std::string smallFlashProfile() {
  std::string text;
  // If several built-in profiles were named "default", the last one would win; if none were, text
  // stays empty and the checks below fail.
  for (const auto &profile : vp::detail::builtinProfiles())
    if (profile.name == "default")
      text = std::string(profile.text);
  auto from = text.find("[qelsa.flash]");
  auto to = text.find("[acpi.table]");
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  // Everything from [qelsa.flash] up to [acpi.table] is replaced, so any other keys in that
  // section are dropped. 64 blocks of 4K make the 256K size.
  text.replace(from, to - from, "[qelsa.flash]\nsize = 256K\nblocks = 4K*64\n\n");
  return text;
}

} // namespace

std::vector<uint8_t> smallBios(const std::string &version, uint8_t fill) {
  imagetool::ImageDescription description;
  description.size = kRomSize;
  description.fill = fill;
  description.bvdtOffset = kBvdtOffset;
  description.bvdt = imagetool::BvdtDescription{version, "KVO-DT1", {}, true, true};
  return imagetool::buildBios(description);
}

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t at = 0; at < size; ++at)
    bytes[at] = static_cast<uint8_t>((at * 7 + (at >> 10) + seed) ^ 0x3C);
  return bytes;
}

void FlashRunTest::prepare(const std::string &extra, const std::string &platformIni,
                           const std::vector<uint8_t> &image) {
  auto text = smallFlashProfile();
  // Each edit replaces only its first match, in order. A missing match stops prepare through
  // ASSERT before anything boots.
  for (const auto &[from, to] : edits_) {
    auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("secure-ec", text + "\n" + extra));
  firmware_ = &platform_->boot();
  // The random seed and test name keep concurrent or repeated runs apart; remove_all clears files
  // left by a previous case.
  dir_ = std::filesystem::temp_directory_path() /
         ("secure-ec-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_ / "EFI/TOOLS");
  volume_ = &firmware_->addVolume({"FS", dir_, false, false});
  write("EFI/TOOLS/FLASH.efi", std::vector<uint8_t>(512, 0x4D));
  write("EFI/TOOLS/platform.ini", std::vector<uint8_t>(platformIni.begin(), platformIni.end()));
  write("EFI/TOOLS/new.bin", image);
  // Taken after the boot and before any run, so tests compare against the board as the tool found
  // it.
  before_ = flash();
  ecBefore_ = ec();
}

void FlashRunTest::rebootBoard() {
  firmware_ = &platform_->boot();
  volume_ = &firmware_->addVolume({"FS", dir_, false, false});
}

vp::engine::FrontEndResult FlashRunTest::run(std::vector<std::u16string> arguments) {
  arguments.insert(arguments.begin(), kProgram);
  // Without this, callsTo would also count calls from an earlier run on the same board.
  qelsa().clearCalls();
  return runEngine(requiredBlocks(""), u"\\EFI\\TOOLS\\FLASH.EFI", arguments);
}

void FlashRunTest::write(const std::string &relative, const std::vector<uint8_t> &data) {
  std::filesystem::create_directories((dir_ / relative).parent_path());
  std::ofstream(dir_ / relative, std::ios::binary)
      .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> FlashRunTest::flash() {
  auto bytes = qelsa().flash().contents();
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> FlashRunTest::ec() {
  auto bytes = qelsa().ecContents();
  return {bytes.begin(), bytes.end()};
}

std::string FlashRunTest::screen() {
  auto text = firmware_->conOut().transcript();
  // Carriage returns are stripped so expectations can use plain "\n".
  std::erase(text, '\r');
  return text;
}

bool FlashRunTest::shows(const std::string &text) {
  std::string plain = text;
  std::erase(plain, '\r');
  return screen().find(plain) != std::string::npos;
}

vp::qelsa::QelsaFirmware &FlashRunTest::qelsa() {
  return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>();
}

std::vector<uint8_t> FlashRunTest::functions() {
  std::vector<uint8_t> out;
  // Every function numbered 80h or above is dropped, not only 80h to 84h.
  for (const auto &call : qelsa().calls())
    if (call.function < 0x80)
      out.push_back(call.function);
  return out;
}

} // namespace flash::test
