// Platform and version checks: the order rules, the platform-name list, and
// the whole check of an image against the running firmware.
#include "ImageCheckFixture.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

namespace imagecheck::test {
namespace {

// Starts from an all-zero struct, so every other flag is FALSE and every name list is empty. It
// then turns on both checks and uses the non-Varn customer ID with the default texts.
PLT_CHECK_SETTINGS defaultSettings() {
  PLT_CHECK_SETTINGS s;
  std::memset(&s, 0, sizeof(s));
  s.PlatformCheck = TRUE;
  s.VersionCheck = TRUE;
  s.CustomerId = 0x1F19;
  std::strcpy(s.RefusalMessage, PLT_CHECK_DEFAULT_REFUSAL);
  std::strcpy(s.VersionFormat, PLT_CHECK_DEFAULT_VERSION_FORMAT);
  return s;
}

// One comparison case. A null format selects BiosVerCmp and any other format selects
// BiosVerFmtCmp.
struct OrderCase {
  const char *label;
  const char *format; // nullptr: the plain rule
  const char *newVersion;
  const char *current;
  // -N expects PLT_CHECK_ERROR(N), so -9 expects PLT_CHECK_ERROR(9).
  int expected; // -N: reason N; 0 equal; 1 newer
};

void PrintTo(const OrderCase &c, std::ostream *out) {
  *out << c.label;
}

class VersionOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrderTest, Compares) {
  const OrderCase &c = GetParam();
  EFI_STATUS s =
      c.format == nullptr ? BiosVerCmp(c.newVersion, c.current) : BiosVerFmtCmp(c.format, c.newVersion, c.current);
  if (c.expected < 0) {
    EXPECT_EQ(s, PLT_CHECK_ERROR(static_cast<UINTN>(-c.expected)));
  } else if (c.expected == 0) {
    EXPECT_EQ(s, 0u);
  } else {
    // A newer version is any positive status that EFI_ERROR does not count as an error, not one
    // exact value.
    EXPECT_TRUE(s > 0 && !EFI_ERROR(s)) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrderTest,
    ::testing::Values(OrderCase{"OneTwoOlderThanOneTen", nullptr, "1.2", "1.10", -1},
                      OrderCase{"OneTenNewerThanOneNine", nullptr, "1.10", "1.9", 1},
                      OrderCase{"TwoZeroNewerThanOne99", nullptr, "2.0", "1.99", 1},
                      OrderCase{"LettersOrder", nullptr, "A03", "A02", 1},
                      OrderCase{"Equal", nullptr, "1.02.3", "1.02.3", 0},
                      OrderCase{"RunsOfDotsAreOneSeparator", nullptr, "1..2.", "1.2", 0},
                      OrderCase{"ShorterTextIsSmaller", nullptr, "1.2", "1.2.1", -1},
                      OrderCase{"FirstCharacterCaseFolded", "TXXXXXXX.N.NN.NN", "a1234567.1.00.00", "A7654321.1.00.00",
                                0},
                      OrderCase{"MaskedNumberOlder", "TXXXXXXX.N.NN.NN", "A0000000.1.00.01", "A0000000.1.00.02", -1},
                      OrderCase{"MaskedNumberNewer", "TXXXXXXX.N.NN.NN", "A0000000.1.01.00", "A0000000.1.00.99", 1},
                      OrderCase{"TrailingDAbsorbsASuffix", "N.NND", "1.21B", "1.21", 0},
                      OrderCase{"LeadingDAbsorbsAPrefix", "DDN.N", "XY1.2", "1.1", 1},
                      OrderCase{"UnknownFormatCharacter", "N.NZ", "1.21", "1.21", -8},
                      OrderCase{"FormatShorterThanVersion", "N.N", "1.21", "1.21", -9},
                      OrderCase{"VersionEndsBeforeANumber", "N.NN", "1.2", "1.21", -9}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(PlatformCmpTest, ListModeFindsTheCurrentModel) {
  PLT_CHECK_SETTINGS s = defaultSettings();
  s.ListMode = TRUE;
  // In list mode slots 2 to 4 stay empty, so slot 5 can only be reached by skipping past them.
  std::strcpy(s.PlatformName[0], "AA");
  std::strcpy(s.PlatformName[1], "BB");
  std::strcpy(s.PlatformName[5], "CC");
  // index is preset to -7 so the test can show that every call overwrites it.
  INTN index = -7;
  // In list mode the current model, the third argument, is looked up. The image model is not used.
  EXPECT_EQ(PlatformCmp(&s, "ignored", "BB", &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(PlatformCmp(&s, "BB", "bb", &index), PLT_CHECK_NOT_IN_LIST) << "case-sensitive";
  // On a miss, index is the last non-empty slot examined. With no names at all it is -1.
  EXPECT_EQ(index, 5) << "the last non-empty name examined";
  PLT_CHECK_SETTINGS empty = defaultSettings();
  empty.ListMode = TRUE;
  EXPECT_EQ(PlatformCmp(&empty, "BB", "BB", &index), PLT_CHECK_NOT_IN_LIST);
  EXPECT_EQ(index, -1);
}

TEST(PlatformCmpTest, ImageModelMustMatch) {
  PLT_CHECK_SETTINGS s = defaultSettings();
  INTN index;
  // Outside list mode the image model must equal the current model exactly.
  EXPECT_EQ(PlatformCmp(&s, "KVO-DT1", "KVO-DT1", &index), EFI_SUCCESS);
  EXPECT_EQ(PlatformCmp(&s, "KVO-DT2", "KVO-DT1", &index), PLT_CHECK_MODEL_MISMATCH);
}

/// The 45h reply: "$CHKCNDO", size, result byte.
std::vector<uint8_t> reply45(uint32_t size, uint8_t result, const char *signature = "$CHKCNDO") {
  // 16 zero bytes hold the signature in bytes 0–7, the little-endian size in bytes 8–11 and the
  // result in byte 12. The signature copy takes exactly 8 bytes, with no terminator.
  std::vector<uint8_t> reply(16, 0);
  std::memcpy(reply.data(), signature, 8);
  std::memcpy(reply.data() + 8, &size, 4);
  reply[12] = result;
  return reply;
}

// One full check: the image's model and version, the running firmware's model and version,
// optional settings changes, and the status and messages expected.
struct CheckCase {
  const char *label;
  std::string imageModel, imageVersion;
  std::string currentModel, currentVersion;
  std::function<void(PLT_CHECK_SETTINGS &)> setup;
  EFI_STATUS expected;
  std::string message;
  // Cases default to an image that carries platform information. Only a case that clears this flag
  // builds one without it.
  bool withBvdt = true;
};

void PrintTo(const CheckCase &c, std::ostream *out) {
  *out << c.label;
}

class PlatformInfoCheckTest : public ImageCheckTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PlatformInfoCheckTest, DecidesAndTells) {
  const CheckCase &c = GetParam();
  PLT_CHECK_SETTINGS s = defaultSettings();
  if (c.setup)
    c.setup(s);
  // Without BVDT the image is built from an empty description, so it has no model or version to
  // read.
  std::vector<uint8_t> image =
      c.withBvdt ? biosImage(c.imageModel, c.imageVersion) : imagetool::buildBios(imagetool::ImageDescription{});
  std::u16string model = wide(c.currentModel), version = wide(c.currentVersion);
  // 0x1808 is the firmware interface version passed to the check. Below, 0x1806 already demands
  // the AT-p marker and 0x1805 does not.
  EFI_STATUS status = CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, model.c_str(), version.c_str(), &s);
  EXPECT_EQ(status, c.expected);
  EXPECT_EQ(record().messages, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformInfoCheckTest,
    ::testing::Values(CheckCase{"NewerVersionPasses", "KVO", "1.03", "KVO", "1.02", nullptr, EFI_SUCCESS, ""},
                      CheckCase{"OlderVersionRefused", "KVO", "1.01", "KVO", "1.02", nullptr, PLT_CHECK_OLDER,
                                "Your BIOS is already the latest.\r\n"},
                      CheckCase{"SameVersionRefused", "KVO", "1.02", "KVO", "1.02", nullptr, PLT_CHECK_SAME_VERSION,
                                "The version of ROM file is the same as current BIOS.\r\n"},
                      CheckCase{"SameVersionAllowed", "KVO", "1.02", "KVO", "1.02",
                                [](PLT_CHECK_SETTINGS &s) { s.SameVersionAllowed = TRUE; }, EFI_SUCCESS, ""},
                      CheckCase{"OlderPassesWithoutVersionCheck", "KVO", "1.01", "KVO", "1.02",
                                [](PLT_CHECK_SETTINGS &s) { s.VersionCheck = FALSE; }, EFI_SUCCESS, ""},
                      CheckCase{"ModelMismatch", "OTHER", "1.03", "KVO", "1.02", nullptr, PLT_CHECK_MODEL_MISMATCH,
                                "Model name not match.\r\n"},
                      CheckCase{"ForcedBySkipModelCheck", "OTHER", "0.01", "KVO", "1.02",
                                [](PLT_CHECK_SETTINGS &s) { s.SkipModelCheck = TRUE; }, PLT_CHECK_CONFIRMED, ""},
                      CheckCase{"BothChecksOff", "OTHER", "0.01", "KVO", "1.02",
                                [](PLT_CHECK_SETTINGS &s) { s.PlatformCheck = FALSE, s.VersionCheck = FALSE; },
                                EFI_SUCCESS, ""},
                      CheckCase{"NoTableInTheImage", "", "", "KVO", "1.02", nullptr, PLT_CHECK_NO_BVDT,
                                "The ROM file has no platform information (BVDT).\r\n", false},
                      CheckCase{"CurrentVersionUnknown", "KVO", "1.03", "KVO", "N/A", nullptr, PLT_CHECK_NO_VERSION,
                                "The version of the ROM file or of the current BIOS is unknown.\r\n"},
                      CheckCase{"NotInThePlatformList", "KVO", "1.03", "KVO", "1.02",
                                [](PLT_CHECK_SETTINGS &s) {
                                  s.ListMode = TRUE;
                                  std::strcpy(s.PlatformName[0], "AA");
                                },
                                PLT_CHECK_NOT_IN_LIST, "No matched ID in [Platform_Check].\r\n"},
                      CheckCase{"ListVersionReplacesTheImageVersion", "ANY", "9.99", "BB", "1.02",
                                [](PLT_CHECK_SETTINGS &s) {
                                  s.ListMode = TRUE;
                                  s.PlatformVersionList = TRUE;
                                  std::strcpy(s.PlatformName[0], "AA");
                                  std::strcpy(s.PlatformName[1], "BB");
                                  std::strcpy(s.PlatformVersion[1], "1.01");
                                },
                                PLT_CHECK_OLDER, "Your BIOS is already the latest.\r\n"},
                      CheckCase{"InvalidVersionFormat", "KVO", "1.03", "KVO", "1.02",
                                [](PLT_CHECK_SETTINGS &s) {
                                  s.VersionFormatEnabled = TRUE;
                                  // Z is not a format character, so the format itself is reported
                                  // invalid.
                                  std::strcpy(s.VersionFormat, "N.ZZ");
                                },
                                PLT_CHECK_FORMAT_INVALID, "The version format in [BIOSVersionFormat] invalid.\r\n"},
                      CheckCase{"VersionDoesNotFitTheFormat", "KVO", "1.03", "KVO", "1.02",
                                [](PLT_CHECK_SETTINGS &s) {
                                  s.VersionFormatEnabled = TRUE;
                                  // "N.N" is shorter than the 4-character "1.03", so the version
                                  // does not fit the format.
                                  std::strcpy(s.VersionFormat, "N.N");
                                },
                                PLT_CHECK_FORMAT_MISMATCH, "The version format in [BIOSVersionFormat] NOT match.\r\n"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ImageCheckTest, AtpMarkerRequiredWhenInForce) {
  PLT_CHECK_SETTINGS s = defaultSettings();
  s.AtpInForce = TRUE;
  std::vector<uint8_t> image = biosImage("KVO", "1.03");
  // AtpInForce with interface version 0x1806 refuses an image that lacks the marker. ends_with is
  // used because other text may come before the message.
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1806, u"KVO", u"1.02", &s),
            PLT_CHECK_NO_ATP_MARKER);
  EXPECT_TRUE(record().messages.ends_with("The ROM file lacks the AT-p marker this platform requires.\r\n"));
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1805, u"KVO", u"1.02", &s), EFI_SUCCESS)
      << "older interface versions do not ask for it";
  imagetool::ImageDescription d;
  d.bvdt = imagetool::BvdtDescription{"1.03", "KVO", {}};
  // The same BVDT with the AT-p marker present passes under the same settings.
  d.atpMarker = TRUE;
  std::vector<uint8_t> marked = imagetool::buildBios(d);
  EXPECT_EQ(CheckNewRomFVPlatformInfo(marked.data(), marked.size(), 0x1806, u"KVO", u"1.02", &s), EFI_SUCCESS);
}

struct FirmwareJudgement {
  const char *label;
  uint32_t status;
  std::vector<uint8_t> reply;
  EFI_STATUS expected;
  std::string message;
};

void PrintTo(const FirmwareJudgement &c, std::ostream *out) {
  *out << c.label;
}

class FirmwareVersionCheckTest : public ImageCheckTest, public ::testing::WithParamInterface<FirmwareJudgement> {};

// CheckByBios sends the image version to the firmware through 45h, and the 45h reply decides in
// place of the order rule.
TEST_P(FirmwareVersionCheckTest, AsksThroughConditionalData) {
  const FirmwareJudgement &c = GetParam();
  PLT_CHECK_SETTINGS s = defaultSettings();
  s.CheckByBios = TRUE;
  // The 45h status and reply set here are what the fixture returns to the check.
  record().status45 = c.status;
  record().reply45 = c.reply;
  std::vector<uint8_t> image = biosImage("KVO", "1.03");
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", u"1.02", &s), c.expected);
  EXPECT_EQ(record().messages, c.message);
  ASSERT_FALSE(record().requests45.empty());
  const std::vector<uint8_t> &request = record().requests45.front();
  // The request must be exactly 20 bytes: an 8-byte "$CHKCNDI" signature, the total size 20 at
  // byte 8, the values 4, 1 and 4 at bytes 12–14, and then the version text with no terminator.
  ASSERT_EQ(request.size(), 20u) << "16-byte head and the 4-character version, nothing more";
  EXPECT_EQ(std::string(request.begin(), request.begin() + 8), "$CHKCNDI");
  EXPECT_EQ(request[8], 20);
  EXPECT_EQ(request[12], 4);
  EXPECT_EQ(request[13], 1);
  EXPECT_EQ(request[14], 4);
  EXPECT_EQ(std::string(request.begin() + 16, request.end()), "1.03");
}

INSTANTIATE_TEST_SUITE_P(Cases, FirmwareVersionCheckTest,
                         ::testing::Values(FirmwareJudgement{"Allowed", 0, reply45(13, 1), EFI_SUCCESS, ""},
                                           FirmwareJudgement{"Refused", 0, reply45(13, 0), PLT_CHECK_FIRMWARE_REFUSED,
                                                             std::string(PLT_CHECK_DEFAULT_REFUSAL) + "\r\n"},
                                           FirmwareJudgement{"BadSignature", 0, reply45(13, 1, "$CHKCNDX"),
                                                             PLT_CHECK_45H_FAILED, "QELSA 45h fail.\r\n"},
                                           FirmwareJudgement{"ReplyTooShort", 0, reply45(12, 1), PLT_CHECK_45H_FAILED,
                                                             "QELSA 45h fail.\r\n"},
                                           FirmwareJudgement{"NoAnswerLeavesTheOrderRule", 0x01, {}, EFI_SUCCESS, ""}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ImageCheckTest, FirmwareCallRetriedThenSkipped) {
  PLT_CHECK_SETTINGS s = defaultSettings();
  s.CheckByBios = TRUE;
  // Every 45h call returns 0x01, so the check sends three requests and then falls back to the
  // order rule, which refuses 1.01 as older.
  record().status45 = 0x01;
  std::vector<uint8_t> image = biosImage("KVO", "1.01");
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", u"1.02", &s), PLT_CHECK_OLDER);
  EXPECT_EQ(record().requests45.size(), 3u) << "the configured retry count";
}

// Varn systems: a red box on a platform mismatch, confirmations otherwise.
class VarnCheckTest : public ImageCheckTest {
protected:
  // Customer ID 0x1E4A selects the Varn behaviour. The current model is always KVO, and only the
  // image and the current version vary.
  EFI_STATUS check(const std::string &imageModel, const std::string &imageVersion, const std::u16string &version) {
    PLT_CHECK_SETTINGS s = defaultSettings();
    s.CustomerId = 0x1E4A;
    std::vector<uint8_t> image = biosImage(imageModel, imageVersion);
    return CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", version.c_str(), &s);
  }
};

TEST_F(VarnCheckTest, MismatchShowsTheErrorBox) {
  // The keys are consumed in order, one per wait. 'x' answers the error box.
  record().keys = {u'x'};
  EXPECT_EQ(check("OTHER", "1.03", u"1.02"), PLT_CHECK_BOX_REFUSED);
  const std::string &box = record().messages;
  // The box is six full 80-character rows plus a final row of 79, so 480 + 79 = 559 characters.
  ASSERT_EQ(box.size(), 6u * 80u + 79u) << box;
  // The header row is 1 + 37 + 7 + 34 + 1 = 80 characters. The text rows pad to 79 and end in a
  // space.
  EXPECT_EQ(box.substr(0, 80), " " + std::string(37, '=') + " ERROR " + std::string(34, '=') + " ");
  // " Cannot use a \"OTHER\" BIOS" is 26 characters, padded with 53 spaces to 79, plus the closing
  // space.
  EXPECT_EQ(box.substr(80, 80), " Cannot use a \"OTHER\" BIOS" + std::string(53, ' ') + " ");
  EXPECT_EQ(box.substr(160, 80), " In a \"KVO\"" + std::string(68, ' ') + " ");
  EXPECT_EQ(box.substr(320, 26), " Rom update not performed.");
  EXPECT_EQ(box.substr(480), " " + std::string(78, '='));
  EXPECT_EQ(record().keyWaits, 1u);
}

// A different version asks for 'Y', and a lower-case 'y' is also accepted.
TEST_F(VarnCheckTest, DifferentVersionConfirmedWithY) {
  record().keys = {u'y'};
  EXPECT_EQ(check("KVO", "1.03", u"1.02"), PLT_CHECK_CONFIRMED);
  EXPECT_EQ(record().messages,
            "About to replace Varn System\r\nPress 'Y' to replace \"1.02\" BIOS with \"1.03\" BIOS\r\n");
}

TEST_F(VarnCheckTest, OtherKeyCancels) {
  record().keys = {u'n'};
  // Any other key cancels, and the result ends with the line saying the update was not performed.
  EXPECT_EQ(check("KVO", "1.01", u"1.02"), PLT_CHECK_USER_CANCELLED);
  EXPECT_NE(record().messages.find("ERROR: BIOS update cancelled by user\r\nPress any key to exit\r\n"),
            std::string::npos);
  EXPECT_TRUE(record().messages.ends_with("ROM update not performed\r\n"));
}

TEST_F(VarnCheckTest, SameVersionAsksToContinue) {
  // A same version first asks for 'Y', then asks for 'C' to continue. 'c' confirms, while 'x'
  // cancels on the second run.
  record().keys = {u'Y', u'c'};
  EXPECT_EQ(check("KVO", "1.02", u"1.02"), PLT_CHECK_CONFIRMED);
  EXPECT_NE(record().messages.find("Flash contents already the same\r\nUpgrade will have no effect\r\nPress 'C' "
                                   "to continue anyway\r\n"),
            std::string::npos);
  record().clear();
  record().keys = {u'Y', u'x'};
  EXPECT_EQ(check("KVO", "1.02", u"1.02"), PLT_CHECK_USER_CANCELLED);
}

// Same versions: the flash is read back over the whole ROM map's areas with
// attribute bit 0 and compared with the image; only identical contents ask for 'C'.
struct ContentCase {
  const char *label;
  std::optional<std::vector<WholeArea>> map;
  size_t changedAt; // offset of a flash byte that differs from the image; SIZE_MAX: none
  bool identical;
};

void PrintTo(const ContentCase &c, std::ostream *out) {
  *out << c.label;
}

class VarnContentTest : public VarnCheckTest, public ::testing::WithParamInterface<ContentCase> {};

// kVarnBase is 4 GiB minus kVarnRom, so a flash address minus kVarnBase gives the image offset.
constexpr uint32_t kVarnRom = 0x30000;
constexpr uint32_t kVarnBase = 0xFFFD0000;

TEST_P(VarnContentTest, AsksToContinueOnlyWhenIdentical) {
  const ContentCase &c = GetParam();
  PLT_CHECK_SETTINGS s = defaultSettings();
  s.CustomerId = 0x1E4A;
  std::vector<uint8_t> image = biosImage("KVO", "1.02", kVarnRom);
  record().wholeMap = c.map;
  // The mirrored flash starts identical to the image. One byte is then inverted when changedAt
  // names an offset.
  record().flash = image;
  if (c.changedAt != SIZE_MAX)
    record().flash[c.changedAt] ^= 0xFF;
  // Identical contents ask for 'C', so 'x' cancels and gives USER_CANCELLED. Differing contents
  // skip that prompt and 'Y' alone gives CONFIRMED.
  record().keys = {u'Y', u'x'};
  EFI_STATUS status = CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", u"1.02", &s);
  EXPECT_EQ(status, c.identical ? PLT_CHECK_USER_CANCELLED : PLT_CHECK_CONFIRMED);
  EXPECT_EQ(record().messages.find("Flash contents already the same") != std::string::npos, c.identical);
}

// In each area the second field is the flash address, the third the length and the fourth the
// attribute, whose bit 0 selects the area for comparison. The middle area has bit 0 clear and is
// never read.
const std::vector<WholeArea> kAreas{
    {0x01, kVarnBase, 0x18000, 1}, {0x02, kVarnBase + 0x18000, 0x8000, 0}, {0x03, kVarnBase + 0x20000, 0x10000, 1}};

INSTANTIATE_TEST_SUITE_P(Cases, VarnContentTest,
                         ::testing::Values(ContentCase{"MapUnreadable", std::nullopt, 0x100, true},
                                           ContentCase{"Same", kAreas, SIZE_MAX, true},
                                           ContentCase{"DiffersInTheLastPiece", kAreas, 0x17FFF, false},
                                           ContentCase{"DiffersInTheLastArea", kAreas, 0x20000, false},
                                           ContentCase{"DiffersOutsideTheComparedAreas", kAreas, 0x18000, true},
                                           ContentCase{"AreaBelowTheImage",
                                                       std::vector<WholeArea>{{0x01, kVarnBase - 0x1000, 0x2000, 1}},
                                                       SIZE_MAX, false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(VarnCheckTest, ContentReadInPiecesAfterTheHookPoint) {
  PLT_CHECK_SETTINGS s = defaultSettings();
  s.CustomerId = 0x1E4A;
  std::vector<uint8_t> image = biosImage("KVO", "1.02", kVarnRom);
  record().wholeMap = kAreas;
  record().flash = image;
  record().keys = {u'Y', u'c'};
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", u"1.02", &s), PLT_CHECK_CONFIRMED);
  // The hook is reached once, with the value 2, and this happens before any read.
  EXPECT_EQ(record().hookPoints, std::vector<uint32_t>{2});
  // The 0x18000-byte first area is read in two pieces, 0x10000 and then 0x8000. The 0x10000-byte
  // third area is read in one piece, and the skipped area is not read at all.
  EXPECT_EQ(record().reads, (std::vector<std::pair<uint32_t, uint32_t>>{
                                {kVarnBase, 0x10000}, {kVarnBase + 0x10000, 0x8000}, {kVarnBase + 0x20000, 0x10000}}));
}

TEST_F(VarnCheckTest, ResellerNamesFromVariables) {
  EFI_GUID guid = {0xD710A718, 0xC02A, 0x4658, {0xA0, 0xCE, 0x69, 0x82, 0x0A, 0x7E, 0xBD, 0x24}};
  // Two single-byte characters read as one UTF-16 character: taken as single-byte text.
  const char narrowName[4] = {'A', 'c', 0, 0};
  const char16_t wideName[] = u"Desk 5";
  // The 4-byte name is stored as it is, "Ac" followed by two zero bytes. It must be shown as "Ac",
  // not as a single UTF-16 character.
  ASSERT_EQ(gRT->SetVariable((CHAR16 *)u"D40ResellerName", &guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(narrowName),
                             (VOID *)narrowName),
            EFI_SUCCESS);
  // The system name is stored as UTF-16, including its terminator.
  ASSERT_EQ(gRT->SetVariable((CHAR16 *)u"EfiD40ResellerSysName", &guid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                             sizeof(wideName), (VOID *)wideName),
            EFI_SUCCESS);
  record().keys = {u'y'};
  EXPECT_EQ(check("KVO", "1.03", u"1.02"), PLT_CHECK_CONFIRMED);
  // The two names are joined with " - " in the confirmation text, in place of "Varn System".
  EXPECT_TRUE(record().messages.starts_with("About to replace Ac - Desk 5 BIOS.")) << record().messages;
}

} // namespace
} // namespace imagecheck::test

namespace imagecheck::test {
namespace {

TEST_F(ImageCheckTest, SettingsFromTheConfiguration) {
  gFlash.Config.PlatformCheckFlag = 2;
  gFlash.Config.PlatformVersionFlag = 1;
  std::strcpy(gFlash.Config.PlatformName[3], "KVO-DT1");
  std::strcpy(gFlash.Config.Version[3], "1.07");
  gFlash.Settings.PlatformCheck = TRUE;
  gFlash.Settings.CheckByBios = TRUE;
  gFlash.Settings.CustomerId = 0x1E4A;
  PLT_CHECK_SETTINGS s;
  // Settings are copied from gFlash's configuration and switches into s. With these values list
  // mode, per-platform versions and the firmware check come on, while VersionCheck stays off.
  FillPlatformCheckSettings(TRUE, TRUE, &s);
  EXPECT_TRUE(s.PlatformCheck && s.ListMode && s.PlatformVersionList && s.CheckByBios);
  EXPECT_TRUE(s.SameVersionAllowed && s.AtpInForce);
  EXPECT_FALSE(s.VersionCheck);
  // Names and versions keep their slot, so slot 3 in the configuration is slot 3 in the settings.
  EXPECT_STREQ(s.PlatformName[3], "KVO-DT1");
  EXPECT_STREQ(s.PlatformVersion[3], "1.07");
  EXPECT_STREQ(s.RefusalMessage, PLT_CHECK_DEFAULT_REFUSAL) << "an empty message takes the default";
  EXPECT_STREQ(s.VersionFormat, PLT_CHECK_DEFAULT_VERSION_FORMAT);
  // The customer ID comes over unchanged from gFlash.Settings.
  EXPECT_EQ(s.CustomerId, 0x1E4A);
}

} // namespace
} // namespace imagecheck::test

namespace imagecheck::test {
namespace {

TEST_F(ImageCheckTest, VarnPlatformCheckIsOnWithOrWithoutTheDcsVariable) {
  PLT_CHECK_SETTINGS s = defaultSettings();
  // Both configured checks are off, so only the Varn rule can refuse the mismatched model below.
  s.PlatformCheck = FALSE;
  s.VersionCheck = FALSE;
  s.CustomerId = 0x1E4A;
  std::vector<uint8_t> image = biosImage("OTHER", "1.03");
  // The DcsFlashType variable does not exist yet, so the DCS test is negative. The box still
  // refuses, because the Varn customer ID alone enables the platform check.
  EXPECT_FALSE(CheckVarnDcsPlatform());
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", u"1.02", &s), PLT_CHECK_BOX_REFUSED);

  EFI_GUID guid = {0xA04A27F4, 0xDF00, 0x4D42, {0xB5, 0x52, 0x39, 0x51, 0x13, 0x02, 0x11, 0x3D}};
  UINT8 type = 1;
  // Stores the one-byte type 1 variable, after which the DCS test is positive and the outcome is
  // unchanged.
  ASSERT_EQ(gRT->SetVariable((CHAR16 *)u"DcsFlashType", &guid, EFI_VARIABLE_BOOTSERVICE_ACCESS, 1, &type), EFI_SUCCESS);
  EXPECT_TRUE(CheckVarnDcsPlatform());
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", u"1.02", &s), PLT_CHECK_BOX_REFUSED);
  // Not a Varn platform: the configured switch alone decides.
  s.CustomerId = 0x1F19;
  // The same image and settings under the non-Varn ID pass, since both checks are off.
  EXPECT_EQ(CheckNewRomFVPlatformInfo(image.data(), image.size(), 0x1808, u"KVO", u"1.02", &s), EFI_SUCCESS);
}

} // namespace
} // namespace imagecheck::test
