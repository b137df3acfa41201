// A new user's first runs through `vp flash` on the default board: the tool
// finds its own file whatever the case of its name, a refused run says why on
// the screen and in the log, and after the demo's flash and reboot the board
// reports the new version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <cstring>
#include <sstream>

#include "Tools/ImageTool/ImageTool.h"
#include "Tools/VpCli/Verbs.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t romSize = 0x1000000;
const std::string logName = "OrvaneFlashDriver.Log";

/// A user's platform.ini: both image checks on, AC required, a reboot at the end and the log on (errors only).
const std::string platformIni = "[AC_Adapter]\r\nFlag=1\r\n"
                                "[Platform_Check]\r\nFlag=1\r\n"
                                "[Bios_Version_Check]\r\nFlag=1\r\n"
                                "[FlashComplete]\r\nAction=2\r\n"
                                "[Log_file]\r\nFlag=1\r\nFileName=OrvaneFlash.Log\r\nLevel=0\r\n";

struct ImageSpec {
  uint32_t size = romSize;
  std::string model = "KVO-DT1";
  std::string version = "KVO.DT1.0103";
  bool bvdt = true;
};

class NewUserTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("newuser-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The front-end runs as a host module; its file on the volume is what the engine reads as its own.
    write("FLASH.EFI", std::string(512, 'M'));
    write("platform.ini", platformIni);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string &name, const std::string &bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void image(const std::string &name, const ImageSpec &spec) {
    imagetool::ImageDescription description;
    description.size = spec.size;
    description.bvdtOffset = imagetool::biosRegionBvdtOffset(spec.size);
    if (spec.bvdt)
      description.bvdt = imagetool::BvdtDescription{spec.version, spec.model, {}, true, true};
    auto bytes = imagetool::buildBios(description);
    write(name, {bytes.begin(), bytes.end()});
  }
  std::string read(const std::string &name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  /// `vp flash --volume FS0=DIR [--keys KEYS] -- ARGS`; the output lands in out_.
  int flash(const std::vector<std::string> &arguments, const std::string &keys = "") {
    vp::cli::Args args{"flash", "--volume", "FS0=" + dir_.string()};
    if (!keys.empty())
      args.insert(args.end(), {"--keys", keys});
    args.push_back("--");
    args.insert(args.end(), arguments.begin(), arguments.end());
    out_.str("");
    err_.str("");
    return vp::cli::runVerb(args, out_, err_);
  }
  bool shows(const std::string &text) const { return out_.str().find(text) != std::string::npos; }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(NewUserTest, ToolFileNamedInCapitalsIsReadAsItsOwn) {
  image("demo.bin", {});
  // Argument 0 is the name typed at the shell, "FLASH.EFI": the engine must not look for "FLASH.EFI.efi".
  EXPECT_EQ(flash({"demo.bin", "-u"}, "n"), 3) << out_.str();
  EXPECT_FALSE(shows("Cannot read the tool's own file")) << out_.str();
  EXPECT_TRUE(shows("Dangerous! Do you want to flash BIOS? (Y/N)")) << out_.str();
}

TEST_F(NewUserTest, ToolFileThatCannotBeReadSaysSo) {
  image("demo.bin", {});
  fs::remove(dir_ / "FLASH.EFI");
  EXPECT_EQ(flash({"demo.bin", "-u"}), 3);
  EXPECT_TRUE(shows("Error: Cannot read the tool's own file")) << out_.str();
  EXPECT_TRUE(shows("FLASH.EFI - Not Found")) << out_.str();
  EXPECT_FALSE(shows("Dangerous!")) << out_.str();
}

TEST_F(NewUserTest, ProfileThatTheMachineCannotBeBuiltFromIsReportedNotAborted) {
  // Each key is valid text; the device refuses it when the first boot builds the machine.
  struct Case {
    const char *section;
    const char *line;
    const char *key;
  };
  const Case cases[] = {
      {"[qelsa.flash]\n", "blocks = 64K*3\n", "blocks"},
      {"[qelsa.flash]\n", "part.selector = yes\n", "part.selector"},
      {"[qelsa]\n", "cmdbuf.reported = 0x80000000\n", "cmdbuf.reported"},
  };
  image("demo.bin", {});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::string profile(*vp::builtinProfileText("default"));
    profile.insert(profile.find(c.section) + std::strlen(c.section), c.line);
    write("bad.profile", profile);
    const std::string bad = (dir_ / "bad.profile").string();
    for (const vp::cli::Args &args :
         {vp::cli::Args{"flash", "--profile", bad, "--volume", "FS0=" + dir_.string(), "--", "demo.bin"},
          vp::cli::Args{"run", "--profile", bad, "SmokeDxe"}}) {
      out_.str("");
      err_.str("");
      EXPECT_EQ(vp::cli::runVerb(args, out_, err_), 2);
      EXPECT_EQ(err_.str().rfind("vp " + args[0] + ": ", 0), 0u) << err_.str();
      EXPECT_NE(err_.str().find(std::string("key '") + c.key + "'"), std::string::npos) << err_.str();
      EXPECT_FALSE(shows("Dangerous!")) << out_.str();
    }
  }
}

struct Refusal {
  const char *name;
  std::optional<ImageSpec> spec; // none: no image file at all
  const char *keys;
  const char *reason; // on the screen and in the log
};

void PrintTo(const Refusal &refusal, std::ostream *out) {
  *out << refusal.name;
}

class RefusalTest : public NewUserTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, SaysWhyOnTheScreenAndInTheLog) {
  const Refusal &refusal = GetParam();
  if (refusal.spec)
    image("new.bin", *refusal.spec);
  EXPECT_EQ(flash({"new.bin", "-u"}, refusal.keys), 3) << out_.str();
  auto screen = out_.str().substr(0, out_.str().find("== end of boot =="));
  EXPECT_NE(screen.find(refusal.reason), std::string::npos) << out_.str();
  EXPECT_NE(read(logName).find(refusal.reason), std::string::npos) << read(logName);
  EXPECT_FALSE(shows("boot ended: cold reset")) << "a refused run leaves the board as it was";
}

