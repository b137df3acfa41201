// The in-memory secure update refusing before any write, with its reason on
// screen: a dual-ROM run on an image that does not hold two ROM-size halves,
// and an EC image the firmware's EC part cannot take.
#include "SecureProbeFixture.h"

namespace secure_probe_test {
namespace {

TEST_F(SecureProbe, DualRomWithoutTwoRomHalvesIsRefusedBeforeAnyWrite) {
  boot(kSecure, "roms = 2\nsize = 256K\nblocks = 4K*64\nfill = erased\n");
  allocateImageBuffers();
  preparePlatform();
  probe_->Global->Settings.DualImage = TRUE;
  const auto rom0 = rom(0), rom1 = rom(1);
  // One ROM's image: chip 1 would take the never-filled rest of the new-image buffer.
  EXPECT_FALSE(probe_->RunSecureUpdate(guest(bios("KVO.DT1.0103", 0x11)), romSize, nullptr, 0));
  EXPECT_NE(screen().find("Error: Dual ROM needs an image of two ROM-size halves (2 x 262144 bytes).\n"
                          "The image has 262144 bytes; the new-image buffer holds 134217728 bytes.\n"),
            std::string::npos)
      << screen();
  EXPECT_TRUE(model().callsTo(0x15).empty());
  EXPECT_TRUE(model().callsTo(0x1A).empty()) << "refused before the OEM notice";
  EXPECT_EQ(rom(0), rom0);
  EXPECT_EQ(rom(1), rom1);
}

TEST_F(SecureProbe, EcImageTheEcPartCannotTakeIsRefusedWithItsReason) {
  struct Case {
    const char *what;
    bool withImage;
    const char *shown;
  };
  const Case cases[] = {
      {"over the EC ROM", true, "Error: The EC image (102400 bytes) is larger than the EC ROM (65536 bytes).\n"},
      {"an EC size with no EC image", false, "Error: An EC size (102400 bytes) was given with no EC image.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    boot(kSecure + "[qelsa.ec]\nsize = 64K\n", "size = 256K\nblocks = 4K*64\nfill = erased\n");
    allocateImageBuffers();
    preparePlatform();
    const auto before = rom(0);
    uint8_t *ec = c.withImage ? guest(std::vector<uint8_t>(100 * KiB, 0x5C)) : nullptr;
    EXPECT_FALSE(probe_->RunSecureUpdate(guest(bios("KVO.DT1.0103", 0x11)), romSize, ec, 100 * KiB));
    EXPECT_NE(screen().find(c.shown), std::string::npos) << screen();
    EXPECT_TRUE(model().callsTo(0x20).empty());
    EXPECT_EQ(rom(0), before);
    TearDown();
  }
}

} // namespace
} // namespace secure_probe_test
