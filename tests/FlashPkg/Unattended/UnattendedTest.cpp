// The unattended flow (UefdIrureMain) with the blocks carried in the engine:
// the single-region updates when the firmware image block is empty, the
// percentage polled on the virtual clock, and the configuration a previous
// run left in "FlashINISettings".
#include <algorithm>

#include "UpdatesFixture.h"

namespace flash::test {
namespace {

// GUID under which FlashINISettings is read, written and probed in these tests.
const EFI_GUID kIniGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};

// Byte i is seed XOR (i * 13), truncated to 8 bits: seed 0x11 gives 0x11, 0x1C, 0x0B, and so on,
// so images with different seeds stay distinguishable and a swapped region fails the comparisons.
std::vector<uint8_t> region(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<uint8_t>(seed ^ (i * 13));
  return out;
}

// An empty vector means no block is carried for that region.
struct Carried {
  std::vector<uint8_t> me, ish, pdt;
};

// The firmware image block is always present but empty, which selects the single-region updates;
// region blocks follow in ME, ISH, PDT order, each only when non-empty.
std::vector<vp::engine::Block> regionBlocks(const Carried &c, const std::string &ini = iniWithLog(4)) {
  std::vector<vp::engine::Block> blocks = {{"$_WFLASH_BIOSIMG", {}, 0}, {"$_WFLASH_INI_IMG", bytesOf(ini), 0}};
  if (!c.me.empty())
    blocks.push_back({"$_WFLASH_ME_IMG_", c.me, 0});
  if (!c.ish.empty())
    blocks.push_back({"$_WFLASH_ISH_IMG", c.ish, 0});
  if (!c.pdt.empty())
    blocks.push_back({"$_WFLASH_PDT_IMG", c.pdt, 0});
  return blocks;
}

class Unattended : public UpdatesTest {
protected:
  vp::engine::FrontEndResult runUnattended(const std::vector<vp::engine::Block> &blocks) {
    // The flag is set and earlier calls cleared before the engine runs, so qelsa() counts cover
    // this run only.
    unattended_ = true;
    qelsa().clearCalls();
    return runEngine(blocks, u"\\EFI\\TOOLS\\FLASH.EFI", {u"FLASH"});
  }
  /// Percentage queries (32h type 1) the firmware answered.
  size_t percentagePolls() {
    size_t polls = 0;
    for (const auto &call : qelsa().callsTo(0x32))
      polls += call.accesses.size() > 0 && call.in[5] == 0 && (call.out[0] & 0xFF) == 0 ? 1 : 0;
    return polls;
  }
  bool iniVariableExists() {
    // A zero size with no buffer probes only for presence: any answer other than EFI_NOT_FOUND,
    // such as a too-small-buffer status, counts as existing.
    UINTN size = 0;
    uint32_t attributes = 0;
    return firmware_->variables().get(u"FlashINISettings", &kIniGuid, &attributes, &size, nullptr) != EFI_NOT_FOUND;
  }
};

using Regions = Unattended;

TEST_F(Regions, EmptyFirmwareBlockWritesMeSkipsIshAndWritesPdt) {
  prepare("");
  Carried c{region(0x30000, 0x11), {}, region(0x8000, 0x55)};
  auto result = runUnattended(regionBlocks(c));
  ASSERT_TRUE(result.ended);
  EXPECT_TRUE(result.mainResult) << screen();
  // Region images are keyed by number: 0 holds ME, 4 ISH and 5 PDT, as the checks below use them.
  const auto &images = qelsa().regionImages();
  ASSERT_TRUE(images.count(0));
  EXPECT_EQ(images.at(0), c.me) << "the ME image arrived whole";
  EXPECT_FALSE(images.count(4)) << "no ISH block: no ISH update";
  ASSERT_TRUE(images.count(5));
  EXPECT_EQ(images.at(5), c.pdt);
  // The firmware's 3 s update, polled once a virtual second.
  EXPECT_TRUE(shows("\n                           Start Native ME Update\n\n")) << screen();
  EXPECT_TRUE(shows("Updating Native ME 33%")) << screen();
  EXPECT_TRUE(shows("Updating Native ME 100%                           Updating Native ME completed.\n")) << screen();
  EXPECT_TRUE(shows("Start PDT Update")) << screen();
  EXPECT_TRUE(shows("\n                           Updating PDT completed.\n")) << screen();
  EXPECT_FALSE(shows("ISH")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty()) << "no block written by the tool";
  ASSERT_EQ(qelsa().completions().size(), 1u);
  // One completion call is made, and the boot then ends in a reset.
  EXPECT_EQ(outcome_.kind, vp::BootOutcome::Kind::Reset);
}

TEST_F(Regions, ThirdPollAtZeroCompletesOnlyASmallImage) {
  struct Case {
    size_t size;
    bool completed;
  };
  // The two sizes sit on either side of 0x20000: the exact size completes after three 0% answers,
  // while one more byte keeps polling until the query fails.
  for (const Case &c : {Case{0x20000, true}, Case{0x20001, false}}) {
    SCOPED_TRACE(c.size);
    // The ISH update never leaves 0 %; its sixth query fails.
    prepare("[qelsa.update32h]\nstuck = 4\nstuck.fail_after = 5\n");
    Carried carried{{}, region(c.size, 0x44), {}};
    firmware_->conIn().push("x"); // the key the failure waits for
    auto result = runUnattended(regionBlocks(carried));
    EXPECT_EQ(result.mainResult, c.completed) << screen();
    auto text = screen();
    size_t zeros = 0;
    // Each match advances one past the previous start, so every occurrence of the 0% line is
    // counted once.
    for (size_t at = text.find("Updating ISH 0%"); at != std::string::npos; at = text.find("Updating ISH 0%", at + 1))
      ++zeros;
    if (c.completed) {
      EXPECT_EQ(zeros, 3u) << text;
      EXPECT_TRUE(shows("Updating ISH 0%\r                           Updating ISH 100%")) << text;
      EXPECT_TRUE(shows("Updating ISH completed.")) << text;
    } else {
      EXPECT_EQ(zeros, 5u) << "a larger image keeps polling while the query answers";
      EXPECT_TRUE(shows("                           Updating ISH failed.\n")) << text;
      EXPECT_TRUE(shows("Error: QELSA 32h failed. (Ret: 0x01)")) << text;
    }
    EXPECT_EQ(qelsa().completions().size(), 1u) << "the completion call is made either way";
    TearDown();
  }
}

// The image is one byte over the configured 0x10000 region size; the refusal stops the sequence
// before ISH and PDT, yet the completion call is still made.
TEST_F(Regions, RegionImageLargerThanItsRegionIsRefusedAndEndsTheSequence) {
  prepare("[qelsa.update32h]\nme.size = 0x10000\n");
  Carried c{region(0x10001, 0x21), region(0x1000, 0x22), region(0x1000, 0x23)};
  firmware_->conIn().push("x");
  auto result = runUnattended(regionBlocks(c));
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("\n                           Updating Native ME failed.\n")) << screen();
  EXPECT_TRUE(shows("Error: QELSA 32h failed. (Ret: 0x01)")) << screen();
  EXPECT_TRUE(qelsa().regionImages().empty()) << "nothing taken, and ISH and PDT not started";
  EXPECT_FALSE(shows("Start ISH Update")) << screen();
  EXPECT_EQ(qelsa().completions().size(), 1u);
}

