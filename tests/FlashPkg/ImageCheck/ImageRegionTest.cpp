// Image kinds through the whole load-time check, and the region selection of
// NewROMFileCheck against scripted platform and image region lists (17h).
#include "ImageCheckFixture.h"

#include <cstring>

namespace imagecheck::test {
namespace {

// Byte i is seed + 11*i + i/512, truncated to 8 bits, so the sequence shifts every 512 bytes and
// different seeds give different images; with seed 1, byte 0 is 1 and byte 512 is 2.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 11 + (i >> 9));
  return bytes;
}

// ---------------------------------------------------------------------------
// Image kinds

constexpr uint32_t kKindRomSize = 0x80000;

using KindRomTest = RomBufferTest<kKindRomSize>;

// One image-kind case: whether LoadFileEx accepts the image, a trace line expected on either
// outcome, and, for accepted images, the kind flags and the payload's offset and size within the
// image.
struct KindCase {
  const char *label;
  std::vector<uint8_t> image;
  bool passes;
  std::string trace; // classification trace, or the failure
  bool secure = false, rbu = false, pfat = false, notAligned = false;
  uint32_t offset = 0, size = 0; // payload
};

// Prints only the label, so gtest names a failing parameter without dumping the image bytes.
void PrintTo(const KindCase &c, std::ostream *out) {
  *out << c.label;
}

class ImageKindTableTest : public KindRomTest, public ::testing::WithParamInterface<KindCase> {};

// Failing cases stop after the result and trace checks. Passing ones also compare the kind state,
// and check that the ROM buffer starts with size bytes taken from offset in the image.
TEST_P(ImageKindTableTest, Recognised) {
  const KindCase &c = GetParam();
  EXPECT_EQ(LoadFileEx(c.image.data(), c.image.size()) != FALSE, c.passes);
  EXPECT_TRUE(record().traced(c.trace)) << c.trace;
  if (!c.passes)
    return;
  const IMAGE_KIND_STATE *kind = GetImageKindState();
  EXPECT_EQ(kind->Secure != FALSE, c.secure);
  EXPECT_EQ(kind->Rbu != FALSE, c.rbu);
  EXPECT_EQ(kind->Pfat != FALSE, c.pfat);
  EXPECT_EQ(kind->RbuNotAligned != FALSE, c.notAligned);
  EXPECT_EQ(kind->PayloadOffset, c.offset);
  EXPECT_EQ(kind->PayloadSize, c.size);
  EXPECT_EQ(std::memcmp(rom_.data(), c.image.data() + c.offset, c.size), 0) << "the ROM buffer holds the payload";
}

// One 0x80000-byte BIOS is wrapped by every other kind, so each accepted case expects PayloadSize
// kKindRomSize.
const std::vector<uint8_t> kBios = biosImage("KVO", "1.0", kKindRomSize);

// Extra 0x5A bytes; 100 of them after the BIOS are what the RbuNotAligned case expects to set
// RbuNotAligned.
std::vector<uint8_t> withTail(std::vector<uint8_t> bytes, size_t extra) {
  bytes.resize(bytes.size() + extra, 0x5A);
  return bytes;
}

// A 4 KiB image holding only the "$RBU" tag and a little-endian header length, zero-filled. With
// 0xFFFFFFF0 the header claims to reach far past the image's end.
std::vector<uint8_t> rbuHeaderOnly(uint32_t headerLength) {
  std::vector<uint8_t> image{'$', 'R', 'B', 'U'};
  for (int shift = 0; shift < 32; shift += 8)
    image.push_back(static_cast<uint8_t>(headerLength >> shift));
  image.resize(0x1000, 0);
  return image;
}

// Payload offsets follow the image tool's layouts: 0 for plain and PFAT images, 16 for a bare RBU,
// and 0x60 = 0x20 + 0x40 when buildRbu gets a BIOS block. A PFAT image traces as "Normal Image"
// but still sets Pfat.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageKindTableTest,
    ::testing::Values(
        KindCase{"Normal", kBios, true, "Normal Image\n", false, false, false, false, 0, kKindRomSize},
        KindCase{"Secure", imagetool::buildSecure({{imagetool::biosTag, kBios}}), true, "Secure Image\n", true, false,
                 false, false, 32 + 24, kKindRomSize},
        KindCase{"Rbu", imagetool::buildRbu(kBios), true, "Rbu Image\n", false, true, false, false, 16, kKindRomSize},
        KindCase{"RbuWithBiosBlock", imagetool::buildRbu(kBios, 0x20, 0x40), true, "Rbu Image\n", false, true, false,
                 false, 0x60, kKindRomSize},
        KindCase{"RbuNotAligned", imagetool::buildRbu(withTail(kBios, 100)), true, "Rbu Image\n", false, true, false,
                 true, 16, kKindRomSize},
        KindCase{"RbuHeaderPastTheEnd", rbuHeaderOnly(0xFFFFFFF0u), false, "NewROMFileCheck (Get rbu image failed)"},
        KindCase{"RbuWithoutWholeUnit", imagetool::buildRbu(pattern(0x1000, 1)), false,
                 "NewROMFileCheck (Get rbu image failed)"},
        KindCase{"Pfat", imagetool::buildPfat(kBios, 0x10000), true, "Normal Image\n", false, false, true, false, 0,
                 kKindRomSize},
        // Only the header without its certificate block: a plain image of its full size.
        KindCase{"PfatHeaderAlone",
                 [] {
                   // The PFAT tag sits at 0x7F000 without a certificate block, and the case
                   // expects a normal, non-PFAT image of the full size.
                   std::vector<uint8_t> image = pattern(kKindRomSize, 3);
                   std::memcpy(image.data() + 0x7F000, "$PFATHDR", 8);
                   return image;
                 }(),
                 true, "Normal Image\n", false, false, false, false, 0, kKindRomSize}),
    [](const auto &info) { return std::string(info.param.label); });

