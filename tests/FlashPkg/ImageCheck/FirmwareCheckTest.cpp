// The image checks inside a driver against the reference firmware: its
// image-check dialogue (4Dh), its judgement of a version (45h) and its
// region lists (17h) for a region selection, on a 256 KiB part of 4 KiB blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageCheckProbe.h"
#include "ImageTool.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace imagecheck::model_test {
namespace {

// 0xFFFC0000 + 0x40000 = 2^32, so the part's last byte is mapped at 0xFFFFFFFF.
constexpr uint32_t kRomSize = 0x40000;
constexpr uint32_t kRomBase = 0xFFFC0000;
const EFI_GUID kProbeGuid = IMAGE_CHECK_PROBE_PROTOCOL_GUID;

// seed + i*13 + i/256, as a byte. The i/256 term makes the same offset in neighbouring 256-byte
// stretches differ, so a block sent from the wrong place shows.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return bytes;
}

// A profile section in which the firmware asks for length bytes at address, both written in
// decimal.
std::string ask(uint32_t address, uint32_t length) {
  return "[qelsa.ask]\naddress = " + std::to_string(address) + "\nlength = " + std::to_string(length) + "\n";
}

// A region entry for the firmware's descriptor. access 0 marks the read-only region used below; 1
// is the default.
std::string descriptor(uint8_t type, uint32_t offset, uint32_t size, uint8_t access = 1) {
  return "[qelsa.descriptor]\ntype = " + std::to_string(type) + "\noffset = " + std::to_string(offset) +
         "\nsize = " + std::to_string(size) + "\naccess = " + std::to_string(access) + "\n";
}

class FirmwareCheckTest : public ::testing::Test {
protected:
  // probe_ points into the platform's memory, so it is cleared before the platform goes.
  void TearDown() override {
    probe_ = nullptr;
    platform_.reset();
  }

  /// Boots the firmware with `extra` profile sections and loads the checks; keys of
  /// a leading "[qelsa]" in `extra` join the main section.
  void boot(std::string extra) {
    // A leading "[qelsa]" in extra would repeat the main section's header, so its keys up to the
    // next '[' move into main and the section is cut from extra. For "[qelsa]\nunsupported =
    // 4d\n", find gives npos, main gets "unsupported = 4d\n" and extra becomes empty.
    std::string main;
    const std::string head = "[qelsa]\n";
    if (extra.starts_with(head)) {
      size_t end = extra.find('[', head.size());
      main = extra.substr(head.size(), end - head.size());
      extra.erase(0, end == std::string::npos ? extra.size() : end);
    }
    // Main keys first, then the flash section (256 KiB in sixty-four 4 KiB blocks), then the other
    // sections.
    std::string text = head + "session = yes\nlevels = 0x14\ncmdbuf.address = 0x0FA00000\ncmdbuf.size = 2M\n" + main +
                       "[qelsa.flash]\nsize = 256K\nblocks = 4K*64\n" + extra;
    platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("imagecheck-model", text));
    firmware_ = &platform_->boot();
    EFI_HANDLE handle = nullptr;
    // Load and start the probe driver, then find its protocol. Every later call goes through
    // probe_.
    ASSERT_EQ(firmware_->loadModule("ImageCheckProbeDxe", &handle), EFI_SUCCESS);
    ASSERT_EQ(firmware_->startImage(handle), EFI_SUCCESS);
    ASSERT_EQ(bs()->LocateProtocol(const_cast<EFI_GUID *>(&kProbeGuid), nullptr, reinterpret_cast<void **>(&probe_)),
              EFI_SUCCESS);
    // The settings get their defaults before QelsaInit and the block table load.
    probe_->SetDefaultSettings(&probe_->Global->Settings);
    ASSERT_EQ(probe_->QelsaInit(), 0u);
    ASSERT_TRUE(probe_->LoadFlashBlockTable());
    ASSERT_EQ(probe_->Rom->RomBase, kRomBase);
    // Zeros twice the part's size as the engine's working buffer, while RomSize stays the size of
    // the part.
    probe_->Context->RomBuffer = pool(std::vector<uint8_t>(2 * kRomSize, 0));
    probe_->Context->RomSize = kRomSize;
    // Calls made while booting are cleared, so each test counts only its own.
    model().clearCalls();
  }

  EFI_BOOT_SERVICES *bs() { return firmware_->systemTable()->BootServices; }
  vp::qelsa::QelsaFirmware &model() { return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>(); }
  WFLASH_SETTINGS &settings() { return probe_->Global->Settings; }

  /// A pool copy of `bytes`, as the engine holds its images.
  UINT8 *pool(const std::vector<uint8_t> &bytes) {
    void *buffer = nullptr;
    EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, bytes.size(), &buffer), EFI_SUCCESS);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<UINT8 *>(buffer);
  }

  /// Indexes of the blocks that keep their contents.
  std::vector<uint32_t> reservedBlocks() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < probe_->Rom->Blocks.Count; ++i)
      if (probe_->Rom->Blocks.Blocks[i].Reserved)
        out.push_back(i);
    return out;
  }

  // Set by boot. probe_ and firmware_ point into platform_.
  IMAGE_CHECK_PROBE_PROTOCOL *probe_ = nullptr;
  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

