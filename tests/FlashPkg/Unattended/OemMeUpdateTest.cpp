// The OEM ME update ahead of a shell flash: the utility runs through the
// shell on "TempFile.nsh", what it leaves in "error.log" is shown as a
// warning, and no temporary file stays. The shell here is the host
// front-end's stand-in: it runs what the test makes of the command.
#include <fstream>
#include <optional>

#include "Tools/PackageTool/PackageTool.h"
#include "UpdatesFixture.h"

namespace flash::test {
namespace {

// With the default Command the script the tests expect is "FwUpdLcl.efi -f me.bin -allowsv ": the
// utility name, "-f", the MEFileName value, the Command text and one trailing space.
std::string oemMeIni(const std::string &command = "-allowsv") {
  return "[UpdateOEMME]\nMEFileName=me.bin\nCommand=" + command + "\n";
}

// Each test sets onCommand_, so every command the engine hands the shell is recorded in commands_,
// and the script's text is captured in script_ while the command runs.
class OemMeUpdate : public UpdatesTest {
protected:
  /// Board, image, platform.ini; the utility and the ME file when asked.
  void prepareOemMe(const std::string &ini, bool utility) {
    // The ME file is always written, so only the utility's presence differs between the cases that
    // use this.
    prepare("", newBios());
    write("EFI/TOOLS/platform.ini", bytesOf(ini));
    write("EFI/TOOLS/me.bin", std::vector<uint8_t>(0x100, 0x3C));
    if (utility)
      write("EFI/TOOLS/FwUpdLcl.efi", std::vector<uint8_t>(0x200, 0x4D));
  }
  /// The stand-in utility: keeps the script it was started on and leaves `errorLog` (none: no file).
  void utilityLeaves(std::optional<std::string> errorLog) {
    // TempFile.nsh is read inside the callback because the tests check afterwards that it no
    // longer exists; reading it after the run would find nothing.
    onCommand_ = [this, errorLog](const std::u16string &command) {
      commands_.push_back(command);
      script_ = readFile("EFI/TOOLS/TempFile.nsh");
      // error.log appears while the command runs, so the engine can only find it after the shell
      // returns; an empty optional writes no file at all.
      if (errorLog)
        write("EFI/TOOLS/error.log", bytesOf(*errorLog));
    };
  }
  std::vector<std::u16string> commands_;
  std::string script_;
};

// Without FwUpdLcl.efi in the folder the shell is never called, and the flash stays as before_,
// with no 0x15 calls, which the other tests tie to the flash going on.
TEST_F(OemMeUpdate, MissingUtilityStopsTheFlash) {
  prepareOemMe(oemMeIni(), false);
  utilityLeaves(std::nullopt);
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Warning! - utility FwUpdLcl.efi not found.\n")) << screen();
  EXPECT_TRUE(commands_.empty());
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
  EXPECT_EQ(flash(), before_);
}

TEST_F(OemMeUpdate, UtilityRunsOnTheScriptAndItsErrorLogIsShown) {
  struct Case {
    const char *label;
    std::optional<std::string> errorLog;
    std::string box; // empty: no warning box
  };
  // The 100000-byte log checks truncation: the expected text needs a run of 'h' ending right
  // before the closing rule, then a note naming both the full size and the 512 bytes shown.
  const std::string huge(100000, 'h');
  const Case cases[] = {
      {"no error.log", std::nullopt, ""},
      {"a complaint", std::string("ME update failed: code 8\n"),
       "\n ===== Warning (FwUpdLcl.efi) ========\n  ME update failed: code 8\n ===========================\n"},
      {"an empty error.log", std::string(), "\n ===== Warning (FwUpdLcl.efi) ========\n  \n ======"},
      {"a huge error.log", huge,
       "  " + std::string(511, 'h') +
           "\n ===========================\n  (error.log holds 100000 bytes; the first 512 "
           "are shown)\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    prepareOemMe(oemMeIni(), true);
    // The fixture object lives across loop iterations, so commands_ is cleared here and TearDown
    // at the end of each case resets the rest before the next prepare.
    commands_.clear();
    utilityLeaves(c.errorLog);
    auto result = run();
    EXPECT_TRUE(result.mainResult) << screen();
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0], u"TempFile.nsh");
    EXPECT_EQ(script_, "FwUpdLcl.efi -f me.bin -allowsv ");
    EXPECT_FALSE(exists("EFI/TOOLS/TempFile.nsh")) << "no temporary file stays";
    // The "an empty error.log" case still expects a box with an empty line, so the file's
    // presence, not its content, brings the warning.
    if (c.box.empty())
      EXPECT_FALSE(shows("===== Warning")) << screen();
    else
      EXPECT_TRUE(shows(c.box)) << screen();
    EXPECT_FALSE(qelsa().callsTo(0x15).empty()) << "the flash goes on after the utility";
    TearDown();
  }
}

// Every case must be refused before the shell runs: no command, no script left behind, flash
// unchanged.
TEST_F(OemMeUpdate, CommandLinesThatCouldChangeWhatRunsAreRefused) {
  struct Case {
    const char *label;
    std::string ini;
    const char *message;
  };
  const Case cases[] = {
      {"a redirection in Command", oemMeIni("-allowsv > fs0:\\evil.efi"), "must be a plain file name"},
      {"a second command", oemMeIni("-allowsv | rm me.bin"), "must be a plain file name"},
      {"a path as MEFileName", "[UpdateOEMME]\nMEFileName=..\\me.bin\nCommand=-x\n", "must be a plain file name"},
      {"over the script's line", oemMeIni(std::string(240, 'a')), "The OEM ME command line is too long"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    prepareOemMe(c.ini, true);
    commands_.clear();
    utilityLeaves(std::nullopt);
    auto result = run();
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows(c.message)) << screen();
    EXPECT_TRUE(commands_.empty());
    EXPECT_FALSE(exists("EFI/TOOLS/TempFile.nsh"));
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

/// A front-end package: the board's image, the [UpdateOEMME] configuration and the resources given.
std::vector<uint8_t> oemMePackage(std::vector<vp::package::NamedFile> resources) {
  // The package carries a 512-byte application, a new BIOS image, the default [UpdateOEMME] text
  // and the resources given.
  vp::package::PackageContents contents;
  contents.application = std::vector<uint8_t>(512, 0x4D);
  contents.rom = newBios();
  contents.ini = oemMeIni();
  contents.resources = std::move(resources);
  return vp::package::buildPackage(contents);
}

TEST_F(OemMeUpdate, UtilityAndMeFileComeOutOfThePackageForTheRunOnly) {
  const std::vector<uint8_t> utility(0x300, 0x55), me(0x180, 0x3D);
  // The folder starts empty, so the utility and the ME file can only come out of FLASH.efi.
  prepare("", {});
  write("EFI/TOOLS/FLASH.efi", oemMePackage({{"FwUpdLcl.efi", utility}, {"me.bin", me}}));
  std::vector<uint8_t> utilitySeen, meSeen;
  onCommand_ = [&](const std::u16string &command) {
    commands_.push_back(command);
    script_ = readFile("EFI/TOOLS/TempFile.nsh");
    utilitySeen = bytesOf(readFile("EFI/TOOLS/FwUpdLcl.efi"));
    meSeen = bytesOf(readFile("EFI/TOOLS/me.bin"));
  };
  auto result = run({});
  EXPECT_TRUE(result.mainResult) << screen();
  ASSERT_EQ(commands_, std::vector<std::u16string>{u"TempFile.nsh"});
  EXPECT_EQ(script_, "FwUpdLcl.efi -f me.bin -allowsv ");
  EXPECT_EQ(utilitySeen, utility) << "the utility was in the folder when the shell ran it";
  EXPECT_EQ(meSeen, me);
  for (const char *left : {"EFI/TOOLS/FwUpdLcl.efi", "EFI/TOOLS/me.bin", "EFI/TOOLS/TempFile.nsh"})
    EXPECT_FALSE(exists(left)) << left << " stays after the run";
  EXPECT_FALSE(qelsa().callsTo(0x15).empty()) << "the flash goes on after the utility";
}

TEST_F(OemMeUpdate, PackageWithoutTheUtilityOrTheMeFileStopsTheFlash) {
  struct Case {
    const char *label;
    std::vector<vp::package::NamedFile> resources;
    bool utilityInFolder;
    const char *message;
  };
  const std::vector<uint8_t> utility(0x300, 0x55), me(0x180, 0x3D);
  const Case cases[] = {
      {"no utility", {{"me.bin", me}}, false, "Warning! - utility (FwUpdLcl.efi) not found in current package.\n"},
      {"the utility only in the folder",
       {{"me.bin", me}},
       true,
       "Warning! - utility (FwUpdLcl.efi) not found in current package.\n"},
      {"no ME file", {{"FwUpdLcl.efi", utility}}, false, "Warning! - ME File (me.bin) not found in current package.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    prepare("", {});
    write("EFI/TOOLS/FLASH.efi", oemMePackage(c.resources));
    if (c.utilityInFolder)
      write("EFI/TOOLS/FwUpdLcl.efi", utility);
    commands_.clear();
    utilityLeaves(std::nullopt);
    auto result = run({});
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows(c.message)) << screen();
    EXPECT_TRUE(commands_.empty());
    EXPECT_FALSE(exists("EFI/TOOLS/TempFile.nsh"));
    // What came out of the package goes again; a utility of the folder's own stays.
    EXPECT_EQ(exists("EFI/TOOLS/FwUpdLcl.efi"), c.utilityInFolder);
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

} // namespace
} // namespace flash::test
