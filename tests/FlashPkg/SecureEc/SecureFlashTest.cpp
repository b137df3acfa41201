// The secure flash through the shell flow: the probe (48h with no image),
// the capsule hand-over through the firmware's image buffer or the ESP, the
// firmware's verdict on the image tool's signature, the completion with the
// firmware's action, and an accepted capsule written by the next boot.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "SecureEcFixture.h"
#include "Tools/ImageTool/ImageTool.h"

namespace flash::test {
namespace {

const std::vector<uint8_t> kKey = {0x51, 0xA7, 0x0C, 0xDE, 0x42, 0x19, 0x77, 0x3B};
const std::vector<uint8_t> kOlderKey = {0x51, 0xA7, 0x0C, 0xDE, 0x42, 0x19, 0x77, 0x3A};
const std::string kSecurePlatform = "[qelsa.secure]\nkey = 51a70cde4219773b\naction = 1\n";
const std::string kEspPlatform = kSecurePlatform + "esp = yes\n";
const std::string kViaEsp = "[SecureUpdate]\nviaESP=1\n";
const char *kCapsuleFile = "EFI/Orvane/ovflash.bin";

std::vector<uint8_t> signedImage(const std::vector<uint8_t> &bios, const std::vector<uint8_t> &key = kKey) {
  return imagetool::signCapsule(imagetool::buildSecure({{imagetool::biosTag, bios}}), key);
}

class SecureFlash : public FlashRunTest {
protected:
  std::vector<uint32_t> capsuleSizes() {
    std::vector<uint32_t> out;
    for (const auto &call : qelsa().callsTo(0x48))
      out.push_back(call.in[2]);
    return out;
  }
  std::vector<uint8_t> readHost(const std::string &relative) {
    std::ifstream file(dir_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  /// Nothing written, the firmware told of the failure, the run failed.
  void expectRefusedUntouched() {
    EXPECT_EQ(flash(), before_);
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    ASSERT_FALSE(qelsa().completions().empty());
    EXPECT_EQ(qelsa().completions().back().action, 0);
    EXPECT_FALSE(shows("Update Progress: Completed")) << screen();
  }
};

TEST_F(SecureFlash, AcceptedCapsuleIsWrittenByTheNextBoot) {
  const auto bios = smallBios("KVO.DT1.0103", 0x3C);
  const auto image = signedImage(bios);
  prepare(kSecurePlatform, "", image);
  auto result = run({u"new.bin"});
  EXPECT_TRUE(result.mainResult) << screen();
  EXPECT_EQ(qelsa().capsuleVerdicts(), std::vector<bool>{true});
  // The tool writes no block itself; the probe and every chunk carry the capsule's size.
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
  std::vector<uint32_t> sizes = {0};
  sizes.insert(sizes.end(), (image.size() + 0xFFFF) / 0x10000, static_cast<uint32_t>(image.size()));
  EXPECT_EQ(capsuleSizes(), sizes);
  EXPECT_EQ(flash(), before_);
  // The firmware's action 1 (reboot) becomes the completion's reboot; the board resets.
  ASSERT_EQ(qelsa().completions().size(), 1u);
  EXPECT_EQ(qelsa().completions()[0].action, 2);
  EXPECT_EQ(outcome_.reason, "flash complete (16h): reboot");

  rebootBoard();
  EXPECT_EQ(flash(), bios) << "the next boot applied the capsule";
  EXPECT_EQ(qelsa().config().biosVersion, u"KVO.DT1.0103") << "and runs the new version";
}

TEST_F(SecureFlash, SmiSequenceOfOneSecureRun) {
  const auto image = signedImage(smallBios());
  prepare(kSecurePlatform, "", image);
  ASSERT_TRUE(run({u"new.bin"}).mainResult) << screen();
  auto order = functions();
  // From the probe on: the probe, the OEM secure probe (unsupported, every retry), the PFAT
  // query (the same), the image's region table and check, the secure-boot map, the OEM
  // notice before the flash, the chunks, the completion and the closing hook.
  auto probe = std::find(order.begin(), order.end(), 0x48);
  ASSERT_NE(probe, order.end());
  std::vector<uint8_t> tail(probe, order.end());
  std::vector<uint8_t> expected = {0x48, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C, 0x41, 0x41,
                                   0x41, 0x41, 0x41, 0x17, 0x4D, 0x1E, 0x1A};
  expected.insert(expected.end(), (image.size() + 0xFFFF) / 0x10000, 0x48);
  for (uint8_t f : {0x16, 0x1F})
    expected.push_back(f);
  EXPECT_EQ(tail, expected);
}

// Each refused before any write: the ROM keeps its bytes and the run fails.
TEST_F(SecureFlash, RefusedCapsules) {
  struct Case {
    const char *what;
    std::string platform;
    std::vector<uint8_t> image;
    const char *shown;
  };
  const auto bios = smallBios();
  const Case cases[] = {
      {"signed with another key", kSecurePlatform, signedImage(bios, {1, 2, 3}),
       "The BIOS image to be updated is invalid or\n onboard BIOS does not support Secure Flash.\n"},
      // The tool cannot tell an older signer (no version travels with the image or the probe):
      // the firmware's verification refuses it like any signature it does not accept.
      {"signed by the platform's previous signer", kSecurePlatform, signedImage(bios, kOlderKey),
       "The BIOS image to be updated is invalid or\n onboard BIOS does not support Secure Flash.\n"},
      {"not signed", kSecurePlatform, imagetool::buildSecure({{imagetool::biosTag, bios}}),
       "The BIOS image to be updated is invalid or\n onboard BIOS does not support Secure Flash.\n"},
      {"the hand-over fails once", kSecurePlatform + "[qelsa.fault]\nkind = fail\nfunction = 0x48\ncount = 2\n",
       signedImage(bios), "The BIOS image to be updated is invalid or\n onboard BIOS does not support Secure Flash.\n"},
      {"a normal image", kSecurePlatform, bios,
       "It only supports to flash secure BIOS on current platform.\nThe image to be updated is not a secure BIOS.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.platform, "", c.image);
    EXPECT_FALSE(run({u"new.bin"}).mainResult);
    EXPECT_TRUE(shows(c.shown)) << screen();
    EXPECT_FALSE(shows("signed by older version")) << screen();
    expectRefusedUntouched();
    rebootBoard();
    EXPECT_EQ(flash(), before_) << "nothing staged for the next boot";
    TearDown();
  }
}

// The Varn customer (1E4Ah) leaves the command variable for the firmware before the hand-over:
// its presence is the command, its 8 bytes carry nothing defined (zeros).
TEST_F(SecureFlash, VarnCustomerLeavesTheCommandVariable) {
  const EFI_GUID varn = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
  for (const char *customer : {"0x1E4A", "0x1F19"}) {
    SCOPED_TRACE(customer);
    edits_ = {{"customer_id = 0x1F19", std::string("customer_id = ") + customer}};
    const bool isVarn = std::string(customer) == "0x1E4A";
    prepare(kSecurePlatform, "", signedImage(smallBios()));
    // The Varn customer's replace prompt.
    if (isVarn)
      firmware_->conIn().push("y");
    EXPECT_TRUE(run({u"new.bin"}).mainResult) << screen();
    const auto *variable = firmware_->variables().lookup(u"VarnCommandData", varn);
    if (isVarn) {
      ASSERT_NE(variable, nullptr);
      EXPECT_EQ(variable->attributes, 7u) << "non-volatile, boot-service and runtime access";
      EXPECT_EQ(variable->data, std::vector<uint8_t>(8, 0));
      rebootBoard();
      EXPECT_NE(firmware_->variables().lookup(u"VarnCommandData", varn), nullptr) << "kept across the reset";
    } else {
      EXPECT_EQ(variable, nullptr) << "only the Varn customer writes it";
    }
    TearDown();
  }
}

TEST_F(SecureFlash, ProbeAnsweredUnsupportedLeavesANormalPlatform) {
  prepare("", "", smallBios());
  EXPECT_TRUE(run({u"new.bin"}).mainResult) << screen();
  EXPECT_EQ(qelsa().callsTo(0x48).size(), 1u);
  EXPECT_EQ(flash(), smallBios()) << "the tool wrote the image itself";
}

TEST_F(SecureFlash, PlatformWithoutTheRequestedMethodIsRefused) {
  // The firmware takes the capsule from the ESP; the configuration hands it over in memory.
  prepare(kEspPlatform, "", signedImage(smallBios()));
  EXPECT_FALSE(run({u"new.bin"}).mainResult);
  EXPECT_TRUE(shows("Platform Secure flash not support specific method.\n")) << screen();
  EXPECT_EQ(qelsa().callsTo(0x48).size(), 1u) << "the probe only";
  EXPECT_EQ(flash(), before_);
}

TEST_F(SecureFlash, CapsuleThroughTheEspIsWrittenByTheNextBoot) {
  const auto bios = smallBios("KVO.DT1.0104", 0x77);
  const auto image = signedImage(bios);
  prepare(kEspPlatform, kViaEsp, image);
  // The volume sits on a SATA port: the capsule file goes there.
  volume_ = &firmware_->addVolume({"ESP", dir_, true, false, "sata"});
  EXPECT_TRUE(run({u"new.bin"}).mainResult) << screen();
  EXPECT_EQ(readHost(kCapsuleFile), image);
  // One hand-over call besides the probe, with no descriptor.
  EXPECT_EQ(capsuleSizes(), (std::vector<uint32_t>{0, static_cast<uint32_t>(image.size())}));
  EXPECT_EQ(qelsa().capsuleVerdicts(), std::vector<bool>{true});
  rebootBoard();
  EXPECT_EQ(flash(), bios);
}

// The capsule file goes to the first volume on an eMMC path, else on SATA, else on USB, whatever
// order the volumes were found in (here the least preferred first).
TEST_F(SecureFlash, EspVolumeChosenByItsBus) {
  struct Case {
    std::vector<std::string> buses;
    std::string chosen;
  };
  const Case cases[] = {{{"usb", "sata", "emmc"}, "emmc"}, {{"usb", "sata"}, "sata"}, {{"usb"}, "usb"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.chosen);
    const auto image = signedImage(smallBios("KVO.DT1.0104", 0x77));
    prepare(kEspPlatform, kViaEsp, image);
    for (const auto &bus : c.buses) {
      // Each a system partition with its \EFI folder.
      std::filesystem::create_directories(dir_ / bus / "EFI");
      firmware_->addVolume({bus, dir_ / bus, true, false, bus});
    }
    EXPECT_TRUE(run({u"new.bin"}).mainResult) << screen();
    for (const auto &bus : c.buses)
      EXPECT_EQ(std::filesystem::exists(dir_ / bus / kCapsuleFile), bus == c.chosen) << bus;
    EXPECT_EQ(readHost(c.chosen + "/" + kCapsuleFile), image);
    TearDown();
  }
}

// Bytes the files under a folder hold.
uint64_t folderBytes(const std::filesystem::path &dir) {
  uint64_t used = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      used += entry.file_size();
  return used;
}

TEST_F(SecureFlash, EspCopyFailuresStopBeforeTheHandOver) {
  struct Case {
    const char *what;
    std::string bus;
    bool readOnly;
    bool stuckFile;
    bool full;
    const char *shown; // the copy's own message; "" when it prints none
  };
  const Case cases[] = {
      {"no eMMC, SATA or USB volume", "", false, false, false, ""},
      {"a read-only volume", "usb", true, false, false, "Create Dir |fail| (\\EFI\\Orvane)\n"},
      {"an old capsule file that cannot be deleted", "emmc", false, true, false,
       "Delete FD in ESP |fail| (\\EFI\\Orvane\\ovflash.bin)\n"},
      {"a volume without room for the capsule", "sata", false, false, true, "Copy To ESP |fail| -- Volume Full"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto image = signedImage(smallBios());
    prepare(kEspPlatform, kViaEsp, image);
    // A folder in the capsule file's place, with a file in it: it cannot be deleted.
    if (c.stuckFile)
      write(std::string(kCapsuleFile) + "/kept", {1, 2, 3});
    // Room for all of the capsule but its last byte.
    uint64_t capacity = c.full ? folderBytes(dir_) + image.size() - 1 : 0;
    if (!c.bus.empty())
      volume_ = &firmware_->addVolume({"ESP", dir_, true, c.readOnly, c.bus, capacity});
    EXPECT_FALSE(run({u"new.bin"}).mainResult);
    EXPECT_TRUE(shows(std::string(c.shown) +
                      "The BIOS image to be updated is invalid or\n onboard BIOS does not support Secure Flash.\n"))
        << screen();
    EXPECT_EQ(qelsa().callsTo(0x48).size(), 1u) << "the probe only";
    expectRefusedUntouched();
    rebootBoard();
    EXPECT_EQ(flash(), before_) << "nothing staged for the next boot";
    TearDown();
  }
}

} // namespace
} // namespace flash::test