// The firmware asks for three blocks, the last one first; the engine sends
// each from its place in the image and the firmware then allows the image.
TEST_F(FirmwareCheckTest, BlocksAskedOutOfOrderComeFromTheirPlaces) {
  // Offset and length pairs: the last block first, and then a 0x30-byte piece from inside a block.
  const std::vector<std::pair<uint32_t, uint32_t>> asks{{0x3F000, 0x1000}, {0x1000, 0x1000}, {0x20010, 0x30}};
  std::string extra;
  for (auto [offset, length] : asks)
    extra += ask(kRomBase + offset, length);
  boot(extra);
  std::vector<uint8_t> image = pattern(kRomSize, 3);
  // The model records each block it is sent, in the order it asked.
  EXPECT_TRUE(probe_->SMI_SpecificCheckByBios(pool(image), kRomSize, 1));

  const auto &blocks = model().imageBlocks();
  ASSERT_EQ(blocks.size(), asks.size());
  for (size_t i = 0; i < asks.size(); ++i) {
    auto [offset, length] = asks[i];
    // Each block must carry the asked address and the image's bytes at that offset; the pattern
    // makes a block from any other place differ.
    EXPECT_EQ(blocks[i].first, kRomBase + offset) << i;
    EXPECT_EQ(blocks[i].second, std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + length)) << i;
  }
  auto calls = model().callsTo(0x4D);
  // One opening call with no block, then one call per asked block.
  ASSERT_EQ(calls.size(), asks.size() + 1);
  EXPECT_EQ(calls.front().in[2], 0u) << "the dialogue opens with an empty block";
  // The low byte of the last output register is the firmware's status, 0 with the image allowed.
  EXPECT_EQ(calls.back().out[0] & 0xFF, 0u);
}

// A refusal takes five 4Dh calls, or six with one block asked first. An address below the ROM, a
// block crossing 2^32 (0xFFFFFF00 + 0x200) or one longer than 0x10000 ends after one call with
// 0x28, while one byte at 0xFFFFFFFF is served. A permission outside the mask or a missing
// function lets the image pass.
struct VerdictCase {
  const char *label;
  std::string profile;
  bool allowed;
  size_t calls; // 4Dh calls the engine makes; a refusal is retried like a failure
  uint8_t last; // the firmware's last status
};

void PrintTo(const VerdictCase &c, std::ostream *out) {
  *out << c.label;
}

