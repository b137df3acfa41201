/*
 * Sets up each engine test. boot takes the built-in "default" profile text, swaps in the CPU
 * vendor, replaces the lines for the given keys and appends the extra sections. It then boots a
 * platform and mounts a new temporary folder as the volume. makeFolder, runEngine and readFile all
 * work on that folder and volume, so they need boot first. runEngine runs the host front-end
 * inside the firmware, using the fixture's unattended, later-run and command settings. TearDown
 * drops the firmware and platform and deletes the folder.
 */
#include "EngineFixture.h"

#include <dlfcn.h>

#include <fstream>
#include <random>
#include <sstream>

#include "VirtualPlatform/Profiles/BuiltinProfiles.h"

namespace flash::test {

// Copies the characters only; no terminating zero is added.
std::vector<uint8_t> bytesOf(const std::string &text) {
  return {text.begin(), text.end()};
}

std::vector<vp::engine::Block> requiredBlocks(const std::string &ini) {
  // The image block is 0x10000 bytes of 0xFF. The configuration block is the raw text. Both blocks
  // pass 0 as their third field.
  return {{"$_WFLASH_BIOSIMG", std::vector<uint8_t>(0x10000, 0xFF), 0}, {"$_WFLASH_INI_IMG", bytesOf(ini), 0}};
}

std::string iniWithLog(int level) {
  return "[Log_file]\nFlag=1\nLevel=" + std::to_string(level) + "\nFileName=OrvaneFlash.Log\n";
}

void EngineTest::TearDown() {
  // firmware_ points into the platform, so it is cleared before the platform is destroyed.
  firmware_ = nullptr;
  platform_.reset();
  if (!dir_.empty()) {
    std::filesystem::remove_all(dir_);
  }
}

vp::Firmware &EngineTest::boot(const std::string &extra, const std::string &vendor,
                               const std::vector<std::string> &replace) {
  std::string text;
  // If several profiles are named "default", the last one wins; if none is, the text stays empty.
  for (const auto &profile : vp::detail::builtinProfiles()) {
    if (profile.name == "default") {
      text = std::string(profile.text);
    }
  }
  // Only the first vendor marker is replaced. The 12 is the marker's length, so a vendor string of
  // another length makes the text grow or shrink.
  auto at = text.find("KvoGenuine!!");
  if (at != std::string::npos) {
    text.replace(at, 12, vendor);
  }
  for (const auto &line : replace) {
    // A line "k = v" gives the key "k =", and only the first match is replaced, up to but not
    // including its newline. Keys that are not found are ignored.
    auto key = line.substr(0, line.find(' ')) + " =";
    auto keyAt = text.find(key);
    if (keyAt != std::string::npos) {
      text.replace(keyAt, text.find('\n', keyAt) - keyAt, line);
    }
  }
  // The newline keeps the extra sections from joining the default's last line.
  platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("engine-test", text + "\n" + extra));
  firmware_ = &platform_->boot();
  std::random_device random;
  // Each boot gets its own folder, named with a random_device number, so repeated boots within one
  // test do not share files.
  dir_ = std::filesystem::temp_directory_path() / ("engine-test-" + std::to_string(random()));
  std::filesystem::create_directories(dir_);
  volume_ = &firmware_->addVolume({"FS", dir_, false, false});
  return *firmware_;
}

void EngineTest::makeFolder(const std::string &relative) {
  std::filesystem::create_directories(dir_ / relative);
}

vp::engine::FrontEndResult EngineTest::runEngine(const std::vector<vp::engine::Block> &blocks,
                                                 const std::u16string &path, std::vector<std::u16string> arguments) {
  vp::engine::FrontEndResult result;
  // result is filled through the reference capture. outcome_ records how the firmware run ended.
  outcome_ = firmware_->run([&] {
    vp::engine::FrontEndOptions options;
    options.volume = volume_;
    options.frontEndPath = path;
    options.arguments = std::move(arguments);
    options.blocks = blocks;
    options.unattended = unattended_;
    options.laterRuns = laterRuns_;
    options.onCommand = onCommand_;
    result = vp::engine::runFrontEnd(*firmware_, options);
  });
  return result;
}

WFLASH_GLOBAL *EngineTest::globalOf(EFI_HANDLE image) {
  auto *record = firmware_->image(image);
  // Returns null for an unknown image or one without a loaded library; otherwise dlsym looks up
  // the engine's gFlash symbol in that image's own library.
  if (record == nullptr || record->library == nullptr) {
    return nullptr;
  }
  return static_cast<WFLASH_GLOBAL *>(dlsym(record->library, "gFlash"));
}

std::string EngineTest::readFile(const std::string &relative) const {
  // If the file is missing, nothing is copied and an empty string is returned.
  std::ifstream in(dir_ / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace flash::test