using SettingsVariable = Unattended;

// The stored log name stored.log shows up as storedDriver.log, as Capsule.Log shows up as
// CapsuleDriver.Log in the secure flash test, so that file's presence tells whether the stored
// settings were applied.
TEST_F(SettingsVariable, StoredSettingsAreAppliedOnceAndDeleted) {
  struct Case {
    const char *label;
    std::string driverIni;
    bool applied;
  };
  const Case cases[] = {
      {"applied", "[UI]\n", true},
      {"kept out by the driver's own flag", "[SecureFlashPlatformIniSetting]\nFlag=1\n", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    prepare("");
    const std::string stored = "[log_file]\nflag=1\nlevel=4\nfilename=stored.log\n";
    ASSERT_EQ(firmware_->variables().set(u"FlashINISettings", &kIniGuid, 7, stored.size(), stored.data()), EFI_SUCCESS);
    // The next boot, as after the reset that follows an accepted capsule.
    reboot();
    ASSERT_TRUE(iniVariableExists());
    Carried carried{{}, {}, region(0x1000, 0x66)};
    auto result = runUnattended(regionBlocks(carried, c.driverIni));
    EXPECT_TRUE(result.mainResult) << screen() << logs() << outcome_.reason;
    EXPECT_EQ(exists("EFI/TOOLS/storedDriver.log"), c.applied);
    EXPECT_FALSE(iniVariableExists()) << "deleted whether applied or not";
    TearDown();
  }
}

// Four refused forms: over 0x8000 bytes, a control byte, a key before any section, and a header
// not in the lower case the stored text uses; each is deleted without its log appearing.
TEST_F(SettingsVariable, RefusedStoredTextIsDeletedWithoutBeingApplied) {
  struct Case {
    const char *label;
    std::vector<uint8_t> data;
  };
  std::string tooLong = "[log_file]\nflag=1\nfilename=stored.log\n";
  // Spaces pad the text to 0x8001 bytes, one past 0x8000.
  tooLong.resize(0x8001, ' ');
  std::string binary = "[log_file]\nflag=1\nfilename=stored.log\n";
  // Index 5 is the 'f' of "[log_file]", so the header itself holds the 0x01 byte.
  binary[5] = '\x01';
  const Case cases[] = {
      {"too long", bytesOf(tooLong)},
      {"not text", bytesOf(binary)},
      {"another layout", bytesOf("flag=1\n[log_file]\nfilename=stored.log\n")},
      {"upper-case header", bytesOf("[Log_File]\nflag=1\nfilename=stored.log\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    prepare("");
    ASSERT_EQ(firmware_->variables().set(u"FlashINISettings", &kIniGuid, 7, c.data.size(), c.data.data()), EFI_SUCCESS);
    Carried carried{{}, {}, region(0x1000, 0x67)};
    auto result = runUnattended(regionBlocks(carried));
    EXPECT_TRUE(result.mainResult) << screen();
    EXPECT_FALSE(exists("EFI/TOOLS/storedDriver.log"));
    EXPECT_FALSE(iniVariableExists());
    TearDown();
  }
}

// A shell run (run, not runUnattended) deletes a leftover variable and never opens the log it
// names.
TEST_F(SettingsVariable, ShellRunDeletesLeftoverSettingsWithoutApplyingThem) {
  prepare("", newBios());
  const std::string stored = "[log_file]\nflag=1\nlevel=4\nfilename=stored.log\n";
  ASSERT_EQ(firmware_->variables().set(u"FlashINISettings", &kIniGuid, 7, stored.size(), stored.data()), EFI_SUCCESS);
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_FALSE(iniVariableExists());
  EXPECT_FALSE(exists("EFI/TOOLS/storedDriver.log"));
}

} // namespace
} // namespace flash::test