class FirmwareVerdictTest : public FirmwareCheckTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(FirmwareVerdictTest, Decides) {
  const VerdictCase &c = GetParam();
  boot(c.profile);
  std::vector<uint8_t> image = pattern(kRomSize, 5);
  // The marker at 0x2000 is found only when the asked block covers 0x2000, per the signature
  // cases.
  std::memcpy(image.data() + 0x2000, "$SIGNED$", 8);
  // Only whether the result is nonzero is compared.
  EXPECT_EQ(probe_->SMI_SpecificCheckByBios(pool(image), kRomSize, 1) != FALSE, c.allowed);
  auto calls = model().callsTo(0x4D);
  ASSERT_EQ(calls.size(), c.calls);
  EXPECT_EQ(calls.back().out[0] & 0xFF, c.last);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareVerdictTest,
    ::testing::Values(
        VerdictCase{"NoBlocksAllowed", "", true, 1, 0},
        VerdictCase{"Refuses", "[qelsa.check]\nimage.deny = yes\n", false, 5, 0x20},
        VerdictCase{"RefusesAfterTheBlocks", "[qelsa.check]\nimage.deny = yes\n" + ask(kRomBase, 0x100), false, 6, 0x20},
        VerdictCase{"RefusalOutsideTheMask", "[qelsa.check]\nimage.deny = yes\nimage.permission = 2\n", true, 5, 0x20},
        VerdictCase{"SignatureInTheAskedBlock",
                    "[qelsa.check]\nimage.signature = 24 53 49 47 4e 45 44 24\n" + ask(kRomBase + 0x2000, 0x1000),
                    true, 2, 0},
        VerdictCase{"SignatureNotInTheAskedBlock",
                    "[qelsa.check]\nimage.signature = 24 53 49 47 4e 45 44 24\n" + ask(kRomBase + 0x3000, 0x1000),
                    false, 6, 0x20},
        VerdictCase{"AddressBelowTheRom", ask(kRomBase - 0x1000, 0x100), false, 1, 0x28},
        VerdictCase{"AddressOfTheLastByte", ask(0xFFFFFFFF, 1), true, 2, 0},
        VerdictCase{"BlockPastTheImageEnd", ask(0xFFFFFF00, 0x200), false, 1, 0x28},
        VerdictCase{"BlockOver64K", ask(kRomBase, 0x10001), false, 1, 0x28},
        VerdictCase{"WithoutTheFunction", "[qelsa]\nunsupported = 4d\n", true, 1, 0xEF},
        // A failing status is retried, then refuses.
        VerdictCase{"FailingStatus", "[qelsa.fault]\nkind = fail\nfunction = 0x4d\nstatus = 5\n", false, 5, 5}),
    [](const auto &info) { return std::string(info.param.label); });
// clang-format on

struct ConditionCase {
  // status is what VersionCmp must return. judged is false when the firmware records no condition.
  const char *label;
  std::string profile;
  EFI_STATUS status;
  bool judged = true; // the firmware read the condition
};

void PrintTo(const ConditionCase &c, std::ostream *out) {
  *out << c.label;
}

class FirmwareConditionTest : public FirmwareCheckTest, public ::testing::WithParamInterface<ConditionCase> {};

// The firmware judges the new version before the order rule; a reply it
// garbles is a failed exchange, a firmware that never answers is skipped.
TEST_P(FirmwareConditionTest, JudgesTheNewVersion) {
  const ConditionCase &c = GetParam();
  boot(c.profile);
  // All other settings are zero. With CheckByBios set, the firmware is asked about the new
  // version.
  PLT_CHECK_SETTINGS checks{};
  checks.CheckByBios = TRUE;
  EXPECT_EQ(probe_->VersionCmp(&checks, "1.03", "1.02"), c.status);
  const auto &conditions = model().conditions();
  ASSERT_EQ(conditions.size(), c.judged ? 1u : 0u);
  if (!c.judged)
    return;
  // The condition carries type 4, format 1 and the new version's text, not the current one.
  EXPECT_EQ(conditions.back().type, 4);
  EXPECT_EQ(conditions.back().format, 1);
  EXPECT_EQ(std::string(conditions.back().data.begin(), conditions.back().data.end()), "1.03");
}

// A refusal list that names another version accepts. A zero result refuses like a listed version.
// A firmware that fails 45h or lacks it gives the accepted status, with no condition recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareConditionTest,
    ::testing::Values(
        ConditionCase{"Accepted", "", 1},
        ConditionCase{"AcceptedOtherVersion", "[qelsa.check]\ncondition.refuse = 1.04\n", 1},
        ConditionCase{"Refused", "[qelsa.check]\ncondition.refuse = 1.03\n", PLT_CHECK_FIRMWARE_REFUSED},
        ConditionCase{"ResultZero", "[qelsa.check]\ncondition.result = 0\n", PLT_CHECK_FIRMWARE_REFUSED},
        ConditionCase{"BadSignature", "[qelsa.check]\ncondition.reply = bad_signature\n", PLT_CHECK_45H_FAILED},
        ConditionCase{"ReplyWithoutResult", "[qelsa.check]\ncondition.reply = short\n", PLT_CHECK_45H_FAILED},
        ConditionCase{"NeverAnswers", "[qelsa.fault]\nkind = fail\nfunction = 0x45\n", 1, false},
        ConditionCase{"WithoutTheFunction", "[qelsa]\nunsupported = 45\n", 1, false}),
    [](const auto &info) { return std::string(info.param.label); });

