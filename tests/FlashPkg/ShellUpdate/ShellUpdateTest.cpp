// Writing a new image from the shell: the host front-end runs the engine on
// the default profile whose flash part is cut to 256 KiB of 4 KiB blocks.
// The flash bytes, the calls the reference firmware served, the console
// cells and the log are the evidence.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "EngineFixture.h"
#include "Tools/ImageTool/ImageTool.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/BuiltinProfiles.h"

namespace flash::test {
namespace {

constexpr uint32_t romSize = 0x40000;
constexpr uint32_t romBase = 0xFFFC0000;
constexpr uint32_t blockSize = 0x1000;
constexpr uint32_t blockCount = romSize / blockSize;
constexpr uint32_t bvdtOffset = 0x10000;
// Protected: a boot block at the top and a variable store; the first block is private.
constexpr uint32_t bootBlockStart = 0xFFFFC000, bootBlockSize = 0x4000;
constexpr uint32_t variableStart = 0xFFFE0000, variableSize = 0x2000;

const std::u16string kProgram = u"FLASH";
const std::string kProgramFile = "EFI/TOOLS/FLASH.efi";
const std::string kImageFile = "EFI/TOOLS/new.bin";

std::string region(uint8_t type, uint32_t start, uint32_t size) {
  char text[120];
  std::snprintf(text, sizeof text, "[qelsa.region]\ntype = 0x%02x\nstart = 0x%08x\nsize = 0x%x\n", type, start, size);
  return text;
}

/// The default profile with the small part and its regions in place of the 16 MiB part.
std::string smallFlashProfile() {
  std::string text;
  for (const auto &profile : vp::detail::builtinProfiles()) {
    if (profile.name == "default") {
      text = std::string(profile.text);
    }
  }
  auto from = text.find("[qelsa.flash]");
  auto to = text.find("[acpi.table]");
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  std::string flash = "[qelsa.flash]\nsize = 256K\nblocks = 4K*64\n\n" + region(0x00, bootBlockStart, bootBlockSize) +
                      "\n" + region(0x02, variableStart, variableSize) + "\n";
  text.replace(from, to - from, flash);
  return text;
}

std::vector<uint8_t> newImage(const std::string &version = "KVO.DT1.0103", uint8_t fill = 0xA5,
                              const std::string &model = "KVO-DT1") {
  imagetool::ImageDescription description;
  description.size = romSize;
  description.fill = fill;
  description.bvdtOffset = bvdtOffset;
  description.bvdt = imagetool::BvdtDescription{version, model, {}, true, true};
  auto image = imagetool::buildBios(description);
  // A pattern that differs from block to block, so a block written at the wrong place shows.
  for (uint32_t offset = 0; offset < romSize; offset += blockSize) {
    if (offset != bvdtOffset) {
      image[offset] = static_cast<uint8_t>(offset / blockSize);
    }
  }
  return image;
}

bool inside(uint32_t address, uint32_t start, uint32_t size) {
  return address >= start && uint64_t{address} < uint64_t{start} + size;
}

class ShellUpdateTest : public EngineTest {
protected:
  /// Boots the small-flash profile with `extra`, makes the front-end's folder, platform.ini and the image.
  void prepare(const std::string &extra = "", const std::string &platformIni = "",
               const std::vector<uint8_t> &image = newImage()) {
    auto text = smallFlashProfile();
    for (const auto &[from, to] : edits_) {
      auto at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("shell-update", text + extra));
    firmware_ = &platform_->boot();
    dir_ = std::filesystem::temp_directory_path() /
           ("shell-update-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "EFI/TOOLS");
    volume_ = &firmware_->addVolume({"FS", dir_, false, false});
    write(kProgramFile, std::vector<uint8_t>(512, 0x4D));
    if (!platformIni.empty())
      write("EFI/TOOLS/platform.ini", std::vector<uint8_t>(platformIni.begin(), platformIni.end()));
    write(kImageFile, image);
    image_ = image;
    before_ = flash();
  }
  void write(const std::string &relative, const std::vector<uint8_t> &data) {
    std::ofstream(dir_ / relative, std::ios::binary)
        .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  vp::engine::FrontEndResult run(std::vector<std::u16string> arguments = {u"new.bin"}) {
    arguments.insert(arguments.begin(), kProgram);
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
  /// Block addresses of the 15h writes, in order.
  std::vector<uint32_t> writes() {
    std::vector<uint32_t> out;
    for (const auto &call : qelsa().callsTo(0x15))
      out.push_back(call.in[5]);
    return out;
  }
  /// The block whose bytes the flash holds: the image's or the old ones.
  bool blockIs(const std::vector<uint8_t> &expected, uint32_t index) {
    auto now = flash();
    return std::equal(now.begin() + index * blockSize, now.begin() + (index + 1) * blockSize,
                      expected.begin() + index * blockSize);
  }

  /// Every log file the engine left on the volume, concatenated.
  std::string logs() {
    std::string all;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir_))
      if (entry.path().extension() == ".Log" || entry.path().extension() == ".log")
        all += readFile(std::filesystem::relative(entry.path(), dir_).string());
    return all;
  }

  /// Profile lines replaced before the boot: (text, replacement).
  std::vector<std::pair<std::string, std::string>> edits_;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> before_;
};

using FlashWrite = ShellUpdateTest;
using ShellUpdate = ShellUpdateTest;

TEST_F(FlashWrite, ImageReplacesTheFlashOutsideTheProtectedRegions) {
  prepare();
  auto result = run();
  ASSERT_TRUE(result.ended);
  EXPECT_TRUE(result.mainResult) << screen();
  // Back in the firmware, the board takes the action the completion asked for.
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Reset);
  EXPECT_EQ(outcome_.reason, "flash complete (16h): reboot");
  for (uint32_t index = 0; index < blockCount; ++index) {
    uint32_t address = romBase + index * blockSize;
    bool kept = inside(address, bootBlockStart, bootBlockSize) || inside(address, variableStart, variableSize);
    EXPECT_TRUE(blockIs(kept ? before_ : image_, index)) << std::hex << address;
  }
  auto order = writes();
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.back(), romBase + bvdtOffset) << "the block with the BVDT goes last";
  EXPECT_EQ(std::count(order.begin(), order.end(), romBase + bvdtOffset), 1);
  for (uint32_t address : order) {
    EXPECT_FALSE(inside(address, bootBlockStart, bootBlockSize) || inside(address, variableStart, variableSize))
        << std::hex << address;
  }
  EXPECT_TRUE(shows("Update Progress: Completed  \n\n")) << screen();
  ASSERT_EQ(qelsa().completions().size(), 1u);
  EXPECT_EQ(qelsa().completions()[0].action, 2) << "reboot after a successful flash";
}

TEST_F(ShellUpdate, SmiSequenceOfASmallImage) {
  prepare();
  auto result = run();
  ASSERT_TRUE(result.mainResult) << screen();
  std::vector<uint8_t> functions;
  for (const auto &call : qelsa().calls())
    if (call.function < 0x80) // session bookkeeping left out
      functions.push_back(call.function);
  // Main flow: hook 1, OEM words (unsupported, every retry), identify, AT-p, platform. Write command:
  // identify again, ROM map, flash part, region tables, OEM secure probe and PFAT query (both
  // unsupported, every retry), region tables of the image, the firmware's image check, the
  // secure-boot map, OEM notice before flashing, hooks 2 and 3.
  std::vector<uint8_t> expected = {0x1F, 0x19, 0x19, 0x19, 0x19, 0x19, 0x10, 0x1C, 0x11, 0x10,
                                   0x1C, 0x12, 0x13, 0x17, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C, 0x41,
                                   0x41, 0x41, 0x41, 0x41, 0x17, 0x4D, 0x1E, 0x1A, 0x1F, 0x1F};
  std::vector<uint32_t> order;
  for (uint32_t index = 0; index < blockCount; ++index) {
    uint32_t address = romBase + index * blockSize;
    if (inside(address, bootBlockStart, bootBlockSize) || inside(address, variableStart, variableSize) ||
        address == romBase + bvdtOffset)
      continue;
    order.push_back(address);
  }
  order.push_back(romBase + bvdtOffset);
  for (size_t index = 0; index < order.size(); ++index) {
    expected.push_back(0x15); // write
    expected.push_back(0x14); // read back
  }
  for (uint8_t tail : {0x1A, 0x1F, 0x16, 0x1F}) // OEM notice after flashing, hook 0, complete, hook 0
    expected.push_back(tail);
  EXPECT_EQ(functions, expected);
  EXPECT_EQ(writes(), order);
  EXPECT_EQ(qelsa().hookPoints(), (std::vector<uint32_t>{1, 2, 3, 0, 0}));
}

TEST_F(ShellUpdate, ConfirmedUpdateScreens) {
  prepare();
  firmware_->conIn().push("y");
  auto result = run({u"new.bin", u"-u"});
  EXPECT_TRUE(result.mainResult) << screen();
  auto text = firmware_->conOut().screenText();
  EXPECT_NE(text.find("                Dangerous! Do you want to flash BIOS? (Y/N)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("                  Current BIOS Version: KVO.DT1.0102A\n"
                      "                  New     BIOS Version: KVO.DT1.0103\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n                           Update Progress: Completed\n"), std::string::npos) << text;
  EXPECT_FALSE(writes().empty());
}

TEST_F(ShellUpdate, RefusedConfirmationWritesNothing) {
  prepare();
  firmware_->conIn().push("n");
  auto result = run({u"new.bin", u"-u"});
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("\n                Exit by user.\n")) << screen();
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(flash(), before_);
  ASSERT_EQ(qelsa().completions().size(), 1u);
  EXPECT_EQ(qelsa().completions()[0].action, 0) << "a failed flash asks for no reboot";
}