// On a platform that answers the PFAT query, only a signed-PFAT image of the
// platform's own kind (secure or not) is taken.
struct PfatCase {
  const char *label;
  std::vector<uint8_t> image;
  // pfatPlatform scripts the PFAT query answer, and securePlatform sets gUpdatePrep.SecurePlatform
  // before the load.
  bool pfatPlatform, securePlatform;
  std::string message; // empty: accepted
};

void PrintTo(const PfatCase &c, std::ostream *out) {
  *out << c.label;
}

class PfatPlatformCaseTest : public KindRomTest, public ::testing::WithParamInterface<PfatCase> {};

// Acceptance is tied to the message: an empty expected message means LoadFileEx must succeed and
// print nothing, and any other text means it must fail with exactly that text.
TEST_P(PfatPlatformCaseTest, Decides) {
  const PfatCase &c = GetParam();
  record().pfatPlatform = c.pfatPlatform;
  gUpdatePrep.SecurePlatform = c.securePlatform;
  EXPECT_EQ(LoadFileEx(c.image.data(), c.image.size()) != FALSE, c.message.empty());
  EXPECT_EQ(record().messages, c.message);
}

// The same BIOS as a secure image, used bare and inside a PFAT wrapper whose size argument is the
// secure image's whole length.
const std::vector<uint8_t> kSecureBios = imagetool::buildSecure({{imagetool::biosTag, kBios}});
const std::string kWantSecure = "\nA signed-PFAT, secure image, will be desired on a PFAT platform\n";
const std::string kWantPlain = "\nA signed-PFAT, non-secure image, will be desired on a PFAT platform\n";

