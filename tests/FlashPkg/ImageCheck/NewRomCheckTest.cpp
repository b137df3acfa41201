// Image classification, the ROM buffer that the load-time checks fill, and
// the firmware's own image check (4Dh).
#include "ImageCheckFixture.h"

#include <cstring>
#include <numeric>

namespace imagecheck::test {
namespace {

using imagetool::TaggedBlock;

// Fills bytes with seed + 7*i, wrapping at 256, so seed 1 gives 1, 8, 15, … Because 7 and 256
// share no factor, the 256 bytes of any aligned window are all different, so a memcmp catches a
// payload copied from a shifted offset.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// The ROM size used as the buffer fixture's template argument: 0x40000, or 256 KiB.
constexpr uint32_t kRomSize = 0x40000;

using NewImageTest = RomBufferTest<kRomSize>;

// Describes one classification case: the image, whether it must count as secure, whether it must
// set UpdateVia32h, and a trace line that must appear.
struct KindCase {
  const char *label;
  std::vector<uint8_t> image;
  bool secure;
  bool via32h;
  std::string trace;
};

// Makes gtest print only the label rather than dumping the whole byte vector when a case fails.
void PrintTo(const KindCase &c, std::ostream *out) {
  *out << c.label;
}

class ImageKindTest : public NewImageTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ImageKindTest, Recognised) {
  const KindCase &c = GetParam();
  // The BOOLEAN result is compared with != FALSE, so any non-zero value counts as true.
  EXPECT_EQ(IsSecureImageCheck(c.image.data(), c.image.size()) != FALSE, c.secure);
  // UpdateVia32h is read from the kind state that IsSecureImageCheck leaves behind, so it must be
  // read after that call.
  EXPECT_EQ(GetImageKindState()->UpdateVia32h != FALSE, c.via32h);
  EXPECT_TRUE(record().traced(c.trace)) << c.trace;
}

// SecureThrough32h pairs an empty BIOS block with a non-empty ME block and must take the 32h path.
// SecureEmptyBlocksOnly has only empty blocks and stays an ordinary secure image.
// MarkerCutByTheEnd cuts the wrapper to 19 bytes, and the result must count as normal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageKindTest,
    ::testing::Values(
        KindCase{"Normal", biosImage("KVO", "1.0", 0x2000), false, false, "IsSecureImageCheck (Normal BIOS)"},
        KindCase{"Secure", imagetool::buildSecure({{imagetool::biosTag, pattern(0x100, 1)}}), true, false,
                 "IsSecureImageCheck (Secure BIOS)"},
        KindCase{"SecureThrough32h",
                 imagetool::buildSecure({{imagetool::biosTag, {}}, {imagetool::meTag, pattern(0x40, 2)}}), true, true,
                 "Updata via QELSA 32H case!\n"},
        KindCase{"SecureEmptyBlocksOnly", imagetool::buildSecure({{imagetool::biosTag, {}}, {imagetool::pdtTag, {}}}),
                 true, false, "IsSecureImageCheck (Secure BIOS)"},
        KindCase{"MarkerCutByTheEnd",
                 [] {
                   std::vector<uint8_t> s = imagetool::buildSecure({});
                   // Truncating to 19 bytes leaves a wrapper marker that the buffer's end cuts
                   // short. The check must weigh it against the given size and call the image
                   // normal.
                   s.resize(19);
                   return s;
                 }(),
                 false, false, "IsSecureImageCheck (Normal BIOS)"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(NewImageTest, SecureImageClearsTheEcRequestsAndKeepsTheDriverName) {
  // Both EC requests are set beforehand so the test can show that a secure image clears them.
  gFlash.Settings.EcRequest = TRUE;
  gFlash.Options.EcOnly = 1;
  std::vector<uint8_t> image = imagetool::buildSecure({{imagetool::biosTag, pattern(0x10, 1)}});
  // The driver name follows the blocks and ends in two zero bytes. The kind state keeps only
  // "SecDxe", without the "I#EFI#DRV_" prefix.
  const std::string driver = "I#EFI#DRV_SecDxe";
  image.insert(image.end(), driver.begin(), driver.end());
  image.push_back(0);
  image.push_back(0);
  ASSERT_TRUE(IsSecureImageCheck(image.data(), image.size()));
  EXPECT_FALSE(gFlash.Settings.EcRequest);
  EXPECT_EQ(gFlash.Options.EcOnly, 0);
  EXPECT_STREQ(GetImageKindState()->DriverName, "SecDxe");
}

TEST_F(NewImageTest, SecurePayloadAndEcBlock) {
  std::vector<uint8_t> bios = pattern(kRomSize, 3), ec = pattern(0x800, 9);
  // The EC block comes before the BIOS block, so locating the BIOS must not depend on block order.
  std::vector<uint8_t> image = imagetool::buildSecure({{imagetool::ecTag, ec}, {imagetool::biosTag, bios}});
  UINT32 offset = 0, size = 0;
  ASSERT_TRUE(GetSecureImage(image.data(), image.size(), &offset, &size));
  EXPECT_EQ(size, kRomSize);
  EXPECT_EQ(std::memcmp(image.data() + offset, bios.data(), bios.size()), 0);
  // An EC block turns EcRequest on, records the block's size and copies its bytes to m_pbyEcImage.
  EXPECT_TRUE(gFlash.Settings.EcRequest);
  EXPECT_EQ(GetImageKindState()->EcSize, ec.size());
  EXPECT_EQ(std::memcmp(gFlash.m_pbyEcImage, ec.data(), ec.size()), 0);
  // The trace prints the payload size in hex, so 0x40000 appears here.
  EXPECT_TRUE(record().traced("BIOS image size = 0x40000, Offset = 0x"));
}

TEST_F(NewImageTest, MalformedSecureBlocksAreRefused) {
  UINT32 offset, size;
  // The BIOS block claims more data than the image holds.
  std::vector<uint8_t> past = imagetool::buildSecure({{imagetool::biosTag, pattern(0x100, 1)}});
  // 0x7FFFFFFF is far beyond past.size(). It is written at 32 + 20, the length field of the first
  // block, and GetSecureImage must answer FALSE rather than reading that far.
  uint32_t huge = 0x7FFFFFFF;
  std::memcpy(past.data() + 32 + 20, &huge, 4);
  EXPECT_FALSE(GetSecureImage(past.data(), past.size(), &offset, &size));
  // The BIOS block's data covers the EC block.
  std::vector<uint8_t> overlap =
      imagetool::buildSecure({{imagetool::biosTag, pattern(0x20, 1)}, {imagetool::ecTag, pattern(0x20, 2)}});
  // This length runs from 32 + 24 bytes into the file to its end, so the BIOS data swallows the EC
  // block that follows it.
  uint32_t covering = static_cast<uint32_t>(overlap.size() - 32 - 24);
  std::memcpy(overlap.data() + 32 + 20, &covering, 4);
  EXPECT_FALSE(GetSecureImage(overlap.data(), overlap.size(), &offset, &size));
  EXPECT_TRUE(record().traced("GetSecureImage (EC image overlaps BIOS image)"));
}

TEST_F(NewImageTest, SecureImageWithoutBiosBlock) {
  std::vector<uint8_t> image = imagetool::buildSecure({{imagetool::ecTag, pattern(0x100, 1)}});
  // With no BIOS block, GetSecureImage fails first and NewROMFileCheck then fails too. Both traces
  // record that chain.
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_TRUE(record().traced("GetSecureImage (Can't find BIOS image)"));
  EXPECT_TRUE(record().traced("NewROMFileCheck (Get secure image failed)"));
}

TEST_F(NewImageTest, WholeNormalImageFillsTheRomBuffer) {
  // A plain image of exactly kRomSize bytes is copied into the ROM buffer unchanged.
  std::vector<uint8_t> image = pattern(kRomSize, 5);
  ASSERT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_EQ(std::memcmp(rom_.data(), image.data(), kRomSize), 0);
  EXPECT_TRUE(record().traced("Normal Image\n"));
}

TEST_F(NewImageTest, SecurePayloadFillsTheRomBuffer) {
  std::vector<uint8_t> bios = pattern(kRomSize, 6);
  std::vector<uint8_t> image = imagetool::buildSecure({{imagetool::biosTag, bios}});
  ASSERT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_EQ(std::memcmp(rom_.data(), bios.data(), kRomSize), 0);
  EXPECT_TRUE(record().traced("Secure Image\n"));
}

TEST_F(NewImageTest, MergedEcAndBiosFileIsSplit) {
  // buildMerged puts 0x20000 EC bytes with a full BIOS. EcRequest is set so the bytes beyond
  // kRomSize are taken as EC and not as an image that is too big, as they are below.
  std::vector<uint8_t> ec = pattern(0x20000, 1), bios = pattern(kRomSize, 2);
  std::vector<uint8_t> image = imagetool::buildMerged(ec, bios);
  gFlash.Settings.EcRequest = TRUE;
  ASSERT_TRUE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_TRUE(GetImageKindState()->MergedEc);
  EXPECT_EQ(GetImageKindState()->EcSize, 0x20000u);
  EXPECT_EQ(std::memcmp(gFlash.m_pbyEcImage, ec.data(), ec.size()), 0);
  EXPECT_EQ(std::memcmp(rom_.data(), bios.data(), kRomSize), 0);
}

TEST_F(NewImageTest, TooBigWithoutEcRequest) {
  // 0x40000 + 0x20000 = 0x60000 bytes with no EC request. The message prints both sizes in hex
  // without a "0x" prefix.
  std::vector<uint8_t> image = pattern(kRomSize + 0x20000, 1);
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_EQ(record().messages, "Error: Image Size too big. RomSize = 40000, ImageSize = 60000");
  EXPECT_TRUE(record().traced("NewROMFileCheck (Image size too big)"));
}

TEST_F(NewImageTest, SizesPastTheImageBufferAreRefusedBeforeAnyRead) {
  // The sizes alone decide: the engine's buffer holds 128 MiB and nothing is read past that.
  std::vector<uint8_t> image = pattern(kRomSize, 1);
  // One byte past the engine's image buffer is refused on the sizes alone. image.data() holds only
  // 0x40000 bytes, so any read of the claimed size would overrun.
  EXPECT_FALSE(NewROMFileCheck(kRomSize, WFLASH_NEW_IMAGE_BUFFER_SIZE + 1u, image.data()));
  EXPECT_TRUE(record().traced("NewROMFileCheck (Image size too big)"));
  record().clear();
  // A ROM size beyond the image buffer is refused in the same way, even for an image that would
  // fit.
  EXPECT_FALSE(NewROMFileCheck(WFLASH_NEW_IMAGE_BUFFER_SIZE + 0x1000u, image.size(), image.data()));
  EXPECT_TRUE(record().traced("NewROMFileCheck (Image size too big)"));
}

TEST_F(NewImageTest, MissingRomBufferOrSizeIsNamedNotCalledTooBig) {
  std::vector<uint8_t> image = pattern(kRomSize, 1);
  struct Case {
    bool buffer;
    uint32_t romSize;
    const char *shown;
  };
  // Both a missing buffer and a zero ROM size must name the missing buffer, with RomSize in hex,
  // and must not report the image as too big.
  for (const Case &c : {Case{false, kRomSize, "Error: No ROM buffer for the new image. RomSize = 40000\n"},
                        Case{true, 0, "Error: No ROM buffer for the new image. RomSize = 0\n"}}) {
    record().clear();
    // Set on every pass because the loop shares one fixture, and the first case takes the buffer
    // away.
    GetImageCheckContext()->RomBuffer = c.buffer ? rom_.data() : nullptr;
    EXPECT_FALSE(NewROMFileCheck(c.romSize, image.size(), image.data()));
    EXPECT_EQ(record().messages, c.shown);
    EXPECT_TRUE(record().traced("NewROMFileCheck (No ROM buffer)"));
  }
}

TEST_F(NewImageTest, PartialImageNeedsARegion) {
  // Half a ROM is refused as too small unless a region is chosen. With RegionBios it gets as far
  // as the external ROM map, and it fails there.
  std::vector<uint8_t> image = pattern(kRomSize / 2, 1);
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_TRUE(record().traced("NewROMFileCheck (Image size too small.)"));
  record().clear();
  gFlash.Settings.RegionBios = TRUE;
  EXPECT_FALSE(NewROMFileCheck(kRomSize, image.size(), image.data()));
  EXPECT_TRUE(record().traced("NewROMFileCheck (Get external rom map failed.)"));
}

// The 4Dh dialogue: the firmware asks for blocks by flash address.
constexpr uint32_t kRomBase = static_cast<uint32_t>(0x100000000ull - kRomSize);

TEST_F(NewImageTest, FirmwareAsksForBlocksOutOfOrder) {
  std::vector<uint8_t> image = pattern(kRomSize, 4);
  // Image offsets with lengths, asked for in an order other than ascending. Each pair becomes one
  // reply from the firmware.
  const std::vector<std::pair<uint32_t, uint32_t>> asks{{0x3000, 0x100}, {0x1000, 0x1000}, {0, 0x10}};
  size_t call = 0;
  // Each call answers status 0x28 with a length and a flash address. Once the list is used up, a
  // zero status ends the exchange.
  record().answer4D = [&](std::span<const uint8_t>) {
    if (call < asks.size()) {
      auto [offset, length] = asks[call++];
      // Adding kRomBase turns an image offset into a flash address. With kRomBase = 0xFFFC0000,
      // offset 0x3000 becomes 0xFFFC3000.
      return Answer4D{0x28, length, kRomBase + offset, 0};
    }
    return Answer4D{0, 0, 0, 0};
  };
  EXPECT_TRUE(SMI_SpecificCheckByBios(image.data(), kRomSize, 1));
  // One more block than asks is recorded, because the opening request is recorded as well.
  ASSERT_EQ(record().blocks4D.size(), asks.size() + 1);
  EXPECT_TRUE(record().blocks4D[0].empty()) << "the first request carries no data";
  for (size_t i = 0; i < asks.size(); ++i) {
    auto [offset, length] = asks[i];
    // Each later request must carry exactly the image bytes at the offset and length that were
    // asked for.
    std::vector<uint8_t> expected(image.begin() + offset, image.begin() + offset + length);
    EXPECT_EQ(record().blocks4D[i + 1], expected) << i;
  }
  EXPECT_TRUE(record().traced("SMI_SpecificCheckByBios (QELSA_SUCCESS)"));
}

struct DialogueCase {
  const char *label;
  Answer4D answer;
  bool allowed;
  std::string trace;
};

void PrintTo(const DialogueCase &c, std::ostream *out) {
  *out << c.label;
}

class SpecificCheckTest : public NewImageTest, public ::testing::WithParamInterface<DialogueCase> {};

TEST_P(SpecificCheckTest, Decides) {
  const DialogueCase &c = GetParam();
  std::vector<uint8_t> image = pattern(kRomSize, 4);
  bool first = true;
  // first lets a 0x28 block request be answered only once. Every later call gets status 0, so the
  // exchange ends after one block.
  record().answer4D = [&](std::span<const uint8_t>) {
    // Statuses other than a block request are the same on every retry.
    Answer4D answer = first || c.answer.status != 0x28 ? c.answer : Answer4D{0, 0, 0, 0};
    first = false;
    return answer;
  };
  EXPECT_EQ(SMI_SpecificCheckByBios(image.data(), kRomSize, 1) != FALSE, c.allowed);
  EXPECT_TRUE(record().traced(c.trace)) << c.trace;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecificCheckTest,
    ::testing::Values(
        DialogueCase{"NotSupported", {0xEF, 0, 0, 0}, true, "SMI_SpecificCheckByBios (QELSA_FUN_NOT_SUPPORTED)"},
        DialogueCase{"PermissionDenied", {0x20, 0, 0, 1}, false, "SMI_SpecificCheckByBios (ZERI_PERMISSION_DENY)"},
        DialogueCase{"DenyOutsideTheMask", {0x20, 0, 0, 2}, true, "SMI_SpecificCheckByBios (check feature success)"},
        DialogueCase{"OtherStatus", {0x05, 0, 0, 0}, false, "SMI_SpecificCheckByBios (byResult = Others)"},
        DialogueCase{"BlockOver64K", {0x28, 0x10001, kRomBase, 0}, false, "SMI_SpecificCheckByBios (SIZE > 64K)"},
        DialogueCase{
            "AddressBelowTheRom", {0x28, 0x10, kRomBase - 1, 0}, false, "SMI_SpecificCheckByBios (Invalid Address)"},
        DialogueCase{"BlockPastTheImageEnd",
                     {0x28, 0x20, 0xFFFFFFF0u, 0},
                     false,
                     "SMI_SpecificCheckByBios (Block past image end)"},
        DialogueCase{
            "LastBlockOfTheImage", {0x28, 0x10, 0xFFFFFFF0u, 0}, true, "SMI_SpecificCheckByBios (QELSA_SUCCESS)"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(NewImageTest, FirmwareWithout4DhPasses) {
  std::vector<uint8_t> image = pattern(kRomSize, 4);
  EXPECT_TRUE(SMI_SpecificCheckByBios(image.data(), kRomSize, 1));
  // With no firmware answer set up, only the opening request is sent, and the check passes.
  EXPECT_EQ(record().blocks4D.size(), 1u);
}

TEST_F(NewImageTest, LoadFileExRunsEveryCheck) {
  std::vector<uint8_t> image = biosImage("KVO", "1.03", kRomSize);
  // current is value-initialised, so the copied UTF-16 names without terminators still end in zero
  // characters.
  Z4K_PLATFORM_INFO_RECORD current{};
  std::u16string model = u"KVO", version = u"1.02";
  std::copy(model.begin(), model.end(), current.ModelName);
  std::copy(version.begin(), version.end(), current.BiosVersion);
  IMAGE_CHECK_CONTEXT *context = GetImageCheckContext();
  context->Current = &current;
  context->FirmwareVersion = 0x1808;
  context->Checks.PlatformCheck = TRUE;
  context->Checks.VersionCheck = TRUE;
  // Image 1.03 against current 1.02, with both checks on, passes the platform check and the 4Dh
  // check.
  EXPECT_TRUE(LoadFileEx(image.data(), image.size()));

  std::vector<uint8_t> older = biosImage("KVO", "1.01", kRomSize);
  // An image of 1.01 fails at the platform/version step, before any firmware dialogue.
  EXPECT_FALSE(LoadFileEx(older.data(), older.size()));
  EXPECT_TRUE(record().traced("LoadFileEx (CheckNewRomFVPlatformInfo fail)"));

  // A denying 4Dh answer makes even the newer image fail, now at the firmware's check.
  record().answer4D = [](std::span<const uint8_t>) { return Answer4D{0x20, 0, 0, 1}; };
  EXPECT_FALSE(LoadFileEx(image.data(), image.size()));
  EXPECT_TRUE(record().traced("LoadFileEx (SpecificCheckByBios fail)"));
}

} // namespace
} // namespace imagecheck::test