TEST_F(ShellUpdate, ProgressBarOnTheScreen) {
  struct Case {
    const char *fault; // a block that refuses to be written stops the bar there
    int filled;
    const char *percent;
    bool succeeds;
  };
  const Case cases[] = {
      {"[qelsa.fault]\nkind = lock\naddress = 0xFFFC0000\nsize = 0x1000\n", 0, nullptr, false},
      {"[qelsa.fault]\nkind = lock\naddress = 0xFFFDF000\nsize = 0x1000\n", 25, "  50%", false},
      {"", 50, nullptr, true},
  };
  for (const auto &c : cases) {
    prepare(c.fault);
    auto result = run();
    EXPECT_EQ(result.mainResult, c.succeeds) << c.fault;
    auto &out = firmware_->conOut();
    uint32_t barRow = 0;
    for (uint32_t row = 0; row < out.rows(); ++row)
      for (uint32_t column = 0; column < out.columns(); ++column)
        if (out.cell(column, row).ch == u'\u2591' || out.cell(column, row).ch == u'\u2588')
          barRow = row;
    ASSERT_NE(barRow, 0u) << out.screenText();
    int filled = 0, empty = 0;
    for (uint32_t column = 11; column < 61; ++column) {
      filled += out.cell(column, barRow).ch == u'\u2588';
      empty += out.cell(column, barRow).ch == u'\u2591';
    }
    EXPECT_EQ(filled, c.filled) << out.screenText();
    EXPECT_EQ(filled + empty, 50) << out.screenText();
    if (c.percent != nullptr) {
      EXPECT_NE(out.rowText(barRow).find(c.percent), std::string::npos) << out.rowText(barRow);
    }
    if (c.succeeds) {
      EXPECT_TRUE(shows(" 100%")) << screen();
    }
    EXPECT_EQ(out.rowText(barRow - 1).substr(10), "0          25         50          75         100");
    TearDown();
  }
}