// Without a PFAT platform the PFAT image is taken. On a PFAT platform a non-PFAT image or one of
// the other kind is refused, and the message names the platform's kind rather than the image's.
INSTANTIATE_TEST_SUITE_P(
    Cases, PfatPlatformCaseTest,
    ::testing::Values(
        PfatCase{"PlainPfatOnPlainPlatform", imagetool::buildPfat(kBios, 0x20000), true, false, ""},
        PfatCase{"NormalOnPlainPlatform", kBios, true, false, kWantPlain},
        PfatCase{"SecurePfatOnPlainPlatform",
                 imagetool::buildPfat(kSecureBios, static_cast<uint32_t>(kSecureBios.size())), true, false, kWantPlain},
        PfatCase{"SecurePfatOnSecurePlatform",
                 imagetool::buildPfat(kSecureBios, static_cast<uint32_t>(kSecureBios.size())), true, true, ""},
        PfatCase{"PlainPfatOnSecurePlatform", imagetool::buildPfat(kBios, 0x20000), true, true, kWantSecure},
        PfatCase{"SecureOnSecurePlatform", kSecureBios, true, true, kWantSecure},
        PfatCase{"PfatWithoutThePlatform", imagetool::buildPfat(kBios, 0x20000), false, false, ""}),
    [](const auto &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Region selection

constexpr uint32_t kRomSize = 0x40000;
// kRomBase is 0x100000000 - kRomSize, so block i starts at kRomBase + i * 0x1000 and the table has
// 64 blocks.
constexpr uint32_t kRomBase = 0xFFFC0000;
constexpr uint32_t kBlock = 0x1000;

// One region of an external map: type, offset and size within the ROM, and access, where the
// access tests use 0 for a region that may not be written.
struct Region {
  uint8_t type;
  uint32_t offset, size;
  uint8_t access = 1;
};

// Writes each region as a 10-byte record: type byte, 4-byte offset and 4-byte size in host byte
// order, then access, and ends the list with ROM_MAP_END_TYPE. For types below
// ROM_MAP_EXTERNAL_SUMMARY_TYPES sizes are summed per type and the last access kept; the second
// pass forces a type's access to 0 if any of its regions has access 0.
void encode(ExternalRomMap &map, const std::vector<Region> &regions) {
  ZeroMem(&map, sizeof(map));
  size_t at = 0;
  for (const Region &r : regions) {
    map.Map[at] = r.type;
    std::memcpy(map.Map + at + 1, &r.offset, 4);
    std::memcpy(map.Map + at + 5, &r.size, 4);
    map.Map[at + 9] = r.access;
    at += 10;
    if (r.type < ROM_MAP_EXTERNAL_SUMMARY_TYPES) {
      map.Size[r.type] += r.size;
      map.Access[r.type] = r.access;
    }
  }
  for (const Region &r : regions)
    if (r.type < ROM_MAP_EXTERNAL_SUMMARY_TYPES && r.access == 0)
      map.Access[r.type] = 0;
  map.Map[at] = ROM_MAP_END_TYPE;
}

// Descriptor, ME, a chipset-defined region 7 and the BIOS region.
const std::vector<Region> kPlatform{{0, 0, 0x1000}, {2, 0x1000, 0xF000}, {7, 0x10000, 0x10000}, {1, 0x20000, 0x20000}};

class RegionTest : public RomBufferTest<kRomSize> {
protected:
  void SetUp() override {
    RomBufferTest::SetUp();
    // Every block starts with Reserved 0, so before a check all 64 count as written; the default
    // maps give the same list for platform and image.
    gRom.Blocks.Count = kRomSize / kBlock;
    for (uint32_t i = 0; i < gRom.Blocks.Count; ++i)
      gRom.Blocks.Blocks[i] = {kRomBase + i * kBlock, kBlock, 0, 0};
    maps(kPlatform, kPlatform);
  }

  /// The lists the firmware gives; the image list only when an image was passed.
  void maps(std::vector<Region> platform, std::vector<Region> image) {
    // The lists are captured by value, so later calls to maps replace rather than change them. An
    // empty input, from a null image, leaves the image map with only its end marker.
    record().regionMaps = [platform, image](std::span<const uint8_t> input) {
      encode(gRom.PlatformExternal, platform);
      encode(gRom.ImageExternal, input.empty() ? std::vector<Region>{} : image);
      return true;
    };
  }

  /// Ranges of blocks [first, last] that are written.
  std::vector<std::pair<uint32_t, uint32_t>> written() const {
    // Merges runs of unreserved indices: blocks 0x10 to 0x3F unreserved give the single pair
    // {0x10, 0x3F}, and a reserved block ends the current run.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t i = 0; i < gRom.Blocks.Count; ++i) {
      if (gRom.Blocks.Blocks[i].Reserved)
        continue;
      if (!out.empty() && out.back().second + 1 == i)
        out.back().second = i;
      else
        out.push_back({i, i});
    }
    return out;
  }
};

TEST_F(RegionTest, WholeImageTracesEachRegionAndItsMatch) {
  // Two platform regions against three image regions; the expected lines show each platform region
  // followed by the whole image list, printed again for every platform region.
  maps({{0, 0, 0x1000}, {1, 0x20000, 0x20000}}, {{0, 0, 0x1000}, {2, 0x1000, 0x1F000}, {1, 0x20000, 0x20000}});
  std::vector<uint8_t> image = pattern(kRomSize, 1);
  EXPECT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  std::vector<std::string> lines;
  for (const auto &line : record().traces)
    if (line.find("type=") != std::string::npos)
      lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "platform type=0x0, offset=0x0, size=0x1000", "    file type=0x0, offset=0x0, size=0x1000",
                "platform type=0x1, offset=0x20000, size=0x20000", "    file type=0x0, offset=0x0, size=0x1000",
                "    file type=0x2, offset=0x1000, size=0x1f000", "    file type=0x1, offset=0x20000, size=0x20000"}));
  // With no region selected in settings, no block is reserved, so the whole 64-block range is
  // written.
  EXPECT_EQ(written(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 63}})) << "no selection: every block";
}

