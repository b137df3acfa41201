// The secure flash's pieces called straight in a test-only driver against the
// reference firmware: the descriptors of the plain transport, and the
// in-memory secure update writing the image, refusing one over its file
// buffer and restoring the factory copy.
#include "SecureProbeFixture.h"

namespace secure_probe_test {
namespace {

const EFI_GUID varnGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};

// The image in place, cut into 64 KiB pieces; none through the ESP.
TEST_F(SecureProbe, DescriptorsOfThePlainTransport) {
  struct Case {
    uint32_t size;
    uint8_t viaEsp;
    std::vector<uint32_t> pieces;
  };
  const Case cases[] = {{200 * KiB, 0, {64 * KiB, 64 * KiB, 64 * KiB, 8 * KiB}},
                        {128 * KiB, 0, {64 * KiB, 64 * KiB}},
                        {200 * KiB, 1, {}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    boot(kSecure);
    uint8_t *image = guest(std::vector<uint8_t>(c.size, 0x5A));
    FuncSecureCapsule request{};
    request.Size = c.size;
    request.Image = image;
    request.ViaEsp = c.viaEsp;
    ASSERT_TRUE(probe_->FuncSecureCapsuleFlash(&request));
    auto calls = model().callsTo(0x48);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].in[2], c.size) << "the capsule's size goes in ECX";
    std::vector<uint32_t> pieces;
    for (const auto &access : calls[0].accesses) {
      auto address = reinterpret_cast<uintptr_t>(image);
      if (!access.write && access.address >= address && access.address < address + c.size) {
        EXPECT_EQ(access.address, address + 64 * KiB * pieces.size());
        pieces.push_back(access.length);
      }
    }
    EXPECT_EQ(pieces, c.pieces);
    TearDown();
  }
}

TEST_F(SecureProbe, SecureUpdateWritesTheImageAndCompletes) {
  boot(kSecure, "size = 256K\nblocks = 4K*64\nfill = erased\n");
  allocateImageBuffers();
  preparePlatform();
  // A Varn command left by an earlier run is taken (read and deleted) on the way.
  firmware_->variables().put(u"VarnCommandData", varnGuid, 7, std::vector<uint8_t>(8, 0));
  auto image = bios("KVO.DT1.0103", 0x11);
  EXPECT_TRUE(probe_->RunSecureUpdate(guest(image), romSize, nullptr, 0)) << screen();
  EXPECT_EQ(rom(0), image);
  EXPECT_EQ(firmware_->variables().lookup(u"VarnCommandData", varnGuid), nullptr);
  EXPECT_EQ(model().completions().size(), 1u);
  // The OEM notices around the write, the completion last.
  auto notices = model().callsTo(0x1A);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].in[2] & 0xFFFF, 0x0001u) << "before: phase 1, result 0";
  EXPECT_EQ(notices[1].in[2] & 0xFFFF, 0x0102u) << "after: phase 2, result 1";
  EXPECT_EQ(model().calls().back().function, 0x16);
}

// Dual ROM: both chips are written, chip 1 from the image's second half, and the ROM
// selected before the run (here chip 1) is selected again afterwards.
TEST_F(SecureProbe, DualRomWritesBothChips) {
  boot(kSecure, "size = 256K\nblocks = 4K*64\nfill = erased\nroms = 2\nrom.current = 1\n");
  allocateImageBuffers();
  preparePlatform();
  probe_->Global->Settings.DualImage = TRUE;
  auto first = bios("KVO.DT1.0103", 0x11);
  auto second = bios("KVO.DT1.0103", 0x22);
  std::vector<uint8_t> dual(first);
  dual.insert(dual.end(), second.begin(), second.end());
  EXPECT_TRUE(probe_->RunSecureUpdate(guest(dual), 2 * romSize, nullptr, 0)) << screen();
  EXPECT_EQ(rom(0), first);
  EXPECT_EQ(rom(1), second);
  auto text = screen();
  auto chip0 = text.find("\n Chip Select:0\n");
  EXPECT_NE(chip0, std::string::npos) << text;
  EXPECT_NE(text.find("\n Chip Select:1\n", chip0), std::string::npos) << text;
  EXPECT_EQ(model().currentRom(), 1u);
}

TEST_F(SecureProbe, ImageLargerThanTheFileBufferIsRefused) {
  boot(kSecure, "size = 256K\nblocks = 4K*64\nfill = erased\n");
  allocateImageBuffers();
  preparePlatform();
  auto image = bios("KVO.DT1.0103", 0x11);
  // The first image sizes the file buffer for the process; a larger one later is not copied into it.
  EXPECT_TRUE(probe_->RunSecureUpdate(guest(image), romSize, nullptr, 0)) << screen();
  auto before = rom(0);
  std::vector<uint8_t> larger(image);
  larger.resize(romSize + 0x1000, 0xEE);
  EXPECT_FALSE(probe_->RunSecureUpdate(guest(larger), romSize + 0x1000, nullptr, 0));
  EXPECT_NE(screen().find("Error: The image (266240 bytes) does not fit the file buffer (262144 bytes).\n"),
            std::string::npos)
      << screen();
  EXPECT_EQ(rom(0), before);
}

TEST_F(SecureProbe, FactoryCopyRestoredAfterTheWrite) {
  const std::string factory = "factory = yes\nfactory.address = 0xFFFC0000\nfactory.bytes = \"fa c7 00 01\"\n";
  for (bool supported : {true, false}) {
    SCOPED_TRACE(supported ? "restored" : "not supported");
    boot(supported ? kSecure + factory : kSecure);
    allocateImageBuffers();
    preparePlatform();
    probe_->Global->Settings.FactoryCopyRestore = TRUE;
    firmware_->conIn().push("x");
    auto image = bios("KVO.DT1.0103", 0x33);
    EXPECT_EQ(probe_->RunSecureUpdate(guest(image), romSize, nullptr, 0), supported) << screen();
    auto restore = model().callsTo(0x49);
    ASSERT_FALSE(restore.empty());
    auto now = rom(0);
    if (supported) {
      EXPECT_EQ(model().factoryRestores(), 1u);
      EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 4), (std::vector<uint8_t>{0xFA, 0xC7, 0x00, 0x01}));
      EXPECT_TRUE(std::equal(image.begin() + 4, image.end(), now.begin() + 4));
    } else {
      EXPECT_NE(screen().find("Flash process will be terminated!\n  Restoring factory copy failed.\n"),
                std::string::npos)
          << screen();
      EXPECT_EQ(restore.size(), 5u) << "every retry";
    }
    TearDown();
  }
}

} // namespace
} // namespace secure_probe_test