TEST_F(FlashWrite, FailedWriteSaysSoAndKeepsTheRest) {
  prepare("[qelsa.fault]\nkind = lock\naddress = 0xFFFDF000\nsize = 0x1000\n");
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("SMI_WriteRom. (Write rom failed)")) << screen();
  EXPECT_FALSE(shows("Update Progress: Completed")) << screen();
  ASSERT_EQ(qelsa().completions().size(), 1u);
  EXPECT_EQ(qelsa().completions()[0].action, 0);
  // Blocks before the refused one hold the image, the refused one and those after keep their bytes,
  // and the BVDT block (written last) was never reached.
  EXPECT_TRUE(blockIs(image_, 0));
  EXPECT_TRUE(blockIs(before_, 31));
  EXPECT_TRUE(blockIs(before_, 32));
  EXPECT_TRUE(blockIs(before_, bvdtOffset / blockSize));
}

TEST_F(ShellUpdate, NoAcPowerStopsBeforeTheFirmwareIsTouched) {
  edits_ = {{"power.ac = 1", "power.ac = 0"}};
  prepare();
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("Warning: No AC Connected")) << screen();
  EXPECT_FALSE(shows("Updating Block at")) << screen();
  EXPECT_TRUE(qelsa().completions().empty());
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(flash(), before_);
}