INSTANTIATE_TEST_SUITE_P(
    NewUser, RefusalTest,
    ::testing::Values(
        Refusal{"HalfTheRom", ImageSpec{romSize / 2}, "",
                "Error: Image Size too small. RomSize = 1000000, ImageSize = 800000"},
        Refusal{"TwiceTheRom", ImageSpec{romSize * 2}, "",
                "Error: Image Size too big. RomSize = 1000000, ImageSize = 2000000"},
        Refusal{"NoImageFile", std::nullopt, "", "Error: Cannot read the image file"},
        Refusal{"NoBvdt", ImageSpec{romSize, "", "", false}, "", "Error: Get image platform info - Unsupported"},
        Refusal{"OtherModel", ImageSpec{romSize, "KVO-NB9"}, "", "Model name not match."},
        Refusal{"OlderVersion", ImageSpec{romSize, "KVO-DT1", "KVO.DT1.0101"}, "", "Your BIOS is already the latest."},
        Refusal{"NoVersion", ImageSpec{romSize, "KVO-DT1", ""}, "",
                "The version of the ROM file or of the current BIOS is unknown."},
        Refusal{"AnsweredNo", ImageSpec{}, "n", "Exit by user."}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(NewUserTest, BoardReportsTheNewVersionAfterTheDemoFlash) {
  image("demo.bin", {});
  EXPECT_EQ(flash({"demo.bin", "-u"}, "y"), 0) << out_.str();
  EXPECT_TRUE(shows("boot ended: cold reset (flash complete (16h): reboot)")) << out_.str();
  EXPECT_TRUE(shows("next boot: firmware reports model KVO-DT1, version KVO.DT1.0103 (11h)")) << out_.str();
}

} // namespace
