// The flash device map of the new image against the running ROM's, through
// the whole shell flow: the warning, the question, the firmware's allow-ALP
// flag and what reaches the flash.
#include "ExtrasFixture.h"
#include "Tools/ImageTool/RegionTables.h"

namespace flash::test::extras {
namespace {

// The part offset where both maps sit: in the image through withFdm and in the running flash
// through pokeFlash. It lies outside the boot block (0x3C000) and the variable store (0x20000), so
// a kept protected area never hides a map, and it replaces block 8's marker byte.
constexpr uint32_t fdmOffset = 0x8000;
// QueryUser=1 makes a mismatch ask "Do you want to continue?". The silent variant below goes on
// without a question, so only the firmware's allow-ALP flag decides.
const char *kCompareAsking = "[FDMCompare]\nEnable=1\nQueryUser=1\n";
const char *kCompareSilent = "[FDMCompare]\nEnable=1\nQueryUser=0\n";
// The firmware's platform information allows a full flash (ECX valid, allow-ALP bit).
const std::pair<std::string, std::string> kAlpAllowed = {"model_flags = 0x03",
                                                         "model_flags.ecx = 0x1\nmodel_flags = 0x83"};

// The type bytes hold `tag` and the identifier bytes hold tag+1, so each field of each entry
// differs from every other entry's, and a change to one field alone makes the maps differ.
imagetool::FdmEntry entry(uint8_t tag, uint64_t offset, uint64_t size) {
  imagetool::FdmEntry e;
  e.type.fill(tag);
  e.id.fill(static_cast<uint8_t>(tag + 1));
  e.offset = offset;
  e.size = size;
  e.attributes = tag;
  return e;
}

// The three regions cover part offsets 0x0–0x10000, the variable store (0xFFFE0000 - romBase =
// 0x20000, 8 KiB) and the boot block (0x3C000–0x40000).
std::vector<imagetool::FdmEntry> regions() {
  return {entry(1, 0x0, 0x10000), entry(2, 0x20000, 0x2000), entry(3, 0x3C000, 0x4000)};
}

// `image` is taken by value, so the caller's image is left as it was.
std::vector<uint8_t> withFdm(std::vector<uint8_t> image, const std::vector<uint8_t> &fdm) {
  std::copy(fdm.begin(), fdm.end(), image.begin() + fdmOffset);
  return image;
}

class Fdm : public ExtrasTest {
protected:
  /// The running ROM holds `platform` and the image `image` at the same offset.
  void prepareMaps(const std::vector<uint8_t> &platform, const std::vector<uint8_t> &image, const char *ini,
                   bool alpAllowed = false) {
    // The edit must be set before prepare, which applies edits_ to the profile text before the
    // boot.
    if (alpAllowed)
      edits_ = {kAlpAllowed};
    // An empty `image` gives the base image with no map at fdmOffset.
    prepare("", ini, image.empty() ? baseImage() : withFdm(baseImage(), image));
    // This must come after prepare: pokeFlash writes the running ROM's map and re-reads before_,
    // so before_ includes that map.
    pokeFlash(fdmOffset, platform);
  }
  // Compares the boot block and the variable store with before_. Addresses become part offsets by
  // subtracting romBase, e.g. 0xFFFFC000 - 0xFFFC0000 = 0x3C000.
  bool protectedKept() {
    auto now = flash();
    auto same = [&](uint32_t start, uint32_t size) {
      return std::equal(now.begin() + (start - romBase), now.begin() + (start - romBase + size),
                        before_.begin() + (start - romBase));
    };
    return same(bootBlockStart, bootBlockSize) && same(variableStart, variableSize);
  }
  // True only when the protected areas took the image too, which a normal flash does not do.
  bool everythingWritten() { return flash() == image_; }
};

// Swapping the first and last entries changes only their order. The run asks no question and keeps
// the protected areas, so no full flash happened.
TEST_F(Fdm, SameEntriesInAnotherOrderCompareEqual) {
  auto shuffled = regions();
  std::swap(shuffled[0], shuffled[2]);
  prepareMaps(imagetool::buildFdm({regions()}), imagetool::buildFdm({shuffled}), kCompareAsking);
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_FALSE(shows("Do you want to continue?")) << screen();
  EXPECT_TRUE(protectedKept());
}

struct Mismatch {
  const char *name;
  std::vector<uint8_t> image;
};

// Each case changes one thing: an offset, an attribute, the low bit of the last identifier byte,
// the entry count or the header's match byte. Without allow-ALP, each must stop before any 15h
// write.
TEST_F(Fdm, AnyDifferenceIsRefusedWithoutAllowAlp) {
  auto moved = regions();
  moved[1].offset = 0x22000;
  auto attributes = regions();
  attributes[2].attributes = 0x80;
  auto renamed = regions();
  renamed[0].id[15] ^= 1;
  auto fewer = regions();
  fewer.pop_back();
  imagetool::FdmDescription otherByte{regions()};
  otherByte.matchByte = 7;
  const Mismatch cases[] = {
      {"moved region", imagetool::buildFdm({moved})},     {"attributes", imagetool::buildFdm({attributes})},
      {"identifier", imagetool::buildFdm({renamed})},     {"entry count", imagetool::buildFdm({fewer})},
      {"header byte 19", imagetool::buildFdm(otherByte)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prepareMaps(imagetool::buildFdm({regions()}), c.image, kCompareSilent);
    auto result = run();
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows("          Regions in the BIOS image and the onboard ROM do not match.\n"
                      "                 All changes to BIOS settings will be lost.\n"))
        << screen();
    EXPECT_TRUE(shows("Current BIOS doesn't support to flash private table area, please contact vendor for more "
                      "detail.\nFlashing halted.\n"))
        << screen();
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    EXPECT_EQ(flash(), before_);
    // Ends this case's platform so that the next prepare boots a fresh one.
    TearDown();
  }
}

// The screen echoes only "y" after the question. Even with a yes, the firmware's missing allow-ALP
// flag still halts the run.
TEST_F(Fdm, UserYesDoesNotOverrideTheFirmware) {
  auto moved = regions();
  moved[1].offset = 0x22000;
  prepareMaps(imagetool::buildFdm({regions()}), imagetool::buildFdm({moved}), kCompareAsking);
  firmware_->conIn().push("xy");
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("                       Do you want to continue?(Y/N): y\n")) << screen();
  EXPECT_TRUE(shows("private table area")) << screen();
  EXPECT_EQ(flash(), before_);
}

// Allow-ALP is set here, so only the user's "n" stops the run. The firmware's private-area message
// must not appear.
TEST_F(Fdm, UserNoHaltsWithoutThePrivateAreaMessage) {
  auto moved = regions();
  moved[1].offset = 0x22000;
  prepareMaps(imagetool::buildFdm({regions()}), imagetool::buildFdm({moved}), kCompareAsking, true);
  firmware_->conIn().push("n");
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("(Y/N): n\n")) << screen();
  EXPECT_TRUE(shows("Flashing halted.\n")) << screen();
  EXPECT_FALSE(shows("private table area")) << screen();
  EXPECT_EQ(flash(), before_);
}