TEST_F(ShellUpdate, BranchesOfLaterBuildsAreNotAvailableYet) {
  struct Case {
    std::u16string option;
    const char *what;
  };
  const Case cases[] = {{u"-ec", "EC update"}, {u"-ecp", "EC update"}, {u"-rmc", "FDM comparison"}};
  for (const auto &c : cases) {
    prepare();
    auto result = run({u"new.bin", c.option});
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows(std::string(c.what) + ": not available yet in this build; nothing changed.\n")) << screen();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

TEST_F(ShellUpdate, ShowingTheImageIdentityWritesNothing) {
  struct Case {
    std::u16string option;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
  };
  const Case cases[] = {
      {u"-sb",
       {"                  New     BIOS Model Name: KVO-DT1\n                  New     BIOS Version: KVO.DT1.0103\n"
        "                  New     BIOS Build: N/A\n"},
       {"Current BIOS"}},
      {u"-sc",
       {"                  Current BIOS Model Name: KVO-DT1\n                  Current BIOS Version: KVO.DT1.0102A\n"},
       {"New     BIOS"}},
  };
  for (const auto &c : cases) {
    prepare();
    auto result = run({u"new.bin", c.option});
    EXPECT_TRUE(result.mainResult) << screen();
    for (const auto &text : c.shown)
      EXPECT_TRUE(shows(text)) << screen();
    for (const auto &text : c.hidden)
      EXPECT_FALSE(shows(text)) << screen();
    EXPECT_TRUE(qelsa().callsTo(0x12).empty()) << "no preparation for a write";
    EXPECT_TRUE(writes().empty());
    TearDown();
  }
}

using ImageKinds = ShellUpdateTest;

/// Whether the flash holds `image` (the ROM-size bytes from `from`) wherever nothing is protected.
bool holdsOutsideProtection(const std::vector<uint8_t> &flash, const std::vector<uint8_t> &image, size_t from = 0) {
  for (uint32_t index = 0; index < blockCount; ++index) {
    uint32_t address = romBase + index * blockSize;
    if (inside(address, bootBlockStart, bootBlockSize) || inside(address, variableStart, variableSize))
      continue;
    if (!std::equal(flash.begin() + index * blockSize, flash.begin() + (index + 1) * blockSize,
                    image.begin() + from + index * blockSize))
      return false;
  }
  return true;
}

TEST_F(ImageKinds, FirmwareFlagsOfThePlatformQuery) {
  // 11h AH bit 2 allows the same version; with AH bit 7, ECX bit 1 waives the model check.
  struct Case {
    const char *flags;
    std::vector<uint8_t> image;
    const char *refusal; // nullptr: written
  };
  const Case cases[] = {
      {"model_flags = 0x03", newImage("KVO.DT1.0102"), "The version of ROM file is the same as current BIOS.\n"},
      {"model_flags = 0x07", newImage("KVO.DT1.0102"), nullptr},
      {"model_flags = 0x03", newImage("KVO.DT1.0103", 0xA5, "KVO-XX9"), "Model name not match.\n"},
      {"model_flags = 0x83\nmodel_flags.ecx = 0x2", newImage("KVO.DT1.0103", 0xA5, "KVO-XX9"), nullptr},
      {"model_flags = 0x83\nmodel_flags.ecx = 0x2", newImage("KVO.DT1.0101"), nullptr},
      // Without bit 7 ECX carries nothing.
      {"model_flags = 0x03\nmodel_flags.ecx = 0x2", newImage("KVO.DT1.0103", 0xA5, "KVO-XX9"),
       "Model name not match.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    edits_ = {{"model_flags = 0x03", c.flags}};
    prepare("", "", c.image);
    auto result = run();
    EXPECT_EQ(result.mainResult, c.refusal == nullptr) << screen();
    if (c.refusal != nullptr) {
      EXPECT_TRUE(shows(c.refusal)) << screen();
      EXPECT_TRUE(writes().empty());
      EXPECT_EQ(flash(), before_);
    } else {
      EXPECT_TRUE(holdsOutsideProtection(flash(), image_)) << screen();
    }
    TearDown();
  }
}

TEST_F(ImageKinds, DualRomImageIsAccepted) {
  // Two ROM images in one file: the first goes to the selected device.
  std::vector<uint8_t> dual = newImage();
  auto second = newImage("KVO.DT1.0103", 0x3C);
  dual.insert(dual.end(), second.begin(), second.end());
  for (bool asked : {true, false}) {
    prepare("", "", dual);
    auto result =
        run(asked ? std::vector<std::u16string>{u"new.bin", u"-kvodual"} : std::vector<std::u16string>{u"new.bin"});
    EXPECT_EQ(result.mainResult, asked) << screen();
    EXPECT_EQ(shows("Error: Image Size too big. RomSize = 40000, ImageSize = 80000"), !asked) << screen();
    EXPECT_EQ(holdsOutsideProtection(flash(), dual), asked);
    TearDown();
  }
}

TEST_F(ImageKinds, MergedEcAndBiosFileWithAnEcRequest) {
  // The EC image goes first; the BIOS is the file's last ROM-size bytes.
  std::vector<uint8_t> merged = imagetool::buildMerged(std::vector<uint8_t>(0x8000, 0xEC), newImage());
  struct Case {
    std::vector<std::u16string> arguments;
    const char *ini;
    bool accepted;
  };
  const Case cases[] = {
      {{u"new.bin", u"-e"}, "", true},
      {{u"new.bin", u"-ecb"}, "", true},
      {{u"new.bin", u"-ecbp"}, "", true},
      {{u"new.bin", u"-eob"}, "", true},
      {{u"new.bin"}, "[UpdateEC]\nFlag=1\n", true},
      {{u"new.bin"}, "", false},
      {{u"new.bin"}, "[UpdateEC]\nFlag=0\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.arguments.size() << " " << c.ini);
    prepare("", c.ini, merged);
    auto result = run(c.arguments);
    EXPECT_EQ(shows("Error: Image Size too big."), !c.accepted) << screen();
    EXPECT_EQ(holdsOutsideProtection(flash(), merged, 0x8000), c.accepted) << screen();
    if (!c.accepted) {
      EXPECT_FALSE(result.mainResult);
      EXPECT_EQ(flash(), before_);
    }
    TearDown();
  }
}

TEST_F(ImageKinds, PfatImageOnABoardWithoutPfatIsWrittenNormally) {
  // The firmware does not answer the PFAT query: the data in front of the PFAT header is the image.
  auto bios = newImage();
  prepare("", "", imagetool::buildPfat(bios, 0x10000));
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_FALSE(shows("PFAT flash: not available yet")) << screen();
  EXPECT_TRUE(holdsOutsideProtection(flash(), bios));
  EXPECT_FALSE(qelsa().callsTo(0x41).empty()) << "the board was asked";
}

using PartSelector = ShellUpdateTest;

TEST_F(PartSelector, SwitchNamesThePartThatIsWritten) {
  // Two parts behind the firmware: ROM 0 the SPI part (4 KiB blocks), ROM 1 the non-SPI part (64 KiB blocks).
  struct Case {
    std::vector<std::u16string> arguments;
    uint8_t selector;
    unsigned written;
    uint32_t writeSize;
  };
  const Case cases[] = {
      {{u"new.bin"}, 0, 0, 0x1000},
      {{u"new.bin", u"-ps"}, 1, 0, 0x1000},
      {{u"new.bin", u"-pn"}, 2, 1, 0x10000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.selector));
    edits_ = {{"blocks = 4K*64\n", "blocks = 4K*64\nroms = 2\npart.selector = yes\nnonspi.blocks = 64K*4\n"}};
    prepare();
    std::vector<uint8_t> parts[2] = {flash(), {qelsa().flash(1).contents().begin(), qelsa().flash(1).contents().end()}};
    auto result = run(c.arguments);
    EXPECT_TRUE(result.mainResult) << screen();
    auto info = qelsa().callsTo(0x13);
    ASSERT_FALSE(info.empty());
    for (const auto &call : info)
      EXPECT_EQ(call.in[2] & 0xFF, c.selector);
    auto writes = qelsa().callsTo(0x15);
    ASSERT_FALSE(writes.empty());
    for (const auto &call : writes)
      EXPECT_EQ(call.in[2], c.writeSize);
    auto &target = qelsa().flash(c.written);
    auto &other = qelsa().flash(1 - c.written);
    // The first block holds no protected range in either layout.
    EXPECT_TRUE(std::equal(image_.begin(), image_.begin() + c.writeSize, target.contents().begin()));
    EXPECT_TRUE(std::equal(other.contents().begin(), other.contents().end(), parts[1 - c.written].begin()));
    TearDown();
  }
}

using FlashPassword = ShellUpdateTest;

TEST_F(FlashPassword, FirmwareChecksTheTypedPassword) {
  struct Case {
    const char *name;
    const char *section; // [qelsa.password] keys
    const char *keys;
    std::vector<std::u16string> arguments;
    bool flashed;
    std::vector<std::string> handedOver;
    const char *shown;
  };
  const Case cases[] = {
      {"typed", "password = s3cret\n", "s3cret\r", {u"new.bin"}, true, {"s3cret"}, "Please input password: ******\n\n"},
      {"backspace",
       "password = s3cret\n",
       "s3x{BS}cret\r",
       {u"new.bin"},
       true,
       {"s3cret"},
       "Please input password: ***\b \b****\n"},
      {"wrong then right",
       "password = s3cret\n",
       "bad\rs3cret\r",
       {u"new.bin"},
       true,
       {"bad", "s3cret"},
       "Please input password: ***\nPassword fail!   Please retry password: ******\n\n"},
      {"three wrong",
       "password = s3cret\n",
       "a\rbb\rccc\r",
       {u"new.bin"},
       false,
       {"a", "bb", "ccc"},
       "Please input password: *\nPassword fail!   Please retry password: **\nPassword fail!   Please retry "
       "password: ***\nInput password 3 times fail.\n\n"},
      {"locked out",
       "password = s3cret\nlock_after = 1\n",
       "bad\rs3cret\r",
       {u"new.bin"},
       false,
       {"bad"},
       "Please input password: ***\nInput password 1 times fail.\n\n"},
      {"command line", "password = s3cret\n", "", {u"new.bin", u"-pass:s3cret"}, true, {"s3cret"}, nullptr},
      {"none installed", "installed = no\npassword = s3cret\n", "", {u"new.bin"}, true, {}, nullptr},
  };
  for (const auto &c : cases) {
    edits_ = {{"customer_id = 0x1F19", "customer_id = 0x1C3D"}};
    prepare(std::string("[qelsa.password]\n") + c.section, iniWithLog(4));
    firmware_->conIn().push(c.keys);
    auto result = run(c.arguments);
    EXPECT_EQ(result.mainResult, c.flashed) << c.name << "\n" << screen();
    EXPECT_EQ(qelsa().config().oemPassword.received, c.handedOver) << c.name;
    EXPECT_EQ(writes().empty(), !c.flashed) << c.name;
    if (c.shown != nullptr) {
      EXPECT_TRUE(shows(c.shown)) << c.name << "\n" << screen();
    } else {
      EXPECT_FALSE(shows("Please input password")) << c.name;
    }
    // The password is handed to the firmware and nowhere else.
    EXPECT_EQ(plain(screen()).find("s3cret"), std::string::npos) << c.name;
    auto log = logs();
    EXPECT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << c.name << "\n" << log;
    TearDown();
  }
}

TEST_F(FlashPassword, SetupPasswordGate) {
  struct Case {
    const char *keys;
    bool flashed;
    const char *shown;
  };
  const Case cases[] = {
      {"adm\r", true, "\nEnter SetUp Password:***\nCheck Password Pass\n"},
      {"adx{LEFT}m\r", true, "\nEnter SetUp Password:***\b \b*\nCheck Password Pass\n"},
      {"bad\r", false, "\nEnter SetUp Password:***\nCheck Password Fail\n"},
  };
  for (const auto &c : cases) {
    prepare("[qelsa.password]\nsetup = adm\n");
    firmware_->conIn().push(c.keys);
    auto result = run();
    EXPECT_EQ(result.mainResult, c.flashed) << c.keys << "\n" << screen();
    EXPECT_TRUE(shows(c.shown)) << c.keys << "\n" << screen();
    EXPECT_EQ(writes().empty(), !c.flashed) << c.keys;
    EXPECT_EQ(plain(screen()).find("adm"), std::string::npos) << c.keys;
    TearDown();
  }
}

} // namespace
} // namespace flash::test
