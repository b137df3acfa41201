// A fresh platform boot per test with the library tables pointing at it, and
// the engine's option records at their defaults; helpers to load a
// configuration text and to parse a command line as the main flow does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EngineDouble.h"
#include "LibraryBootTest.h"

#include <FlashEngineGlobal.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include "ArgFltrBrick/ArgFltrBrick.h"
#include "CommandLine.h"
#include "IniFile.h"
#include "IniSettings.h"
#include "wFlash.h"

namespace options::test {

using flash::testing::narrow;
using flash::testing::wide;

class OptionsTest : public flash::testing::LibraryBootTest {
protected:
  void SetUp() override {
    bootLibraries("options");
    ZeroMem(&gFlash, sizeof(gFlash));
    ResetOptions(&gFlash.Options);
    ResetIniSettings();
    // The product's own start-up gives the settings and the platform's defaults.
    InitialFunctionalSwitch(FALSE);
    engine().clear();
  }

  void TearDown() override {
    FreeIniText();
    LibraryBootTest::TearDown();
  }

  /// LoadOption on a copy of the text; returns the normalised text.
  std::string load(const std::string &text) {
    std::vector<CHAR8> buffer(text.begin(), text.end());
    UINT32 length = static_cast<UINT32>(buffer.size());
    LoadOption(buffer.empty() ? nullptr : buffer.data(), &length);
    return std::string(buffer.data(), length);
  }

  /// Keeps a normalised copy of the text for the readers, without reading keys.
  void keep(const std::string &text) {
    std::vector<CHAR8> buffer(text.begin(), text.end());
    UINT32 length = static_cast<UINT32>(buffer.size());
    NormalizeIniText(buffer.data(), &length);
    ASSERT_EQ(KeepIniText(buffer.data(), length), EFI_SUCCESS);
  }

  struct ParseResult {
    bool accepted;
    std::string image;
    std::string joined;
    std::string rejected;
  };

  /// ParseCommandLine with argument 0 "flash.efi" followed by the given arguments.
  ParseResult parse(const std::vector<std::string> &arguments, bool fromPackage = false,
                    const char *packageOptions = nullptr) {
    std::vector<std::u16string> storage{u"flash.efi"};
    for (const std::string &argument : arguments)
      storage.push_back(wide(argument));
    std::vector<CHAR16 *> argv;
    for (std::u16string &argument : storage)
      argv.push_back(argument.data());
    CHAR16 image[WFLASH_IMAGE_NAME_CHARS];
    CHAR16 joined[WFLASH_JOINED_LINE_CHARS];
    CHAR16 rejected[WFLASH_REJECTED_ARG_CHARS];
    BOOLEAN ok = ParseCommandLine(static_cast<UINT32>(argv.size()), argv.data(), fromPackage, packageOptions, image,
                                  joined, rejected);
    EXPECT_TRUE(gFlash.Options.ImageFile == nullptr || gFlash.Options.ImageFile == image);
    gFlash.Options.ImageFile = nullptr; // the buffer ends with this call
    return {ok != FALSE, narrow(image), narrow(joined), narrow(rejected)};
  }

  /// ParseArgument on one token after an options reset.
  bool token(const std::string &text) {
    ResetOptions(&gFlash.Options);
    std::u16string wideText = wide(text);
    return ParseArgument(wideText.c_str()) != FALSE;
  }
};

} // namespace options::test