// The 45h structure is exactly 16 bytes plus the text, and the reply stays inside it.
TEST_F(FirmwareCheckTest, ConditionReplyStaysInsideTheStructure) {
  boot("");
  PLT_CHECK_SETTINGS checks{};
  checks.CheckByBios = TRUE;
  probe_->VersionCmp(&checks, "1.2.3", "1.2.2");
  auto calls = model().callsTo(0x45);
  ASSERT_EQ(calls.size(), 1u);
  for (const auto &access : calls[0].accesses) {
    if (access.write) {
      // For "1.2.3" that is 16 + 5 = 21 bytes on every write of the call.
      EXPECT_EQ(access.length, 21u);
    }
  }
}

// The whole load-time check: the firmware reads the BVDT's block through 4Dh,
// then judges the new version through 45h.
TEST_F(FirmwareCheckTest, LoadFileExAsksTheFirmwareTwice) {
  // Each pass boots a new platform, because boot replaces platform_.
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "accepted");
    // The ask covers 0x100 bytes at 0x1000, where the built image's BVDT starts, as the "$BVDT"
    // check below shows.
    boot(ask(kRomBase + 0x1000, 0x100) + (refuse ? "[qelsa.check]\ncondition.refuse = 1.03\n" : ""));
    imagetool::ImageDescription d;
    d.size = kRomSize;
    d.bvdt = imagetool::BvdtDescription{"1.03", "KVO", {}};
    std::vector<uint8_t> image = imagetool::buildBios(d);
    // The running BIOS's record holds version 1.02 as UTF-16; the new image holds 1.03.
    Z4K_PLATFORM_INFO_RECORD current{};
    std::u16string version = u"1.02";
    std::copy(version.begin(), version.end(), current.BiosVersion);
    // Current points to a local, so it is cleared at the end of each pass.
    probe_->Context->Current = &current;
    probe_->Context->Checks.VersionCheck = TRUE;
    probe_->Context->Checks.CheckByBios = TRUE;
    EXPECT_EQ(probe_->LoadFileEx(pool(image), image.size()) != FALSE, !refuse);
    // The block is read in both passes; the refusal comes from 45h alone.
    ASSERT_EQ(model().imageBlocks().size(), 1u);
    EXPECT_EQ(std::string(model().imageBlocks()[0].second.begin(), model().imageBlocks()[0].second.begin() + 5),
              "$BVDT");
    ASSERT_EQ(model().conditions().size(), 1u);
    std::vector<uint8_t> asked = model().conditions()[0].data;
    EXPECT_EQ(std::string(asked.begin(), asked.end()), "1.03");
    probe_->Context->Current = nullptr;
  }
}

// A descriptor with a 4 KiB descriptor region, a read-only ME region and a
// 128 KiB BIOS region at the top of the part.
const std::string kDescriptor =
    descriptor(0, 0, 0x1000) + descriptor(2, 0x1000, 0x1F000, 0) + descriptor(1, 0x20000, 0x20000);

// The BIOS region spans 0x20000-0x3FFFF, and the 128 KiB image is placed there in the working
// buffer.
TEST_F(FirmwareCheckTest, BiosRegionImageGoesIntoTheBiosRegionOnly) {
  boot(kDescriptor);
  settings().RegionBios = TRUE;
  std::vector<uint8_t> image = pattern(0x20000, 9);
  ASSERT_TRUE(probe_->NewROMFileCheck(kRomSize, image.size(), pool(image)));
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < 0x20; ++i)
    expected.push_back(i);
  // 0x20000 / 0x1000 = 32, so blocks 0-31 cover 0x0-0x1FFFF and are kept. That leaves blocks
  // 32-63, the BIOS region, to be written.
  EXPECT_EQ(reservedBlocks(), expected) << "only the BIOS region's blocks are written";
  EXPECT_EQ(std::memcmp(probe_->Context->RomBuffer + 0x20000, image.data(), image.size()), 0);
  // The region list is asked for once.
  EXPECT_EQ(model().callCount(0x17), 1u);
}

// select sets the region switches on the settings before the check.
struct RegionCase {
  const char *label;
  void (*select)(WFLASH_SETTINGS &);
  uint32_t imageSize;
  bool accepted;
};

void PrintTo(const RegionCase &c, std::ostream *out) {
  *out << c.label;
}

class RegionSelectionTest : public FirmwareCheckTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(RegionSelectionTest, Decides) {
  const RegionCase &c = GetParam();
  boot(kDescriptor);
  c.select(settings());
  std::vector<uint8_t> image = pattern(c.imageSize, 2);
  EXPECT_EQ(probe_->NewROMFileCheck(kRomSize, image.size(), pool(image)) != FALSE, c.accepted);
}

