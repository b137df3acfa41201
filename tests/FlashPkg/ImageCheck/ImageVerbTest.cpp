// `vp image build`: images described on the command line are read back by
// the engine's own readers.
#include "ImageCheckFixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Tools/VpCli/Verbs.h"

namespace imagecheck::test {
namespace {

class ImageVerbTest : public ImageCheckTest {
protected:
  // Prepends "image build --out <temp path>" to the caller's options, runs the verb, then reads
  // the written file back whole and deletes it. A failing verb is only recorded, so the returned
  // bytes may then be empty.
  std::vector<uint8_t> build(std::vector<std::string> options) {
    // The run's random seed and the test's own name both go into the file name, so two tests of
    // one run never write to the same path.
    std::filesystem::path file = std::filesystem::temp_directory_path() /
                                 ("imagecheck-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin");
    // The verb words come first and the caller's options follow. For example, {"--size", "0x8000"}
    // becomes "image build --out <path> --size 0x8000".
    options.insert(options.begin(), {"image", "build", "--out", file.string()});
    std::ostringstream out, err;
    // This uses EXPECT and not ASSERT because gtest's ASSERT macros can only sit in functions that
    // return void, and this one returns the bytes. The verb's error text is printed if the call
    // fails.
    EXPECT_EQ(vp::cli::runVerb(options, out, err), 0) << err.str();
    std::ifstream in(file, std::ios::binary);
    // Reads every byte until end of file. A file that was never written gives an empty stream and
    // so an empty vector.
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file is removed before returning so that runs do not leave images in the temp directory.
    std::filesystem::remove(file);
    return bytes;
  }
};

TEST_F(ImageVerbTest, SecureImageCarriesTheDescribedBios) {
  // The --date value is read as YYMMDDhhmmss, so 240531134509 means 24-05-31 13:45:09. That is why
  // the reader reports the suffix "05/31/2024 13:45:09" below.
  std::vector<uint8_t> image =
      build({"--size", "0x8000", "--model", "KVO-DT1", "--version", "1.05", "--date", "240531134509", "--secure"});
  ASSERT_TRUE(IsSecureImageCheck(image.data(), image.size()));
  UINT32 offset = 0, size = 0;
  // The secure wrapper holds the BIOS as one payload. The offset and size locate it, and the size
  // must equal the --size given to the verb.
  ASSERT_TRUE(GetSecureImage(image.data(), image.size(), &offset, &size));
  EXPECT_EQ(size, 0x8000u);
  Z4K_PLATFORM_INFO_RECORD info;
  // Platform information is read from the payload alone, starting at the offset, and not from the
  // wrapper.
  ASSERT_EQ(GetPlatformInfoFromImageBuffer(image.data() + offset, size, &info), EFI_SUCCESS);
  EXPECT_EQ(narrow(info.ModelName), "KVO-DT1");
  EXPECT_EQ(narrow(info.BiosVersion), "1.05");
  EXPECT_EQ(narrow(info.VersionSuffix), "05/31/2024 13:45:09");
}

TEST_F(ImageVerbTest, PlainImageHasItsSizeAndMarkers) {
  std::vector<uint8_t> image = build({"--size", "0x4000", "--model", "M", "--version", "V", "--atp"});
  // A plain image is exactly --size bytes long, with no wrapper around it.
  ASSERT_EQ(image.size(), 0x4000u);
  EXPECT_FALSE(IsSecureImageCheck(image.data(), image.size()));
  UINTN offset;
  // --atp places this 4-byte marker somewhere inside the image. Only its presence is checked, not
  // where it sits.
  EXPECT_TRUE(FindImageSignature(image.data(), image.size(), "pTA$", 4, &offset));
}

TEST_F(ImageVerbTest, RbuAroundPfatImage) {
  std::vector<uint8_t> image =
      build({"--size", "0x80000", "--model", "M", "--version", "V", "--pfat", "0x20000", "--rbu"});
  UINT32 offset = 0, size = 0;
  // notAligned is preset to TRUE, so the EXPECT below only shows that GetRbuLayout does not clear
  // it.
  BOOLEAN notAligned = TRUE;
  ASSERT_TRUE(GetRbuLayout(image.data(), image.size(), &offset, &size, &notAligned));
  // A 16-byte head comes before the BIOS part of the RBU file.
  EXPECT_EQ(offset, 16u);
  EXPECT_EQ(size, 0x80000u) << "the PFAT blocks after the BIOS are cut off with the 512 KiB units";
  EXPECT_TRUE(notAligned);
  // The two checksums close the file: the BIOS part's, then the whole file's up to there.
  const uint8_t *end = image.data() + image.size();
  uint32_t bios, whole;
  // The last 8 bytes hold two 4-byte checksums, copied out in host byte order.
  std::memcpy(&bios, end - 8, 4);
  std::memcpy(&whole, end - 4, 4);
  // The BIOS checksum covers everything from the 16-byte head to just before the trailing 8 bytes.
  // The whole-file checksum covers everything before the last 4 bytes, so the first checksum is
  // inside it.
  EXPECT_EQ(bios, imagetool::rbuChecksum(image.data() + 16, image.size() - 16 - 8));
  EXPECT_EQ(whole, imagetool::rbuChecksum(image.data(), image.size() - 4));
  const uint8_t abc[] = {'a', 'b', 'c'};
  // A fixed result for a 3-byte input pins the checksum algorithm itself, so a change to it shows
  // up here even though the two sums above would still agree with each other.
  EXPECT_EQ(imagetool::rbuChecksum(abc, 3), 0xCADBBE3Du);
}

TEST_F(ImageVerbTest, RefusesBadDescriptions) {
  std::ostringstream out, err;
  // Exit code 2 means the command line is incomplete, here because --out is missing. The cases
  // below return 1 for values the verb rejects.
  EXPECT_EQ(vp::cli::runVerb({"image", "build", "--model", "M"}, out, err), 2) << "no --out";
  // A 2-digit --date is refused. The same err stream gathers output across all calls, so the find
  // below searches the text of every call so far.
  EXPECT_EQ(vp::cli::runVerb({"image", "build", "--out", "/dev/null", "--date", "24"}, out, err), 1);
  EXPECT_NE(err.str().find("--date wants 12 digits YYMMDDhhmmss"), std::string::npos);
  EXPECT_EQ(
      vp::cli::runVerb({"image", "build", "--out", "/dev/null", "--size", "0x8000", "--pfat", "0x3000"}, out, err), 1)
      << "PFAT chunks that do not divide the BIOS";
}

} // namespace
} // namespace imagecheck::test
