// `vp run` with the setup page, as a user runs it from the README: the walk
// to ReadyToBoot sends the S3 close message, a key script that runs out in a
// form says so, and a driver whose entry fails is named with its status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tools/VpCli/Verbs.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace {

namespace fs = std::filesystem;

class SetupRun : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("setup-run-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// The README's board: the default profile on a processor the page runs on, [soc_setup] as given.
  std::string profile(const std::string &socSetup = "") {
    std::string text(*vp::builtinProfileText("default"));
    auto replace = [&](const std::string &from, const std::string &to) {
      auto at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    };
    replace("cpu.family = 0x1F\n", "cpu.family = 0x17\n");
    replace("cpu.model = 0x01\n", "cpu.model = 0x98\n");
    text += "\n[soc_setup]\n" + socSetup +
            "\n[cpuid]\nleaf = 0xBACCD00B\nsubleaf = 2\nebx = 1\n"
            "\n[msr]\naddress = 0xC0010058\nvalue = 0xE0000021\n";
    auto path = dir_ / "setup.profile";
    std::ofstream(path) << text;
    return path.string();
  }
  int run(vp::cli::Args args) {
    args.insert(args.begin(), "run");
    out_.str("");
    err_.str("");
    return vp::cli::runVerb(args, out_, err_);
  }
  bool shows(const std::string &text) const { return out_.str().find(text) != std::string::npos; }

  fs::path dir_;
  std::ostringstream out_, err_;
};

const std::string toSata = "{DOWN}{DOWN}{DOWN}{DOWN}{ENTER}{DOWN}{DOWN}{DOWN}{ENTER}";

TEST_F(SetupRun, TheReadmeWalkSendsTheS3CloseMessage) {
  EXPECT_EQ(run({"--profile", profile(), "--trace", "--keys", toSata + "-{F10}{ESC}{ESC}{ESC}", "SocSetupDxe", "@setup",
                 "@ready-to-boot"}),
            0)
      << out_.str() << err_.str();
  EXPECT_TRUE(shows("setup: variable \"KvoSetup\" offset 226: 0x0f -> 0x01")) << out_.str();
  EXPECT_TRUE(shows("SMM communication: 40 bytes")) << out_.str();
  EXPECT_FALSE(shows("0xa0826")) << out_.str();
  EXPECT_TRUE(shows("image SocSetupDxe returned Success")) << out_.str();
}

TEST_F(SetupRun, AKeyScriptThatRunsOutInAFormSaysSo) {
  run({"--profile", profile(), "--keys", toSata, "SocSetupDxe", "@setup"});
  EXPECT_TRUE(shows("setup: WaitForEvent on ConIn.WaitForKey: waiting for a key that the key script does not hold\n"
                    "setup: left\n"))
      << out_.str();
}

TEST_F(SetupRun, AFailedEntryIsNamedWithItsStatus) {
  const struct {
    const char *socSetup;
    const char *line; // empty: no entry-failure line
  } cases[] = {{"defaults_request = absent\n", "vp run: SocSetupDxe: entry failed: Not Found\n"},
               {"defaults_request = error\n", "vp run: SocSetupDxe: entry failed: Device Error\n"},
               {"", ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.socSetup);
    run({"--profile", profile(c.socSetup), "--trace", "SocSetupDxe"});
    if (*c.line != 0) {
      EXPECT_TRUE(shows(c.line)) << out_.str();
    } else {
      EXPECT_FALSE(shows("entry failed")) << out_.str();
    }
  }
  EXPECT_TRUE(shows("image SocSetupDxe returned Success")) << out_.str();
}

} // namespace
