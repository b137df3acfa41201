// Writing a new image from the shell: the host front-end runs the engine on
// the default profile whose flash part is cut to 256 KiB of 4 KiB blocks.
// The flash bytes, the calls the reference firmware served, the console
// cells and the log are the evidence.
// Guards against: the flash password left in its freed page, or anywhere in the engine or in RAM after the run.
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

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

// Every 15h call of one block fails: 3 block writer calls of 5 firmware calls each.
const char *kWriteRefused = "[qelsa.fault]\nkind = fail\nfunction = 0x15\ncount = 15\n";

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

/// The text as the engine may hold it: ASCII and UTF-16.
std::vector<std::string> encodings(const std::string &text) {
  std::string wide;
  for (char c : text) {
    wide += c;
    wide += '\0';
  }
  return {text, wide};
}

bool holds(const uint8_t *data, size_t size, const std::string &text) {
  for (const auto &bytes : encodings(text))
    if (memmem(data, size, bytes.data(), bytes.size()) != nullptr)
      return true;
  return false;
}

/// Byte by byte: the engine's globals sit between the sanitizer's poisoned red zones.
__attribute__((no_sanitize_address)) bool holdsUnchecked(const uint8_t *data, size_t size, const std::string &text) {
  for (const auto &bytes : encodings(text))
    for (size_t at = 0; at + bytes.size() <= size; ++at) {
      size_t same = 0;
      while (same < bytes.size() && data[at + same] == static_cast<uint8_t>(bytes[same]))
        ++same;
      if (same == bytes.size())
        return true;
    }
  return false;
}

/// Whether the writable segments (data, bss) of the loaded module hold the text.
bool moduleHolds(void *library, const std::string &text) {
  link_map *map = nullptr;
  if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    ADD_FAILURE() << "the engine module is not loaded";
    return false;
  }
  struct Search {
    ElfW(Addr) base;
    const std::string *text;
    bool found;
    bool seen;
  } search{map->l_addr, &text, false, false};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        if (info->dlpi_addr != s->base)
          return 0;
        s->seen = true;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto &segment = info->dlpi_phdr[i];
          if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) != 0)
            s->found |= holdsUnchecked(reinterpret_cast<const uint8_t *>(info->dlpi_addr + segment.p_vaddr),
                                       segment.p_memsz, *s->text);
        }
        return 1;
      },
      &search);
  EXPECT_TRUE(search.seen);
  return search.found;
}

