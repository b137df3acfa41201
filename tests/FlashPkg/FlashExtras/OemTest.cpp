// The OEM paths through the whole shell flow: the OEM secure flash (4Ch),
// the RBU header check, the specific-area update (-e:) and the common-flash
// check (44h), against the reference firmware's handlers; scripted answers
// only where the firmware answers oddly.
#include "ExtrasFixture.h"

namespace flash::test::extras {
namespace {

using Oem = ExtrasTest;

// Scripts the firmware's answer to one function. For example, reply(0x44, keys) gives
// "[qelsa.reply]\nfunction = 0x44\n" followed by the keys.
std::string reply(uint8_t function, const std::string &keys) {
  char head[64];
  std::snprintf(head, sizeof head, "[qelsa.reply]\nfunction = 0x%02X\n", function);
  return head + keys + "\n";
}

std::string oemSection(const std::string &keys) {
  return "[qelsa.oem]\n" + keys + "\n";
}

// `result` is the expected mainResult, and `shown` is text the screen must contain.
struct OemCase {
  const char *name;
  const char *verdict; // [qelsa.oem] secure.verdict
  bool result;
  bool normalWrite; // 15h writes followed
  bool written;     // the firmware wrote the image into the part
  const char *shown;
};

// "refuse_continue" lets the run go on with a normal 15h flash. That flash keeps the protected
// areas, so its bytes match neither before_ nor the image, and they are left unchecked.
TEST_F(Oem, SecureFlashFollowsTheFirmwaresVerdict) {
  const OemCase cases[] = {
      {"valid and flashed", "accept", true, false, true,
       "Update will take several minutes. Please wait...\n\n                        Flash complete!\n"},
      {"invalid", "refuse", false, false, false, "ROM file digital signature failed authentication.\n"},
      {"invalid, go on", "refuse_continue", true, true, false, "ROM file digital signature failed authentication.\n"},
      {"valid, not completed", "incomplete", false, false, false, "Secure update failed!\n"},
      {"hardware configuration", "hardware", false, false, false,
       "The BIOS image does not support the current hardware configuration.\nFlash update is aborted."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prepare(oemSection(std::string("secure = yes\nsecure.verdict = ") + c.verdict));
    auto result = run();
    EXPECT_EQ(result.mainResult, c.result) << screen();
    EXPECT_TRUE(shows(c.shown)) << screen();
    EXPECT_EQ(!qelsa().callsTo(0x15).empty(), c.normalWrite);
    EXPECT_EQ(qelsa().config().oemFlash.imagesWritten, c.written ? 1u : 0u);
    // A firmware write must leave the part equal to the image. With no write of any kind, the part
    // must be unchanged.
    if (c.written) {
      EXPECT_EQ(flash(), image_) << differences(image_);
    } else if (!c.normalWrite) {
      EXPECT_EQ(flash(), before_);
    }
    TearDown();
  }
}

// The firmware stores 8 bytes with attributes 7, which in UEFI is non-volatile, boot-service and
// runtime access.
TEST_F(Oem, SecureFlashModeStoresTheCustomerCommandVariable) {
  const EFI_GUID varnGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
  prepare(oemSection("secure = yes"));
  ASSERT_TRUE(run().mainResult) << screen();
  uint8_t data[16] = {};
  UINTN size = sizeof data;
  uint32_t attributes = 0;
  ASSERT_EQ(firmware_->variables().get(u"VarnCommandData", &varnGuid, &attributes, &size, data), EFI_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(attributes, 7u);
}

// in[5] carries the action and in[2] the size. 0x40000 / 0x10000 gives 4 reads of 64 KiB each
// through the descriptors.
TEST_F(Oem, SecureFlashHandsTheImageAsDescriptors) {
  prepare(oemSection("secure = yes\nsecure.action = 0"));
  ASSERT_TRUE(run().mainResult) << screen();
  auto calls = qelsa().callsTo(0x4C);
  ASSERT_GE(calls.size(), 2u);
  // The last two: validation (action 1), then the flash (action 0), each with the image's size.
  const auto &validate = calls[calls.size() - 2];
  const auto &write = calls.back();
  EXPECT_EQ(validate.in[5], 1u);
  EXPECT_EQ(write.in[5], 0u);
  EXPECT_EQ(write.in[2], romSize);
  // The firmware read the image through the descriptors, 64 KiB a piece, and found it whole.
  EXPECT_EQ(qelsa().config().oemFlash.imageVerdicts, std::vector<bool>{true});
  size_t pieces = 0;
  for (const auto &access : write.accesses)
    pieces += !access.write && access.length == 0x10000 ? 1 : 0;
  EXPECT_EQ(pieces, romSize / 0x10000);
  EXPECT_EQ(flash(), image_) << differences(image_);
  // The completion tells the firmware to do nothing: it ends the OEM flash itself.
  ASSERT_FALSE(qelsa().completions().empty());
  EXPECT_EQ(qelsa().completions().back().action, 0);
}

// Three failed 4Ch calls still end in a written image, so the run retries at least three times.
TEST_F(Oem, SecureFlashRetriesAFirmwareThatFailsAFewTimes) {
  prepare(oemSection("secure = yes") + "[qelsa.fault]\nkind = fail\nfunction = 0x4C\ncount = 3\n");
  ASSERT_TRUE(run().mainResult) << screen();
  EXPECT_EQ(flash(), image_) << differences(image_);
}

// A 128 KiB file against the 256 KiB part is refused without a firmware write.
TEST_F(Oem, SecureFlashOfAnImageOfAnotherSizeIsInvalid) {
  auto image = baseImage();
  image.resize(romSize / 2);
  prepare(oemSection("secure = yes"), "", image);
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_EQ(qelsa().config().oemFlash.imagesWritten, 0u);
  EXPECT_EQ(flash(), before_);
}

// The RBU wrapper around the 256 KiB BIOS makes the header disagree with the file size. The run
// stops before any 15h call.
TEST_F(Oem, RbuHeaderThatDoesNotFitTheFileIsRefused) {
  // 256 KiB of BIOS leave no whole 512 KiB unit: the header's layout disagrees with the file.
  prepare("", "", imagetool::buildRbu(baseImage()));
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("RBU image header does not fit the file size 0x")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
  EXPECT_EQ(flash(), before_);
}

// File offset 0x4000, size 0x2000, address 0xFFFD0000 → part offset 0xFFFD0000 - romBase =
// 0x10000. Only that 8 KiB changes.
TEST_F(Oem, SpecificAreaWritesTheFileRangeAtItsAddress) {
  prepare();
  auto result = run({u"new.bin", u"-e:4000,2000,FFFD0000"});
  ASSERT_TRUE(result.mainResult) << screen();
  auto expected = before_;
  std::copy(image_.begin() + 0x4000, image_.begin() + 0x6000, expected.begin() + 0x10000);
  EXPECT_EQ(flash(), expected) << differences(expected);
}

struct AreaCase {
  const char16_t *request;
  const char *message;
};

// The cases: address 0; an address below romBase; offset 0x41000 > 0x40000; 0x3F000 + 0x2000 =
// 0x41000; size 0x800, not a multiple of a 4 KiB block; and 0xFFFFF000 + 0x2000, past the top of
// the ROM.
TEST_F(Oem, SpecificAreaRequestsOutsideTheFileOrRomAreRefused) {
  const AreaCase cases[] = {
      {u"-e:0,1000,0", "Error: Bad argument. Update Address is 0 \n"},
      {u"-e:0,1000,FFF00000", "Error: Bad argument. Update Address must higher than 0xFFFC0000\n"},
      {u"-e:41000,1000,FFFD0000", "Error: File offest 0x41000 is bigger than file size 0x40000\n"},
      {u"-e:3F000,2000,FFFD0000", "Error: File offest + size 0x41000 is bigger than file size 0x40000\n"},
      {u"-e:0,800,FFFD0000", "Error: Bad argument. Update size 0x800 must be sector size alignment.\n"},
      {u"-e:0,2000,FFFFF000", "runs past the end of the ROM"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    prepare();
    auto result = run({u"new.bin", c.request});
    EXPECT_FALSE(result.mainResult);
    EXPECT_TRUE(shows(c.message)) << screen();
    EXPECT_TRUE(qelsa().callsTo(0x15).empty());
    EXPECT_EQ(flash(), before_);
    TearDown();
  }
}

// The double space and the tab both separate switches, giving "-a", "-bb" and "c". ErrorMsg03
// supplies the text for message 3.
const char *kCommonFlashIni = "[CommonFlash]\nSwitchString=-a  -bb\tc\nErrorMsg03=Battery service required.\n";

struct CommonCase {
  const char *name;
  std::string answer; // 44h
  bool result;
  const char *shown;
};

// Message 25 has no ErrorMsg entry, so its text comes from the default and its number is shown in
// hex (0x19). In "not supported", no OEM section is given, yet 44h is still called and the flash
// goes on.
TEST_F(Oem, CommonFlashAnswerDecidesAndNamesItsMessage) {
  const CommonCase cases[] = {
      {"allowed", oemSection("common = yes"), true, "Update Progress: Completed"},
      {"refused, message 3", oemSection("common = yes\ncommon.verdict = refuse\ncommon.message = 3"), false,
       "Battery service required.\n"},
      {"refused, message 25", oemSection("common = yes\ncommon.verdict = refuse\ncommon.message = 25"), false,
       "Not allow flash.\nMessage Number: 0x19"},
      {"same model", oemSection("common = yes\ncommon.verdict = same_model"), true, "Update Progress: Completed"},
      // An allowed word other than 1 refuses: only a scripted firmware answers so.
      {"allowed word 2", reply(0x44, "status = 0\ndata = 02 00 03 00 01 00"), false, "Battery service required.\n"},
      {"not supported", "", true, "Update Progress: Completed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.answer, kCommonFlashIni);
    auto result = run();
    EXPECT_EQ(result.mainResult, c.result) << screen();
    EXPECT_TRUE(shows(c.shown)) << screen();
    EXPECT_FALSE(qelsa().callsTo(0x44).empty());
    // Any refusal must name the failing check and leave the part untouched.
    if (!c.result) {
      EXPECT_TRUE(shows("InitialSmi (CommonFlashFeatureCheck fail)")) << screen();
      EXPECT_EQ(flash(), before_);
    }
    TearDown();
  }
}

// The power values come from the default profile. The current version comes from the running ROM
// (0102) and the new one from the image's BVDT (0103).
TEST_F(Oem, CommonFlashRequestCarriesPowerVersionsModelsAndSwitches) {
  prepare(oemSection("common = yes"), kCommonFlashIni);
  ASSERT_TRUE(run().mainResult) << screen();
  const auto &requests = qelsa().config().oemFlash.requests;
  ASSERT_EQ(requests.size(), 1u);
  const auto &request = requests[0];
  EXPECT_EQ(request.ac, std::optional<uint8_t>(1));
  EXPECT_EQ(request.battery, std::optional<uint8_t>(1));
  EXPECT_EQ(request.charge, std::optional<uint8_t>(100));
  EXPECT_EQ(request.currentModel, "KVO-DT1");
  EXPECT_EQ(request.newModel, "KVO-DT1");
  EXPECT_NE(request.currentVersion.find("KVO.DT1.0102"), std::string::npos) << request.currentVersion;
  EXPECT_NE(request.newVersion.find("KVO.DT1.0103"), std::string::npos) << request.newVersion;
  EXPECT_EQ(request.switches, (std::vector<std::string>{"-a", "-bb", "c"}));
}

// The profile edit sets AC to 0, and the request must carry that 0 to the firmware.
TEST_F(Oem, CommonFlashWithoutAcIsRefusedWhenTheFirmwareRequiresIt) {
  edits_ = {{"power.ac = 1", "power.ac = 0"}};
  prepare(oemSection("common = yes\ncommon.verdict = ac_required\ncommon.message = 3"), kCommonFlashIni);
  EXPECT_FALSE(run().mainResult);
  EXPECT_TRUE(shows("Battery service required.\n")) << screen();
  ASSERT_EQ(qelsa().config().oemFlash.requests.size(), 1u);
  EXPECT_EQ(qelsa().config().oemFlash.requests[0].ac, std::optional<uint8_t>(0));
  EXPECT_EQ(flash(), before_);
}

// Action 2 from 44h maps to completion action 1, which the failure message names as shut down.
TEST_F(Oem, CommonFlashActionChoosesTheCompletion) {
  prepare(oemSection("common = yes\ncommon.action = 2"), kCommonFlashIni);
  ASSERT_TRUE(run().mainResult) << screen();
  ASSERT_FALSE(qelsa().completions().empty());
  EXPECT_EQ(qelsa().completions().back().action, 1) << "shut down";
}

} // namespace
} // namespace flash::test::extras