struct MatchCase {
  const char *label;
  std::vector<Region> image;
  bool waived;
  bool warningOff;
  bool passes;
  std::string messages;
};

void PrintTo(const MatchCase &c, std::ostream *out) {
  *out << c.label;
}

class RegionMatchTest : public RegionTest, public ::testing::WithParamInterface<MatchCase> {};

// SkipRegionCheck waives the match between the two lists, and DisableAccessRightWarning silences
// the notice printed when an image region's access differs.
TEST_P(RegionMatchTest, Decides) {
  const MatchCase &c = GetParam();
  maps(kPlatform, c.image);
  gFlash.Settings.SkipRegionCheck = c.waived;
  gFlash.Settings.DisableAccessRightWarning = c.warningOff;
  std::vector<uint8_t> image = pattern(kRomSize, 2);
  EXPECT_EQ(NewROMFileCheck(kRomSize, image.size(), image.data()) != FALSE, c.passes);
  EXPECT_EQ(record().messages, c.messages);
}

const std::string kNoMatch = "Platform region does NOT match with image region.\n";
const std::string kMeWarning = "Warning : New region (type 2) access rights will be modified\r\n";

// Region order doesn't matter. A missing or moved region fails unless waived. A changed access on
// the ME region (type 2 set to 0) still passes, but prints the warning unless it is turned off.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegionMatchTest,
    ::testing::Values(
        MatchCase{"Same", kPlatform, false, false, true, ""},
        MatchCase{"OtherOrder", {kPlatform[3], kPlatform[2], kPlatform[1], kPlatform[0]}, false, false, true, ""},
        MatchCase{"RegionMissing", {kPlatform[0], kPlatform[1], kPlatform[3]}, false, false, false, kNoMatch},
        MatchCase{"RegionMoved",
                  {kPlatform[0], kPlatform[1], kPlatform[2], {1, 0x21000, 0x1F000}},
                  false,
                  false,
                  false,
                  kNoMatch},
        MatchCase{"RegionMissingWaived", {kPlatform[0]}, true, false, true, ""},
        MatchCase{"AccessChanged",
                  {kPlatform[0], {2, 0x1000, 0xF000, 0}, kPlatform[2], kPlatform[3]},
                  false,
                  false,
                  true,
                  kMeWarning},
        MatchCase{"AccessChangedQuiet",
                  {kPlatform[0], {2, 0x1000, 0xF000, 0}, kPlatform[2], kPlatform[3]},
                  false,
                  true,
                  true,
                  ""}),
    [](const auto &info) { return std::string(info.param.label); });

