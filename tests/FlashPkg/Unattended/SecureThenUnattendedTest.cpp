// The settings a secure flash leaves for the firmware's own update path, over
// a real reset: the shell flow on a secure board hands a capsule over and, once
// the firmware accepted it, keeps its configuration in "FlashINISettings"; the
// next boot applies the capsule, and the unattended flow of that boot runs with
// the kept settings and deletes them. Evidence: variables, flash bytes, the
// console, the completion the firmware was asked for, the log files.
#include <optional>

#include "Tools/ImageTool/ImageTool.h"
#include "UpdatesFixture.h"

namespace flash::test {
namespace {

const EFI_GUID kIniGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
const std::vector<uint8_t> kKey = {0x51, 0xA7, 0x0C, 0xDE, 0x42, 0x19, 0x77, 0x3B};
const std::vector<uint8_t> kOtherKey = {0x01, 0x02};
const std::string kSecureBoard = "[qelsa.secure]\nkey = 51a70cde4219773b\naction = 1\n";

// The shell run's platform.ini: sections for this run only, and the settings for the next boot
// (shut down after the flash, a log of its own).
const std::string kShellIni = "[Version]\nVer=1\n"
                              "; kept for the next boot\n"
                              "[FlashComplete]\nAction=1\n"
                              "[UpdateOEMME]\nMEFileName=\n"
                              "[Log_file]\nFlag=1\nLevel=4\nFileName=Capsule.Log\n";
const std::string kStored = "[flashcomplete]\naction=1\n[log_file]\nflag=1\nlevel=4\nfilename=Capsule.Log\n";
// The configuration the unattended driver carries: reboot, and a log named apart.
const std::string kDriverIni = "[FlashComplete]\nAction=2\n[Log_file]\nFlag=1\nLevel=4\nFileName=Unattended.Log\n";

class SecureThenUnattended : public UpdatesTest {
protected:
  std::optional<std::string> storedSettings() {
    char data[4096];
    UINTN size = sizeof data;
    uint32_t attributes = 0;
    if (firmware_->variables().get(u"FlashINISettings", &kIniGuid, &attributes, &size, data) != EFI_SUCCESS)
      return std::nullopt;
    EXPECT_EQ(attributes, 7u);
    return std::string(data, size);
  }
  /// The driver's blocks for the next boot: no firmware image, a PDT image.
  vp::engine::FrontEndResult runUnattended() {
    unattended_ = true;
    qelsa().clearCalls();
    std::vector<vp::engine::Block> blocks = {{"$_WFLASH_BIOSIMG", {}, 0},
                                             {"$_WFLASH_INI_IMG", bytesOf(kDriverIni), 0},
                                             {"$_WFLASH_PDT_IMG", std::vector<uint8_t>(0x1000, 0x5D), 0}};
    return runEngine(blocks, u"\\EFI\\TOOLS\\FLASH.EFI", {u"FLASH"});
  }
};

TEST_F(SecureThenUnattended, NextBootRunsWithTheSettingsOfAnAcceptedCapsuleAndDeletesThem) {
  struct Case {
    const char *label;
    std::vector<uint8_t> key;
    bool accepted;
  };
  const Case cases[] = {
      {"accepted capsule", kKey, true},
      {"capsule signed with another key", kOtherKey, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const auto bios = newBios(0x3C);
    prepare(kSecureBoard, imagetool::signCapsule(imagetool::buildSecure({{imagetool::biosTag, bios}}), c.key));
    write("EFI/TOOLS/platform.ini", bytesOf(kShellIni));
    // Boot 1: the shell flow hands the capsule over.
    unattended_ = false;
    auto shell = run();
    EXPECT_EQ(shell.mainResult, c.accepted) << screen();
    EXPECT_EQ(qelsa().capsuleVerdicts(), std::vector<bool>{c.accepted}) << screen();
    EXPECT_EQ(flash(), before_) << "the tool writes no block of a secure image";
    if (c.accepted) {
      EXPECT_EQ(storedSettings(), kStored) << "only what the next boot needs, normalised";
    } else {
      EXPECT_EQ(storedSettings(), std::nullopt) << "a refused capsule leaves no settings behind";
    }
    // The shell run's log goes, so that the next boot's shows afresh.
    EXPECT_TRUE(exists("EFI/TOOLS/CapsuleDriver.Log"));
    std::filesystem::remove(dir_ / "EFI/TOOLS/CapsuleDriver.Log");

    // Boot 2: the firmware applies an accepted capsule at power-on; the unattended driver runs.
    reboot();
    EXPECT_EQ(flash(), c.accepted ? bios : before_);
    auto unattended = runUnattended();
    EXPECT_TRUE(unattended.mainResult) << screen();
    EXPECT_TRUE(shows("Updating PDT completed.")) << screen();
    ASSERT_EQ(qelsa().completions().size(), 1u);
    if (c.accepted) {
      // The kept settings replace the driver's own: shut down, and the shell run's log.
      EXPECT_EQ(qelsa().completions()[0].action, 1);
      EXPECT_EQ(outcome_.reason, "flash complete (16h): shutdown");
      EXPECT_TRUE(exists("EFI/TOOLS/CapsuleDriver.Log"));
      EXPECT_FALSE(exists("EFI/TOOLS/UnattendedDriver.Log"));
    } else {
      EXPECT_EQ(qelsa().completions()[0].action, 2);
      EXPECT_EQ(outcome_.reason, "flash complete (16h): reboot");
      EXPECT_FALSE(exists("EFI/TOOLS/CapsuleDriver.Log"));
      EXPECT_TRUE(exists("EFI/TOOLS/UnattendedDriver.Log"));
    }
    EXPECT_EQ(storedSettings(), std::nullopt) << "the unattended run deletes what it read";

    // Boot 3: nothing is kept any more; the driver's own settings hold again.
    reboot();
    runUnattended();
    ASSERT_EQ(qelsa().completions().size(), 1u);
    EXPECT_EQ(qelsa().completions()[0].action, 2);
    TearDown();
  }
}

} // namespace
} // namespace flash::test
