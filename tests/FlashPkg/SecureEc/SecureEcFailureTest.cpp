// Runs that fail must say so: the EC step failing after a BIOS flash, an
// EC-only run refused or cut short by its writes, and a capsule the firmware
// refuses when it takes it from the ESP. Each ends as a failed run with its
// reason on screen.
#include <algorithm>

#include "SecureEcFixture.h"
#include "Tools/ImageTool/ImageTool.h"

namespace flash::test {
namespace {

constexpr uint32_t KiB = 1024;
const std::string kEcPart = "[qelsa.ec]\nsize = 256K\n";
const char *kEcWriteFailed = "Error: The EC write failed. The EC update is incomplete.\n";
const char *kNoEcImage = "Error: There is no EC image to flash.\n";
const char *kCompleted = "Update Progress: Completed";

class EcUpdateFailure : public FlashRunTest {};

// The BIOS is written, the EC step is not: the run fails and the firmware hears of a failed update.
TEST_F(EcUpdateFailure, EcStepFailingAfterTheBiosFailsTheRun) {
  const auto bios = smallBios();
  struct Case {
    const char *what;
    std::vector<uint8_t> image;
    std::string part;
    const char *reason;
  };
  const Case cases[] = {
      {"block 1 refused", imagetool::buildMerged(pattern(100 * KiB, 1), bios), kEcPart + "fail.block = 1\n",
       kEcWriteFailed},
      {"no EC block in the image", bios, kEcPart, kNoEcImage},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.part, "", c.image);
    // -c asks for a CMOS clear, which the completion carries only for a completed update.
    EXPECT_FALSE(run({u"new.bin", u"-ecbp", u"-c"}).mainResult) << screen();
    EXPECT_EQ(flash(), bios) << "the BIOS stays updated";
    EXPECT_TRUE(shows(c.reason)) << screen();
    EXPECT_TRUE(shows("Error: The EC update failed after the BIOS was updated.\n")) << screen();
    EXPECT_FALSE(shows(kCompleted)) << screen();
    ASSERT_EQ(qelsa().completions().size(), 1u);
    EXPECT_EQ(qelsa().completions()[0].flag, 0) << "completion sent as a failed run";
    EXPECT_EQ(qelsa().completions()[0].action, 0);
    TearDown();
  }
}

// EC-only runs: an empty file, and writes the firmware stops part-way, each with its reason.
TEST_F(EcUpdateFailure, EcOnlyRunsRefusedOrCutShortSayWhy) {
  struct Case {
    const char *what;
    size_t imageSize;
    std::string part;
    std::string ini;
    std::u16string option;
    bool powerLoss;
    const char *reason;
  };
  const Case cases[] = {
      {"-ec, empty file", 0, kEcPart, "", u"-ec", false, "Error: The EC image file is empty.\n"},
      {"-ecp, empty file", 0, kEcPart, "", u"-ecp", false, "Error: The EC image file is empty.\n"},
      {"-ecp, block 1 refused", 100 * KiB, kEcPart + "fail.block = 1\n", "", u"-ecp", false, kEcWriteFailed},
      {"-ec, the one write refused", 100 * KiB, kEcPart + "fail.block = 0\n", "", u"-ec", false, kEcWriteFailed},
      {"-ecp, power lost after block 0", 100 * KiB, kEcPart, "", u"-ecp", true, kEcWriteFailed},
      {"-ecp, Ignore_21h with an image over the part", 100 * KiB, "[qelsa.ec]\nsize = 64K\n",
       "[UpdateEC]\nIgnore_21h=1\n", u"-ecp", false, kEcWriteFailed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.part, c.ini, pattern(c.imageSize, 2));
    if (c.powerLoss) {
      vp::qelsa::FaultConfig loss;
      loss.kind = vp::qelsa::FaultKind::PowerLoss;
      loss.count = 1;
      qelsa().addFault(loss);
    }
    EXPECT_FALSE(run({u"new.bin", c.option}).mainResult) << screen();
    EXPECT_TRUE(shows(c.reason)) << screen();
    EXPECT_FALSE(shows(kCompleted)) << screen();
    // The bar stops at the last block the firmware took.
    EXPECT_FALSE(shows("100%")) << screen();
    EXPECT_EQ(flash(), before_);
    if (c.imageSize == 0) {
      EXPECT_TRUE(qelsa().callsTo(0x20).empty()) << "nothing sent for an empty file";
    }
    TearDown();
  }
}

class SecureFlashFailure : public FlashRunTest {};

// Through the firmware's image buffer and the ESP, the firmware's refusal stands: no reboot, nothing applied.
TEST_F(SecureFlashFailure, CapsuleRefusedThroughTheEspFailsTheRun) {
  const auto bios = smallBios("KVO.DT1.0104", 0x77);
  const auto image = imagetool::signCapsule(imagetool::buildSecure({{imagetool::biosTag, bios}}), {1, 2, 3});
  prepare("[qelsa.secure]\nkey = 51a70cde4219773b\naction = 1\nesp = yes\n", "[SecureUpdate]\nviaESP=1\n", image);
  volume_ = &firmware_->addVolume({"ESP", dir_, true, false, "sata"});
  EXPECT_FALSE(run({u"new.bin"}).mainResult) << screen();
  EXPECT_EQ(qelsa().capsuleVerdicts(), std::vector<bool>{false});
  EXPECT_TRUE(shows("The BIOS image to be updated is invalid or\n onboard BIOS does not support Secure Flash.\n"))
      << screen();
  EXPECT_FALSE(shows(kCompleted)) << screen();
  EXPECT_NE(outcome_.reason, "flash complete (16h): reboot");
  ASSERT_FALSE(qelsa().completions().empty());
  EXPECT_EQ(qelsa().completions().back().action, 0);
  rebootBoard();
  EXPECT_EQ(flash(), before_) << "nothing staged for the next boot";
}

} // namespace
} // namespace flash::test
