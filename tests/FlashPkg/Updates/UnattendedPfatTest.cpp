// The unattended flow with what the engine carries beyond the firmware image:
// a PFAT header and certificate as blocks of their own send the image as PFAT
// packages, and settings a board's profile presets in "FlashINISettings" are
// there on its first boot for the flow to apply.
#include <algorithm>

#include "UpdatesFixture.h"

namespace flash::test {
namespace {

const std::string kPfatBoard = "[qelsa.pfat]\nenable = yes\n";
const EFI_GUID kIniGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
constexpr uint32_t kChunk = 0x4000;
constexpr uint32_t kChunks = kRomSize / kChunk;

size_t find(const std::vector<uint8_t> &image, const std::string &text) {
  auto it = std::search(image.begin(), image.end(), text.begin(), text.end());
  return static_cast<size_t>(it - image.begin());
}

class UnattendedRun : public UpdatesTest {
protected:
  vp::engine::FrontEndResult runUnattended(const std::vector<vp::engine::Block> &blocks) {
    unattended_ = true;
    qelsa().clearCalls();
    return runEngine(blocks, u"\\EFI\\TOOLS\\FLASH.EFI", {u"FLASH"});
  }
};

using UnattendedPfat = UnattendedRun;

TEST_F(UnattendedPfat, HeaderAndCertificateBlocksSendTheImageAsPackages) {
  auto bios = newBios();
  auto pfat = imagetool::buildPfat(bios, kChunk);
  auto header = pfat.begin() + static_cast<std::ptrdiff_t>(find(pfat, "$PFATHDR"));
  auto certificate = pfat.begin() + static_cast<std::ptrdiff_t>(find(pfat, "$PFATCER"));
  prepare(kPfatBoard);
  // Listed with the configuration last, as `vp flash` adds it: the engine's layout puts it after the image.
  std::vector<vp::engine::Block> blocks = {{"$_WFLASH_BIOSIMG", bios, 0},
                                           {"$_PFAT_HDR_IMG__", {header, certificate}, 0},
                                           {"$_PFAT_CER_IMG__", {certificate, pfat.end()}, 0},
                                           {"$_WFLASH_INI_IMG", bytesOf(iniWithLog(3)), 0}};
  auto result = runUnattended(blocks);
  ASSERT_TRUE(result.ended);
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty()) << "no block goes the normal way";
  EXPECT_EQ(qelsa().pfatPackages().size(), kChunks - 2) << "every chunk but the two kept ones";
  for (const auto &package : qelsa().pfatPackages())
    EXPECT_EQ(package.result, 0u) << int(package.index);
  // A chunk that touches a protected block is not sent: it keeps what the part held.
  auto now = flash();
  for (uint32_t chunk = 0; chunk < kChunks; ++chunk) {
    uint32_t address = kRomBase + chunk * kChunk;
    bool kept = insideRange(kBootBlockStart, address, kChunk) || insideRange(kVariableStart, address, kChunk);
    auto at = static_cast<std::ptrdiff_t>(chunk * kChunk);
    EXPECT_TRUE(std::equal(now.begin() + at, now.begin() + at + kChunk, (kept ? before_ : bios).begin() + at))
        << std::hex << address;
  }
  EXPECT_TRUE(shows("PFAT updating    100 % ")) << screen();
  auto log = logs();
  EXPECT_NE(log.find("bPfatImage - 1, bPfatValid - 1, bPfatEnable - 1\n"), std::string::npos) << log;
  // The run's sizes at level 3, the level the configuration sets.
  EXPECT_NE(log.find("() Image Size = 0x"), std::string::npos) << log;
  EXPECT_NE(log.find("dwBiosSize = 0x40000 dwPfatSize = 0x40000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("() pbyBuffer = 0x"), std::string::npos) << log;
  ASSERT_EQ(qelsa().completions().size(), 1u);
}

TEST_F(UnattendedPfat, ImageWithoutPfatBlocksIsWrittenTheNormalWayAndSaysSo) {
  auto bios = newBios();
  prepare(kPfatBoard);
  auto result = runUnattended({{"$_WFLASH_BIOSIMG", bios, 0}, {"$_WFLASH_INI_IMG", bytesOf(iniWithLog(2)), 0}});
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(qelsa().pfatPackages().empty());
  EXPECT_FALSE(qelsa().callsTo(0x15).empty());
  EXPECT_NE(logs().find("bPfatImage - 0, bPfatValid - 0, bPfatEnable - 0\n"), std::string::npos) << logs();
}

using UnattendedProfileVariable = UnattendedRun;

TEST_F(UnattendedProfileVariable, PresetSettingsExistOnTheFirstBootOnly) {
  // "[log_file]\nflag=1\nlevel=4\nfilename=stored.log\n", as a previous run would have left it.
  prepare("[variable]\nname = FlashINISettings\nguid = 382AF2BB-FFFF-ABCD-AAEE-CCE099338877\n"
          "data = 5b6c6f675f66696c655d0a666c61673d310a6c6576656c3d340a66696c656e616d653d73746f7265642e6c6f670a\n");
  auto exists = [&] {
    UINTN size = 0;
    uint32_t attributes = 0;
    return firmware_->variables().get(u"FlashINISettings", &kIniGuid, &attributes, &size, nullptr) != EFI_NOT_FOUND;
  };
  ASSERT_TRUE(exists()) << "the profile's variable is there on the first boot";
  auto result = runUnattended({{"$_WFLASH_BIOSIMG", {}, 0}, {"$_WFLASH_INI_IMG", bytesOf(iniWithLog(2)), 0}});
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(this->exists("EFI/TOOLS/storedDriver.log")) << "the flow applied the preset settings";
  EXPECT_FALSE(exists()) << "and deleted them";
  reboot();
  EXPECT_FALSE(exists()) << "a later boot keeps what the drivers left";
}

} // namespace
} // namespace flash::test