// A partial image needs a region switch. An image of the ME region's size fails against the BIOS
// region. The read-only ME region is refused, unless SkipRegionCheck is set; it is refused for a
// whole image as well. A whole image with the BIOS switch passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionSelectionTest,
    ::testing::Values(
        RegionCase{"NoRegionForAPartialImage", [](WFLASH_SETTINGS &) {}, 0x20000, false},
        RegionCase{"SizeOfAnotherRegion", [](WFLASH_SETTINGS &s) { s.RegionBios = TRUE; }, 0x1F000, false},
        RegionCase{"ReadOnlyRegion", [](WFLASH_SETTINGS &s) { s.RegionMe = TRUE; }, 0x1F000, false},
        RegionCase{"ReadOnlyRegionWaived",
                   [](WFLASH_SETTINGS &s) {
                     s.RegionMe = TRUE;
                     s.SkipRegionCheck = TRUE;
                   },
                   0x1F000, true},
        RegionCase{"WholeImageWithAReadOnlyRegion", [](WFLASH_SETTINGS &s) { s.RegionMe = TRUE; }, kRomSize, false},
        RegionCase{"WholeImageWithTheBiosRegion", [](WFLASH_SETTINGS &s) { s.RegionBios = TRUE; }, kRomSize, true}),
    [](const auto &info) { return std::string(info.param.label); });

// The firmware's list for the image lacks the BIOS region, or gives the ME
// region other access rights.
TEST_F(FirmwareCheckTest, WholeImageMustCarryThePlatformRegions) {
  // meKeys and biosKeys follow their own descriptor's section, so they add keys to it. "image =
  // no" leaves the BIOS region out of the image's list, and "image.access = 1" gives the ME region
  // other rights than the platform's.
  struct Case {
    const char *label;
    std::string meKeys, biosKeys;
    bool waived, accepted;
    std::string console;
  };
  const std::vector<Case> cases{
      {"Same", "", "", false, true, ""},
      {"BiosMissing", "", "image = no\n", false, false, "Platform region does NOT match with image region.\r\n"},
      {"BiosMissingWaived", "", "image = no\n", true, true, ""},
      {"MeWritable", "image.access = 1\n", "", false, true,
       "Warning : New region (type 2) access rights will be modified\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    boot(descriptor(0, 0, 0x1000) + descriptor(2, 0x1000, 0x1F000, 0) + c.meKeys + descriptor(1, 0x20000, 0x20000) +
         c.biosKeys);
    // With SkipRegionCheck, the missing BIOS region is accepted and no message is printed.
    settings().SkipRegionCheck = c.waived;
    std::vector<uint8_t> image = pattern(kRomSize, 6);
    EXPECT_EQ(probe_->NewROMFileCheck(kRomSize, image.size(), pool(image)) != FALSE, c.accepted);
    std::string console = firmware_->conOut().transcript();
    // Either message counts, so a case that expects none also checks that the other message is
    // absent.
    bool said = console.find("Platform region does NOT match") != std::string::npos ||
                console.find("access rights will be modified") != std::string::npos;
    EXPECT_EQ(said, !c.console.empty()) << console;
    if (!c.console.empty()) {
      EXPECT_NE(console.find(c.console), std::string::npos) << console;
    }
  }
}

// The BIOS region is 0x20000 bytes. An image of that size is BIOS-only, and one the size of the
// whole part is not.
TEST_F(FirmwareCheckTest, BiosOnlyImageMatchesTheBiosRegionSize) {
  boot(kDescriptor);
  std::vector<uint8_t> plain = pattern(0x20000, 1);
  EXPECT_TRUE(probe_->IsBiosOnlyImg(pool(plain), plain.size()));
  std::vector<uint8_t> whole = pattern(kRomSize, 1);
  EXPECT_FALSE(probe_->IsBiosOnlyImg(pool(whole), whole.size()));
  // The wrapped file is larger than 0x20000 bytes; its BIOS block alone is 0x20000.
  std::vector<uint8_t> secure = imagetool::buildSecure({{imagetool::biosTag, pattern(0x20000, 4)}});
  EXPECT_TRUE(probe_->IsBiosOnlyImg(pool(secure), secure.size())) << "the BIOS block's size counts, not the file's";
}

} // namespace
} // namespace imagecheck::model_test