// BIOS is selected as a common region and chipset slot 3 as type 7, so blocks 0x10..0x3F are
// written. The messages give absolute ranges from kRomBase, e.g. 0xFFFC0000 + 0x20000 =
// 0xFFFE0000, and the whole image still lands in the ROM buffer.
TEST_F(RegionTest, SelectedRegionsOfAWholeImageAreTheOnlyOnesWritten) {
  gFlash.Settings.RegionBios = TRUE;
  gFlash.Settings.ChipsetRegion[3] = 7;
  std::vector<uint8_t> image = pattern(kRomSize, 3);
  ASSERT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_EQ(record().messages, "\n Common Region:01 StartAddr:0xfffe0000 EndAddr:0xffffffff"
                               "\n Chipset Region:07 StartAddr:0xfffd0000 EndAddr:0xfffdffff");
  EXPECT_EQ(written(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x10, 0x3F}}));
  EXPECT_EQ(rom_, [&] {
    std::vector<uint8_t> expected(image);
    expected.resize(2 * kRomSize, 0);
    return expected;
  }()) << "the whole image is in the ROM buffer";
}

struct AccessCase {
  const char *label;
  void (*select)();
  uint32_t imageSize;
  std::string trace;
};

void PrintTo(const AccessCase &c, std::ostream *out) {
  *out << c.label;
}

class RegionAccessTest : public RegionTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(RegionAccessTest, ReadOnlyRegionRefused) {
  const AccessCase &c = GetParam();
  // ME (type 2) and region 7 get access 0 in both lists. Each case selects one of them, in a whole
  // or a partial image, and expects a refusal with its own trace.
  std::vector<Region> platform{{0, 0, 0x1000}, {2, 0x1000, 0xF000, 0}, {7, 0x10000, 0x10000, 0}, {1, 0x20000, 0x20000}};
  maps(platform, platform);
  c.select();
  std::vector<uint8_t> image = pattern(c.imageSize, 4);
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_TRUE(record().traced(c.trace)) << c.trace;
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionAccessTest,
                         ::testing::Values(AccessCase{"CommonRegion", [] { gFlash.Settings.RegionMe = TRUE; }, kRomSize,
                                                      "NewROMFileCheck (Flash region access disable 1.)"},
                                           AccessCase{"ChipsetRegion", [] { gFlash.Settings.ChipsetRegion[0] = 7; },
                                                      kRomSize, "NewROMFileCheck (Flash region access disable 2.)"},
                                           AccessCase{"PartialImage", [] { gFlash.Settings.RegionMe = TRUE; }, 0xF000,
                                                      "NewROMFileCheck (Flash region access disable.)"}),
                         [](const auto &info) { return std::string(info.param.label); });

// The 0x20000-byte image goes to the BIOS region at 0x20000, blocks 0x20..0x3F, and only its first
// 0x1000 bytes reach the 17h call.
TEST_F(RegionTest, PartialImageGoesToItsRegion) {
  gFlash.Settings.RegionMe = TRUE;
  gFlash.Settings.RegionBios = TRUE; // the first selected type wins: BIOS (1) before ME (2)
  std::vector<uint8_t> image = pattern(0x20000, 5);
  ASSERT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_EQ(written(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0x3F}}));
  EXPECT_EQ(std::memcmp(rom_.data() + 0x20000, image.data(), image.size()), 0);
  ASSERT_EQ(record().inputs17.size(), 1u);
  EXPECT_EQ(record().inputs17[0], std::vector<uint8_t>(image.begin(), image.begin() + 0x1000))
      << "the firmware reads the image's descriptor area";
}

