// `vp flash` as a user runs it: the usage names every block the engine can
// carry, and `-pbi:` writes the regions of one type from a file, each region
// whole even when two share a flash block, or says on the screen why not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Tools/EngineImage/EngineImage.h"
#include "Tools/VpCli/Verbs.h"
#include "VirtualPlatform/Profiles/Profile.h"

namespace {

namespace fs = std::filesystem;

// Each tag the engine image knows must show in the usage on a line of its own, as "  --name FILE
// ", so a tag added without its option fails here.
TEST(FlashVerbUsage, NamesEveryBlockTheEngineCarries) {
  std::ostringstream out, err;
  ASSERT_EQ(vp::cli::runVerb({"flash", "--help"}, out, err), 0);
  for (const auto &known : vp::engine::knownTags())
    EXPECT_NE(out.str().find("\n  --" + std::string(known.name) + " FILE "), std::string::npos) << known.name << "\n"
                                                                                                << out.str();
}

// The default board with two regions of type 30h in one 64 KiB block: 0x9000 bytes, then 0x2000.
constexpr uint32_t kFirst = 0xFF100000, kFirstSize = 0x9000, kSecondSize = 0x2000;
// The part file is 16 MiB and ends at 4 GiB, so an address maps to file offset address −
// kPartBase, and kFirst lands at 0x100000. The two regions end at 0xFF10B000, so both lie in the
// 64 KiB block that starts at 0xFF100000.
constexpr uint32_t kPartBase = 0xFF000000;

class FlashVerbRegions : public ::testing::Test {
protected:
  // Each test gets a fresh directory, named after the seed and the test and emptied first. It
  // holds the volume with its FLASH.EFI and a profile: the built-in default board plus two type
  // 30h regions placed back to back.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pbi-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "esp");
    write("esp/FLASH.EFI", std::string(512, 'M'));
    std::string profile(*vp::builtinProfileText("default"));
    char regions[200];
    std::snprintf(regions, sizeof regions,
                  "\n[qelsa.region]\ntype = 0x30\nstart = 0x%X\nsize = 0x%X\n\n[qelsa.region]\ntype = 0x30\nstart = "
                  "0x%X\nsize = 0x%X\n",
                  kFirst, kFirstSize, kFirst + kFirstSize, kSecondSize);
    write("pbi.profile", profile + regions);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string &name, const std::string &bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string &name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every run uses the same profile, maps the volume directory as FS0, keeps the part in part.bin,
  // gives the key y, and passes the test's own arguments after "--". out_ is cleared each time;
  // err_ is not.
  int flash(const std::vector<std::string> &arguments) {
    vp::cli::Args args{"flash",
                       "--profile",
                       (dir_ / "pbi.profile").string(),
                       "--volume",
                       "FS0=" + (dir_ / "esp").string(),
                       "--flash-file",
                       (dir_ / "part.bin").string(),
                       "--keys",
                       "y",
                       "--"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    out_.str("");
    return vp::cli::runVerb(args, out_, err_);
  }
  bool shows(const std::string &text) const { return out_.str().find(text) != std::string::npos; }

  fs::path dir_;
  std::ostringstream out_, err_;
};

// The file is exactly 0x9000 + 0x2000 = 0xB000 bytes in two patterns, so each region must receive
// its own share whole.
TEST_F(FlashVerbRegions, TwoRegionsInOneBlockBothLandWhole) {
  write("esp/pbi.bin", std::string(kFirstSize, '\xA5') + std::string(kSecondSize, '\x5A'));
  ASSERT_EQ(flash({"pbi.bin", "-pbi:30"}), 0) << out_.str();
  auto part = read("part.bin");
  ASSERT_EQ(part.size(), 16u << 20);
  EXPECT_EQ(part.substr(kFirst - kPartBase, kFirstSize), std::string(kFirstSize, '\xA5'));
  EXPECT_EQ(part.substr(kFirst - kPartBase + kFirstSize, kSecondSize), std::string(kSecondSize, '\x5A'));
}

TEST_F(FlashVerbRegions, RefusalsSayWhyOnTheScreen) {
  struct Case {
    const char *label;
    size_t size;
    const char *type;
    const char *shown;
  };
  // The first file is one byte over the 0xB000 bytes the two regions hold; the profile has no
  // region of type 31h.
  const Case cases[] = {
      {"one byte more than the regions", kFirstSize + kSecondSize + 1, "30",
       "Error: The image is larger than the protected regions of type 0x30.\n       (image 0xB001 bytes, regions "
       "0xB000 bytes)\n"},
      {"no region of the type", 0x100, "31", "Error: The platform has no protected region of type 0x31."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    write("esp/pbi.bin", std::string(c.size, '\x11'));
    // Both refusals exit with 3, print their reason to out_, and leave the first 0x100 bytes of
    // the first region without the file's 0x11 pattern.
    EXPECT_EQ(flash({"pbi.bin", std::string("-pbi:") + c.type}), 3) << out_.str();
    EXPECT_TRUE(shows(c.shown)) << out_.str();
    EXPECT_NE(read("part.bin").substr(kFirst - kPartBase, 0x100), std::string(0x100, '\x11')) << "nothing written";
  }
}

} // namespace