/// Whether guest RAM in [base, top) holds the text; pages never touched are skipped.
bool ramHolds(uint64_t base, uint64_t top, const std::string &text) {
  const size_t pages = (top - base) / 4096;
  std::vector<unsigned char> resident(pages);
  if (pages == 0 || mincore(reinterpret_cast<void *>(base), top - base, resident.data()) != 0)
    return false;
  for (size_t first = 0; first < pages;) {
    if ((resident[first] & 1) == 0) {
      ++first;
      continue;
    }
    size_t last = first;
    while (last < pages && (resident[last] & 1) != 0)
      ++last;
    if (holds(reinterpret_cast<const uint8_t *>(base + first * 4096), (last - first) * 4096, text))
      return true;
    first = last;
  }
  return false;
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
    lastRun_ = runEngine(requiredBlocks(""), u"\\EFI\\TOOLS\\FLASH.EFI", arguments);
    return lastRun_;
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

  /// The image takes the flash's bytes in its first `count` blocks, so their compare finds them equal.
  void shareLeadingBlocks(uint32_t count) {
    if (count == 0)
      return;
    // The image's own BVDT block stays: it names the image.
    for (uint32_t index = 0; index < count; ++index)
      if (index * blockSize != bvdtOffset)
        std::copy(before_.begin() + index * blockSize, before_.begin() + (index + 1) * blockSize,
                  image_.begin() + index * blockSize);
    write(kImageFile, image_);
  }

  /// Profile lines replaced before the boot: (text, replacement).
  std::vector<std::pair<std::string, std::string>> edits_;
  std::vector<uint8_t> image_;
  std::vector<uint8_t> before_;
  vp::engine::FrontEndResult lastRun_;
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
  // identify again, ROM map, flash part, region tables, secure platform probe (unsupported),
  // OEM secure probe and PFAT query (both unsupported, every retry), region tables of the image,
  // the firmware's image check, the secure-boot map, OEM notice before flashing, hooks 2 and 3.
  std::vector<uint8_t> expected = {0x1F, 0x19, 0x19, 0x19, 0x19, 0x19, 0x10, 0x1C, 0x11, 0x10, 0x1C,
                                   0x12, 0x13, 0x17, 0x48, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C, 0x41, 0x41,
                                   0x41, 0x41, 0x41, 0x17, 0x4D, 0x1E, 0x1A, 0x1F, 0x1F};
  std::vector<uint32_t> order;
  for (uint32_t index = 0; index < blockCount; ++index) {
    uint32_t address = romBase + index * blockSize;
    if (inside(address, bootBlockStart, bootBlockSize) || inside(address, variableStart, variableSize) ||
        address == romBase + bvdtOffset)
      continue;
    order.push_back(address);
  }
  order.push_back(romBase + bvdtOffset);
  // Compare is on by the platform's defaults: every block is read before it is written.
  for (size_t index = 0; index < order.size(); ++index) {
    expected.push_back(0x14); // compare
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
    const char *fault;   // a block that refuses to be written stops the bar there
    uint32_t sameBlocks; // leading blocks the image shares with the flash: compared, not written
    int filled;
    const char *percent;
    bool succeeds;
  };
  const Case cases[] = {
      {kWriteRefused, 0, 0, nullptr, false},
      {kWriteRefused, 31, 25, "  50%", false},
      // A block whose compare read finds it locked is passed over and the run goes on.
      {"[qelsa.fault]\nkind = lock\naddress = 0xFFFDF000\nsize = 0x1000\n", 0, 50, nullptr, true},
      {"", 0, 50, nullptr, true},
  };
  for (const auto &c : cases) {
    prepare(c.fault);
    shareLeadingBlocks(c.sameBlocks);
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
  prepare(kWriteRefused);
  shareLeadingBlocks(31); // the first write the firmware sees is block 31's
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

// The checks that keep a wrong or harmful write off the flash, through the whole shell flow:
// the settings come from the product's own start-up and the firmware, never from the test.
using Safety = ShellUpdateTest;

// Guards: the platform's defaults at start-up and the recomputation once the firmware reported
// (with either missing, a configuration file switched the model and version checks off).
TEST_F(Safety, WrongModelOrOlderVersionIsRefusedWithOrWithoutConfiguration) {
  struct Case {
    const char *label;
    std::vector<uint8_t> image;
    const char *shown;
  };
  const Case cases[] = {
      {"another model", newImage("KVO.DT1.0103", 0xA5, "KVO-XX9"), "Model name not match.\n"},
      {"an older version", newImage("KVO.DT1.0101"), "Your BIOS is already the latest.\n"},
  };
  for (const auto &c : cases) {
    for (const std::string ini : {"", "[Log_file]\nFlag=0\n"}) {
      prepare("", ini, c.image);
      auto result = run();
      EXPECT_FALSE(result.mainResult) << c.label << " ini: " << ini;
      EXPECT_TRUE(shows(c.shown)) << c.label << " ini: " << ini << "\n" << screen();
      EXPECT_TRUE(writes().empty()) << c.label << " ini: " << ini;
      EXPECT_EQ(flash(), before_) << c.label << " ini: " << ini;
      TearDown();
    }
  }
}

// Guards: the recomputation once the firmware reported; without it a configuration loaded before the
// query keeps the start-up defaults, whatever the firmware asks for.
TEST_F(Safety, FirmwareFlagsDecideTheChecksWithAConfigurationLoaded) {
  for (const char *flags : {"0x03", "0x00"}) {
    edits_ = {{"model_flags = 0x03", std::string("model_flags = ") + flags}};
    prepare("", "[Log_file]\nFlag=0\n", newImage("KVO.DT1.0103", 0xA5, "KVO-XX9"));
    auto result = run();
    bool checked = std::string(flags) == "0x03";
    EXPECT_EQ(shows("Model name not match.\n"), checked) << flags << "\n" << screen();
    EXPECT_EQ(writes().empty(), checked) << flags;
    EXPECT_EQ(result.mainResult, !checked) << flags;
    TearDown();
  }
}

/// The profile line of the firmware's switch filter: 8 bytes, every position permitted but the listed ones.
std::string filterDenying(const std::vector<std::pair<int, int>> &positions) {
  uint8_t filter[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (const auto &[byte, bit] : positions)
    filter[byte] = static_cast<uint8_t>(filter[byte] & ~(1u << bit));
  std::string text = "cmdfilt = \"";
  for (uint8_t byte : filter) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", byte);
    text += hex;
  }
  text.back() = '"';
  return text;
}

// Guards: the recomputation of the settings after the filter wrote its overrides into the
// configuration (without it, the configuration's own values stay in force).
TEST_F(Safety, FilterOverridesReachTheSettings) {
  struct Row {
    int byte, bit;
    std::function<bool(const WFLASH_SETTINGS &)> overridden;
  };
  const Row rows[] = {
      {0, 0, [](const WFLASH_SETTINGS &s) { return !s.ForceAll; }},
      {0, 1, [](const WFLASH_SETTINGS &s) { return !s.ForceType[0x00]; }},
      {1, 0, [](const WFLASH_SETTINGS &s) { return !s.ForceType[0x10]; }},
      {1, 5, [](const WFLASH_SETTINGS &s) { return !s.UpdateNvStorage; }},
      {1, 6, [](const WFLASH_SETTINGS &s) { return !s.UpdateFactoryCopy; }},
      {2, 0, [](const WFLASH_SETTINGS &s) { return !s.RegionBios; }},
      {2, 5, [](const WFLASH_SETTINGS &s) { return !s.SkipRegionCheck; }},
      {3, 2, [](const WFLASH_SETTINGS &s) { return s.EcProgressBar != 0; }},
      {4, 7, [](const WFLASH_SETTINGS &s) { return !s.SkipSecureBootCheck; }},
      {5, 0, [](const WFLASH_SETTINGS &s) { return !s.BatteryCheck; }},
      {5, 1, [](const WFLASH_SETTINGS &s) { return s.AcCheck != 0; }},
      {5, 2, [](const WFLASH_SETTINGS &s) { return s.PlatformCheck != 0; }},
      {5, 3, [](const WFLASH_SETTINGS &s) { return s.VersionCheck && !s.CheckByBios && !s.BiosVfEnable; }},
      {7, 3, [](const WFLASH_SETTINGS &s) { return s.Reboot != 0; }},
      {7, 4, [](const WFLASH_SETTINGS &s) { return !s.SecureShutdown; }},
  };
  // The opposite of every override (the firmware asks for the platform and version checks).
  const std::string ini = "[ForceFlash]\nALL=1\nBB_PEI=1\nOEM_NVS=1\n"
                          "[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\nUpdateFactoryCopy=1\n"
                          "[Region]\nBIOS=1\nSkipRegionCheck=1\n[UpdateEC]\nProgress_Bar=0\n"
                          "[EngineeringErrorDisable]\nSkipSecureBootProtectionCheck=1\n"
                          "[AC_Adapter]\nFlag=0\nBatteryCheck=1\n[Platform_Check]\nFlag=0\n"
                          "[Bios_Version_Check]\nFlag=0\nCheckByBios=1\n[BIOSVersionFormat]\nBIOSVFEnable=1\n"
                          "[FlashComplete]\nAction=0\n"
                          "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=2\n";
  // Once with every position permitted (the configuration counts), once with the rows denied.
  for (bool denied : {false, true}) {
    std::vector<std::pair<int, int>> positions;
    for (const auto &row : rows)
      if (denied)
        positions.emplace_back(row.byte, row.bit);
    edits_ = {{"customer_id = 0x1F19", "customer_id = 0x1F19\n" + filterDenying(positions)}};
    prepare("", ini);
    // No such file: the run stops once the settings are final, before any write.
    run({u"none.bin"});
    ASSERT_TRUE(shows("Loading New BIOS Image File: ERROR")) << screen();
    auto *global = globalOf(lastRun_.engineImage);
    ASSERT_NE(global, nullptr);
    for (const auto &row : rows)
      EXPECT_EQ(row.overridden(global->Settings), denied) << "(" << row.byte << "," << row.bit << ")";
    TearDown();
  }
}

// Guards: the recomputation after the filter; without it the configuration's "no AC check" stands.
TEST_F(Safety, AcOverrideOfTheFilterStopsAFlashWithoutAc) {
  for (bool denied : {false, true}) {
    edits_ = {{"power.ac = 1", "power.ac = 0"},
              {"customer_id = 0x1F19",
               "customer_id = 0x1F19\n" + filterDenying(denied ? std::vector<std::pair<int, int>>{{5, 1}}
                                                               : std::vector<std::pair<int, int>>{})}};
    prepare("", "[AC_Adapter]\nFlag=0\n");
    auto result = run();
    EXPECT_EQ(result.mainResult, !denied) << screen();
    EXPECT_EQ(shows("Warning: No AC Connected"), denied) << screen();
    EXPECT_EQ(writes().empty(), denied);
    TearDown();
  }
}

// Guards: the platform's comparison default (byte 9); without it no block is read before its write.
TEST_F(Safety, ImageFlashedOverItselfIsReadNotWritten) {
  prepare();
  auto contents = qelsa().flash().contents();
  std::copy(image_.begin(), image_.end(), contents.begin());
  before_ = flash();
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(writes().empty());
  size_t writable = 0;
  for (uint32_t index = 0; index < blockCount; ++index) {
    uint32_t address = romBase + index * blockSize;
    writable += !(inside(address, bootBlockStart, bootBlockSize) || inside(address, variableStart, variableSize));
  }
  EXPECT_EQ(qelsa().callsTo(0x14).size(), writable) << "one compare read per writable block";
  EXPECT_EQ(flash(), before_);
}

// A protected region covering the upper half of block 40.
constexpr uint32_t halfBlock = romBase + 40 * blockSize, halfStart = halfBlock + 0x800, halfSize = 0x800;

// Guards: the direct flash handing the firmware the raw file over merged protected bytes, and the
// dual-image write reading the raw file instead of the merged image buffer.
TEST_F(Safety, HalfProtectedBlockKeepsItsProtectedBytes) {
  for (std::u16string option : {u"", u"-df", u"-kvodual"}) {
    std::string label(option.begin(), option.end());
    prepare(region(0x10, halfStart, halfSize));
    std::vector<std::u16string> arguments{u"new.bin"};
    if (!option.empty())
      arguments.push_back(option);
    auto result = run(arguments);
    auto now = flash();
    uint32_t from = halfStart - romBase, lower = halfBlock - romBase;
    ASSERT_FALSE(std::equal(image_.begin() + from, image_.begin() + from + halfSize, before_.begin() + from))
        << "the image must differ in the protected bytes";
    EXPECT_TRUE(std::equal(now.begin() + from, now.begin() + from + halfSize, before_.begin() + from))
        << label << ": protected bytes changed";
    if (result.mainResult) {
      EXPECT_TRUE(std::equal(now.begin() + lower, now.begin() + from, image_.begin() + lower)) << label;
      EXPECT_TRUE(shows("Update Progress: Completed")) << label;
    } else {
      EXPECT_FALSE(shows("Update Progress: Completed")) << label << screen();
      EXPECT_EQ(now, before_) << label << ": a refused direct flash writes nothing";
    }
    // The normal and the dual-image write keep the bytes and still flash the block's other half.
    EXPECT_EQ(result.mainResult, option != u"-df") << label << "\n" << screen();
    TearDown();
  }
}

// Descriptor regions of the small part: descriptor, ME, then BIOS from 0x10000.
const std::string kRegions = "[qelsa.descriptor]\ntype = 0\noffset = 0\nsize = 0x1000\n"
                             "[qelsa.descriptor]\ntype = 2\noffset = 0x1000\nsize = 0xF000\n"
                             "[qelsa.descriptor]\ntype = 1\noffset = 0x10000\nsize = 0x30000\n";

// Guards: partial and flat-force reopening limited to the blocks the region selection left
// writable, and the dual-image write reading a BIOS-only file at the block's ROM offset.
TEST_F(Safety, BiosOnlyImageLeavesEveryBlockOutsideTheBiosRegion) {
  for (std::u16string option : {u"", u"-ff", u"-kvodual"}) {
    std::string label(option.begin(), option.end());
    // A protected region that is not block-aligned, inside the ME region.
    // Another processor maker: a Kvo processor takes no region map from the firmware.
    edits_ = {{"cpu.vendor = \"KvoGenuine!!\"", "cpu.vendor = \"OtherVendor!\""}};
    prepare(kRegions + region(0x10, 0xFFFC8800, 0x800));
    std::vector<uint8_t> biosOnly(image_.begin() + 0x10000, image_.end());
    write(kImageFile, biosOnly);
    std::vector<std::u16string> arguments{u"new.bin"};
    if (!option.empty())
      arguments.push_back(option);
    auto result = run(arguments);
    EXPECT_TRUE(result.mainResult) << label << "\n" << screen();
    for (uint32_t index = 0; index < 0x10000 / blockSize; ++index)
      EXPECT_TRUE(blockIs(before_, index)) << label << " block " << index;
    // The BIOS region outside the protected regions holds the image, at its own place.
    for (uint32_t index = 0x10000 / blockSize; index < blockCount; ++index) {
      uint32_t address = romBase + index * blockSize;
      if (!inside(address, bootBlockStart, bootBlockSize) && !inside(address, variableStart, variableSize)) {
        EXPECT_TRUE(blockIs(image_, index)) << label << " block " << index;
      }
    }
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

// Guards: the reserved image buffer taken only when it holds the whole file, not just the ROM size.
TEST_F(Safety, SecureImageDirectFlashNeverOverrunsTheImageBuffer) {
  // The firmware's image buffer holds exactly the ROM and ends at the top of RAM.
  edits_ = {{"imgbuf.address = 0x0FC00000", "imgbuf.address = 0x5FFC0000"}, {"imgbuf.size = 2M", "imgbuf.size = 256K"}};
  prepare("", "[Log_file]\nFlag=0\n");
  auto secure = imagetool::buildSecure({{imagetool::biosTag, image_}});
  ASSERT_GT(secure.size(), romSize);
  write(kImageFile, secure);
  run({u"new.bin", u"-df"});
  EXPECT_NE(outcome_.kind, vp::BootOutcome::Kind::Fault) << outcome_.reason;
  for (const auto &call : qelsa().callsTo(0x50))
    EXPECT_FALSE(call.in[5] == 0xFFFFFFFFu && call.in[2] > 0x40000u) << "more than the buffer holds was handed over";
}

// Guards: the EC step keyed on the image's EC size, not on the EC block slot that is never empty.
TEST_F(Safety, NoEcStepWithoutAnEcRequest) {
  prepare("", "[UpdateEC]\nFlag=1\n");
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_FALSE(shows("EC update is not available yet.")) << screen();
}

// Guards: the sample configuration shipped with the engine flashes the board as it comes.
TEST_F(Safety, SampleConfigurationFlashesTheDefaultBoard) {
  std::ifstream file(SHELL_SAMPLE_INI, std::ios::binary);
  ASSERT_TRUE(file) << SHELL_SAMPLE_INI;
  std::string sample{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  prepare("", sample);
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_FALSE(writes().empty());
  EXPECT_FALSE(shows("Flash interface initial failure!")) << screen();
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
    // The board has an EC part the firmware reports (21h) large enough for the EC image.
    prepare("[qelsa.ec]\nsize = 64K\n", c.ini, merged);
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

TEST_F(ImageKinds, ImageSizeCheckWaivedByTheConfigurationWritesTheFirstRomSizeBytes) {
  // Bytes after the ROM-size image: refused unless the configuration waives the size check.
  std::vector<uint8_t> longer = newImage();
  longer.insert(longer.end(), 0x1000, 0x5A);
  for (bool waived : {true, false}) {
    SCOPED_TRACE(waived);
    prepare("", waived ? "[Others]\nSkipImageSizeCheck=1\n" : "[Others]\nSkipImageSizeCheck=0\n", longer);
    auto result = run();
    EXPECT_EQ(result.mainResult, waived) << screen();
    EXPECT_EQ(shows("Error: Image Size too big. RomSize = 40000, ImageSize = 41000"), !waived) << screen();
    EXPECT_EQ(holdsOutsideProtection(flash(), longer), waived);
    if (!waived) {
      EXPECT_EQ(flash(), before_);
    }
    TearDown();
  }
}

// The OEM completion action is handed to the firmware in a variable when the completion says an
// all-areas flash was written, and only then.
TEST_F(Safety, OemCompleteActionVariableFollowsTheCompletionHint) {
  const EFI_GUID guid = {0x48C220BC, 0x3C17, 0x4E31, {0x8A, 0x8C, 0xF4, 0xF4, 0xF1, 0x43, 0x3A, 0xF3}};
  struct Case {
    const char *label;
    const char *ini;
    bool written;
  };
  const Case cases[] = {
      {"all areas", "[ForceFlash]\nALL=1\n[OemCompleteAction]\nEnable=1\nAction0=0x12345678\nAction1=9ABCDEF0\n", true},
      {"action off", "[ForceFlash]\nALL=1\n[OemCompleteAction]\nEnable=0\nAction0=0x12345678\n", false},
      {"no all-areas flash", "[OemCompleteAction]\nEnable=1\nAction0=0x12345678\nAction1=9ABCDEF0\n", false},
  };
  for (const auto &c : cases) {
    prepare("", c.ini);
    auto result = run();
    EXPECT_TRUE(result.mainResult) << c.label << "\n" << screen();
    ASSERT_FALSE(writes().empty()) << c.label;
    uint8_t data[16] = {};
    UINTN size = sizeof data;
    uint32_t attributes = 0;
    EFI_STATUS status = firmware_->variables().get(u"OemCompleteAction", &guid, &attributes, &size, data);
    if (c.written) {
      ASSERT_EQ(status, EFI_SUCCESS) << c.label;
      EXPECT_EQ(attributes, 7u) << c.label;
      const std::vector<uint8_t> expected{0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
      EXPECT_EQ(std::vector<uint8_t>(data, data + size), expected) << c.label;
    } else {
      EXPECT_EQ(status, EFI_NOT_FOUND) << c.label;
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
      {"command line, none installed",
       "installed = no\npassword = s3cret\n",
       "",
       {u"new.bin", u"-pass:s3cret"},
       true,
       {},
       nullptr},
  };
  for (const auto &c : cases) {
    edits_ = {{"customer_id = 0x1F19", "customer_id = 0x1C3D"}};
    prepare(std::string("[qelsa.password]\n") + c.section, iniWithLog(4));
    firmware_->conIn().push(c.keys);
    std::vector<uint64_t> freedWithPassword;
    auto &memory = firmware_->machine().memory();
    memory.watchFrees([&](uint64_t address, std::span<const uint8_t> bytes) {
      if (holds(bytes.data(), bytes.size(), "s3cret"))
        freedWithPassword.push_back(address);
    });
    auto result = run(c.arguments);
    // No copy of the password is left: not in freed pages or pool, not in RAM, not in the engine.
    EXPECT_TRUE(freedWithPassword.empty()) << c.name << " first at 0x" << std::hex << freedWithPassword.front();
    EXPECT_FALSE(ramHolds(memory.base(), memory.top(), "s3cret")) << c.name;
    EXPECT_FALSE(ramHolds(memory.highBase(), memory.highTop(), "s3cret")) << c.name;
    EXPECT_FALSE(moduleHolds(firmware_->image(result.engineImage)->library, "s3cret")) << c.name;
    memory.watchFrees(nullptr);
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
