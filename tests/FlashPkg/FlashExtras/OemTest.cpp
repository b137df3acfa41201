// The OEM paths through the whole shell flow: the OEM secure flash (4Ch),
// the RBU header check, the specific-area update (-e:) and the common-flash
// check (44h), with the firmware's answers scripted.
#include "ExtrasFixture.h"

namespace flash::test::extras {
namespace {

using Oem = ExtrasTest;

std::string reply(uint8_t function, const std::string &keys) {
  char head[64];
  std::snprintf(head, sizeof head, "[qelsa.reply]\nfunction = 0x%02X\n", function);
  return head + keys + "\n";
}

struct OemCase {
  const char *name;
  std::string keys; // the 4Ch answer
  bool result;
  bool normalWrite; // 15h writes followed
  const char *shown;
};

TEST_F(Oem, SecureFlashFollowsTheFirmwaresFlags) {
  const OemCase cases[] = {
      {"valid and flashed", "status = 0\nah = 0x05\necx = 0", true, false,
       "Update will take several minutes. Please wait...\n\n                        Flash complete!\n"},
      {"invalid", "status = 0\nah = 0x00", false, false, "ROM file digital signature failed authentication.\n"},
      {"invalid, go on", "status = 0\nah = 0x02", true, true, "ROM file digital signature failed authentication.\n"},
      {"valid, not completed", "status = 0\nah = 0x01", false, false, "Secure update failed!\n"},
      {"hardware configuration", "status = 0x20", false, false,
       "The BIOS image does not support the current hardware configuration.\nFlash update is aborted."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prepare(reply(0x4C, c.keys));
    auto result = run();
    EXPECT_EQ(result.mainResult, c.result) << screen();
    EXPECT_TRUE(shows(c.shown)) << screen();
    EXPECT_EQ(!qelsa().callsTo(0x15).empty(), c.normalWrite);
    if (!c.normalWrite) {
      EXPECT_EQ(flash(), before_);
    }
    TearDown();
  }
}

TEST_F(Oem, SecureFlashModeStoresTheCustomerCommandVariable) {
  const EFI_GUID varnGuid = {0x382AF2BB, 0xFFFF, 0xABCD, {0xAA, 0xEE, 0xCC, 0xE0, 0x99, 0x33, 0x88, 0x77}};
  prepare(reply(0x4C, "status = 0\nah = 0x05"));
  ASSERT_TRUE(run().mainResult) << screen();
  uint8_t data[16] = {};
  UINTN size = sizeof data;
  uint32_t attributes = 0;
  ASSERT_EQ(firmware_->variables().get(u"VarnCommandData", &varnGuid, &attributes, &size, data), EFI_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(attributes, 7u);
}

TEST_F(Oem, SecureFlashHandsTheImageAsDescriptors) {
  prepare(reply(0x4C, "status = 0\nah = 0x05"));
  ASSERT_TRUE(run().mainResult) << screen();
  auto calls = qelsa().callsTo(0x4C);
  ASSERT_GE(calls.size(), 2u);
  // The last two: validation (action 1), then the flash (action 0), each with the image's size.
  const auto &validate = calls[calls.size() - 2];
  const auto &write = calls.back();
  EXPECT_EQ(validate.in[5], 1u);
  EXPECT_EQ(write.in[5], 0u);
  EXPECT_EQ(write.in[2], romSize);
  // The completion tells the firmware to do nothing: it ends the OEM flash itself.
  ASSERT_FALSE(qelsa().completions().empty());
  EXPECT_EQ(qelsa().completions().back().action, 0);
}

TEST_F(Oem, RbuHeaderThatDoesNotFitTheFileIsRefused) {
  // 256 KiB of BIOS leave no whole 512 KiB unit: the header's layout disagrees with the file.
  prepare("", "", imagetool::buildRbu(baseImage()));
  auto result = run();
  EXPECT_FALSE(result.mainResult);
  EXPECT_TRUE(shows("RBU image header does not fit the file size 0x")) << screen();
  EXPECT_TRUE(qelsa().callsTo(0x15).empty());
  EXPECT_EQ(flash(), before_);
}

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

const char *kCommonFlashIni = "[CommonFlash]\nSwitchString=-a  -bb\tc\nErrorMsg03=Battery service required.\n";

struct CommonCase {
  const char *name;
  std::string answer; // 44h
  bool result;
  const char *shown;
};

TEST_F(Oem, CommonFlashAnswerDecidesAndNamesItsMessage) {
  const CommonCase cases[] = {
      {"allowed", reply(0x44, "status = 0\ndata = 01 00 00 00 01 00"), true, "Update Progress: Completed"},
      {"refused, message 3", reply(0x44, "status = 0\ndata = 02 00 03 00 01 00"), false, "Battery service required.\n"},
      {"refused, message 25", reply(0x44, "status = 0\ndata = 00 00 19 00 01 00"), false,
       "Not allow flash.\nMessage Number: 0x19"},
      {"not supported", "", true, "Update Progress: Completed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    prepare(c.answer, kCommonFlashIni);
    auto result = run();
    EXPECT_EQ(result.mainResult, c.result) << screen();
    EXPECT_TRUE(shows(c.shown)) << screen();
    EXPECT_FALSE(qelsa().callsTo(0x44).empty());
    if (!c.result) {
      EXPECT_TRUE(shows("InitialSmi (CommonFlashFeatureCheck fail)")) << screen();
      EXPECT_EQ(flash(), before_);
    }
    TearDown();
  }
}

TEST_F(Oem, CommonFlashActionChoosesTheCompletion) {
  prepare(reply(0x44, "status = 0\ndata = 01 00 00 00 02 00"), kCommonFlashIni);
  ASSERT_TRUE(run().mainResult) << screen();
  ASSERT_FALSE(qelsa().completions().empty());
  EXPECT_EQ(qelsa().completions().back().action, 1) << "shut down";
}

} // namespace
} // namespace flash::test::extras
