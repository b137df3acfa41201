// Runs the flash engine on the virtual platform: a profile (the built-in
// default plus extra sections), a volume in a temporary folder, the engine's
// blocks and the host front-end.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <FlashEngineGlobal.h>
#include <gtest/gtest.h>

#include "Tools/EngineImage/EngineImage.h"
#include "Tools/EngineImage/HostFrontEnd.h"
#include "VirtualPlatform/Devices/Engine/EngineSupport.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace flash::test {

std::vector<uint8_t> bytesOf(const std::string &text);

/// The two required blocks: a small image of 0xFF and the configuration text.
std::vector<vp::engine::Block> requiredBlocks(const std::string &ini);

/// Configuration text with the log on at a level.
std::string iniWithLog(int level);

class EngineTest : public ::testing::Test {
protected:
  void TearDown() override;

  /// Boots the default profile with `extra` appended, `vendor` as CPU vendor and
  /// each "key = value" of `replace` in place of the default's line for that key.
  vp::Firmware &boot(const std::string &extra = "", const std::string &vendor = "KvoGenuine!!",
                     const std::vector<std::string> &replace = {});
  /// The front-end's folder on the volume, created on the host side.
  void makeFolder(const std::string &relative);
  vp::engine::FrontEndResult runEngine(const std::vector<vp::engine::Block> &blocks,
                                       const std::u16string &path = u"\\EFI\\TOOLS\\FLASH.EFI",
                                       std::vector<std::u16string> arguments = {u"FLASH.EFI"});
  /// The engine's global state inside a loaded image (its own copy of the module).
  WFLASH_GLOBAL *globalOf(EFI_HANDLE image);
  std::string readFile(const std::string &relative) const;

  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
  vp::Volume *volume_ = nullptr;
  std::filesystem::path dir_;
  vp::BootOutcome outcome_;
  /// Run UefdIrureMain instead of ShellFlashMain.
  bool unattended_ = false;
  /// Argument lists of further runs of the front-end in the same engine instance.
  std::vector<std::vector<std::u16string>> laterRuns_;
  /// Runs a command line the engine hands to the shell.
  std::function<void(const std::u16string &)> onCommand_;
};

} // namespace flash::test