// With allow-ALP and no question, a mismatch leads to a full flash.
TEST_F(Fdm, MismatchWithAllowAlpWritesEveryProtectedArea) {
  auto moved = regions();
  moved[1].offset = 0x22000;
  prepareMaps(imagetool::buildFdm({regions()}), imagetool::buildFdm({moved}), kCompareSilent, true);
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_FALSE(shows("Do you want to continue?")) << screen();
  EXPECT_TRUE(everythingWritten()) << "the boot block and the variable store take the image too";
}

// -y answers the question with "Y", which is echoed in upper case.
TEST_F(Fdm, AutomaticYesAnswersTheQuestion) {
  auto moved = regions();
  moved[1].offset = 0x22000;
  prepareMaps(imagetool::buildFdm({regions()}), imagetool::buildFdm({moved}), kCompareAsking, true);
  auto result = run({u"new.bin", u"-y"});
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(shows("(Y/N): Y\n")) << screen();
  EXPECT_TRUE(everythingWritten());
}

// With no map in the image, the run shows a warning and goes on as a normal flash. The protected
// areas are kept, even though allow-ALP is off.
TEST_F(Fdm, ImageWithoutAMapContinuesWithoutConsultingAlp) {
  prepareMaps(imagetool::buildFdm({regions()}), {}, kCompareSilent);
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_TRUE(shows("                 FDM region in the BIOS image does not find.\n")) << screen();
  EXPECT_TRUE(protectedKept()) << "no full flash";
}

TEST_F(Fdm, RunningRomWithoutAMapCountsAsDifferent) {
  // 64 bytes of 0xFF at fdmOffset stand where the running map would be.
  prepareMaps(std::vector<uint8_t>(64, 0xFF), imagetool::buildFdm({regions()}), kCompareSilent);
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("private table area")) << screen();
  EXPECT_EQ(flash(), before_);
}

TEST_F(Fdm, ComparisonOffLeavesTheMapsAlone) {
  auto moved = regions();
  moved[1].offset = 0x22000;
  // With no [FDMCompare] section, the moved region passes without a warning.
  prepareMaps(imagetool::buildFdm({regions()}), imagetool::buildFdm({moved}), "");
  auto result = run();
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_FALSE(shows("Warning")) << screen();
  EXPECT_TRUE(protectedKept());
}

// The fourth entry spans 0x21000–0x23000, inside 0x20000–0x22000. A size of ~0 makes 0x3C000 +
// size wrap in 64 bits. Even with allow-ALP, the run stops before the question.
TEST_F(Fdm, ImageMapWithOverlappingOrWrappedRegionsIsRefusedWithoutAQuestion) {
  auto overlapping = regions();
  overlapping.push_back(entry(4, 0x21000, 0x2000)); // inside the second region
  auto wrapped = regions();
  wrapped[2].size = ~0ull;
  struct Case {
    const char *name;
    std::vector<imagetool::FdmEntry> image;
  } cases[] = {{"overlap", overlapping}, {"wrap", wrapped}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same map on both sides: only the image's own consistency can stop the run.
    prepareMaps(imagetool::buildFdm({c.image}), imagetool::buildFdm({c.image}), kCompareAsking, true);
    auto result = run();
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows("Error: FDM regions of the image overlap or wrap.\nFlashing halted.\n")) << screen();
    EXPECT_FALSE(shows("Do you want to continue")) << screen();
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

} // namespace
} // namespace flash::test::extras