TEST_F(RegionTest, PartialImageChecks) {
  // A 0x8000-byte image against the 0x20000-byte BIOS region fails the size check unless waived.
  // Waived, it covers blocks 0x20..0x27, since 0x8000 / 0x1000 = 8.
  std::vector<uint8_t> image = pattern(0x8000, 6);
  gFlash.Settings.RegionBios = TRUE;
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_TRUE(record().traced("NewROMFileCheck (Region flash size not match.)"));

  // Waived: the shorter image goes to the start of the region, the rest keeps its contents.
  record().clear();
  // clear() also drops the regionMaps callback, so the maps must be scripted again before each
  // further check.
  maps(kPlatform, kPlatform);
  gFlash.Settings.SkipRegionCheck = TRUE;
  ASSERT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_EQ(written(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 0x27}}));
  EXPECT_EQ(std::memcmp(rom_.data() + 0x20000, image.data(), image.size()), 0);

  // Waived with nothing selected: nowhere to write it.
  record().clear();
  maps(kPlatform, kPlatform);
  gFlash.Settings.RegionBios = FALSE;
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  // With nothing selected, a partial image has no region to go to and is reported as too small.
  EXPECT_TRUE(record().traced("NewROMFileCheck (Image size too small.)"));
}

TEST_F(RegionTest, ShortImageIsPassedAsItIs) {
  gFlash.Settings.SkipRegionCheck = TRUE;
  gFlash.Settings.RegionDesc = TRUE;
  // 0x800 bytes is shorter than the 0x1000-byte descriptor area passed in
  // PartialImageGoesToItsRegion, so the 17h call records the image whole.
  std::vector<uint8_t> image = pattern(0x800, 7);
  ASSERT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  ASSERT_EQ(record().inputs17.size(), 1u);
  EXPECT_EQ(record().inputs17[0], image) << "nothing past the image is read";
}

TEST_F(RegionTest, DescriptorSizedImageIsCheckedAgainstThePlatform) {
  gFlash.Settings.RegionDesc = TRUE;
  // The image list holds only the descriptor, so a descriptor-sized image fails the match with the
  // platform's four regions.
  maps(kPlatform, {kPlatform[0]});
  std::vector<uint8_t> image = pattern(0x1000, 8);
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_EQ(record().messages, kNoMatch);
}

TEST_F(RegionTest, MapUnreadable) {
  // Without a regionMaps callback the 17h call fails. A whole image with nothing selected still
  // passes; selecting chipset slot 9 makes the map necessary, and the load fails.
  record().regionMaps = nullptr;
  std::vector<uint8_t> image = pattern(kRomSize, 9);
  EXPECT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data())) << "nothing selected: the map is not needed";
  gFlash.Settings.ChipsetRegion[9] = 7;
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_TRUE(record().traced("NewROMFileCheck (Get external rom map failed.)"));
}

TEST_F(RegionTest, BiosOnlyImageByItsBiosData) {
  struct Case {
    const char *label;
    std::vector<uint8_t> image;
    bool biosOnly;
  };
  // In each accepted case the BIOS data is 0x20000 bytes, the size of the platform's BIOS region;
  // the full-ROM plain image and the 0x10000-byte PFAT data are rejected.
  const std::vector<Case> cases{
      {"PlainOfTheRegionSize", pattern(0x20000, 1), true},
      {"PlainOfTheRomSize", pattern(kRomSize, 1), false},
      {"SecureBiosBlock", imagetool::buildSecure({{imagetool::biosTag, pattern(0x20000, 2)}}), true},
      {"PfatData", imagetool::buildPfat(pattern(0x20000, 3), 0x8000), true},
      {"PfatDataTooSmall", imagetool::buildPfat(pattern(0x10000, 3), 0x8000), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsBiosOnlyImg(c.image.data(), c.image.size()) != FALSE, c.biosOnly) << c.label;
  // With no region list, even the image accepted in the first case is reported as not BIOS-only.
  record().regionMaps = nullptr;
  EXPECT_FALSE(IsBiosOnlyImg(cases[0].image.data(), cases[0].image.size())) << "no region list";
}

} // namespace
} // namespace imagecheck::test
