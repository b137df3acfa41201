// Command-line switches: every group with its value forms, rejected tokens,
// the joined line and the merge into the settings.
#include "OptionsFixture.h"

#include <Z4KPrint.h>

#include <functional>

namespace options::test {
namespace {

struct SwitchCase {
  const char *label;
  std::vector<std::string> tokens;
  std::function<void(const WFLASH_OPTIONS &)> check;
};

// gtest prints this for a parameter, so a failure names its case by label instead of dumping the
// std::function.
void PrintTo(const SwitchCase &c, std::ostream *out) {
  *out << c.label;
}

class SwitchTest : public OptionsTest, public ::testing::WithParamInterface<SwitchCase> {};

// Tokens go one at a time, in order, to the same options, so a later token can undo an earlier one
// (BatteryThenNoAc, LastCompletionWins). ResetOptions makes each case start from defaults.
TEST_P(SwitchTest, RecordsTheSwitch) {
  ResetOptions(&gFlash.Options);
  for (const std::string &text : GetParam().tokens) {
    std::u16string wideText = wide(text);
    ASSERT_TRUE(ParseArgument(wideText.c_str())) << text;
  }
  GetParam().check(gFlash.Options);
}

using O = const WFLASH_OPTIONS &;

// Notable cases: -ab and -ac both set PowerGiven, and the last one decides the AC and battery
// flags. Numeric values saturate at their field's maximum rather than wrapping (0xFFFF for beep,
// 0xFF for SMI retry, 0xFFFFFFFF for verify retry). A value with no hex digits, such as -cs:zz or
// -vrt:12x after 12, keeps the digits read so far or 0, and still marks the switch as given. -rt:0
// becomes 1, and -rt accepts runs of tabs and commas between its fields.
INSTANTIATE_TEST_SUITE_P(
    Groups, SwitchTest,
    ::testing::Values(
        SwitchCase{"Help", {"-?", "/H"}, [](O o) { EXPECT_TRUE(o.Help); }},
        SwitchCase{"BatteryOnly", {"-ab"}, [](O o) { EXPECT_TRUE(o.PowerGiven && o.AcCheck && o.BatteryCheck); }},
        SwitchCase{"NoAc", {"-ac"}, [](O o) { EXPECT_TRUE(o.PowerGiven && !o.AcCheck && !o.BatteryCheck); }},
        SwitchCase{"BatteryThenNoAc", {"-ab", "-ac"}, [](O o) { EXPECT_TRUE(!o.AcCheck && o.BatteryCheck); }},
        SwitchCase{"AcAndBattery", {"-ac", "-acb"}, [](O o) { EXPECT_TRUE(o.AcCheck && o.BatteryCheck); }},
        SwitchCase{"AllAndAlp", {"/ALL", "-alp"}, [](O o) { EXPECT_TRUE(o.ForceAll && o.Alp && !o.Alp2); }},
        SwitchCase{"Alp2", {"-alp2"}, [](O o) { EXPECT_TRUE(o.Alp && o.Alp2); }},
        SwitchCase{"DualImage", {"-KvoDual"}, [](O o) { EXPECT_TRUE(o.DualImage); }},
        SwitchCase{"BeepDefault", {"-beep"}, [](O o) { EXPECT_TRUE(o.Beep && o.BeepFrequency == 0); }},
        SwitchCase{"BeepFrequency", {"-beep:880"}, [](O o) { EXPECT_EQ(o.BeepFrequency, 880); }},
        SwitchCase{"BeepFrequencySaturates", {"-beep:99999999"}, [](O o) { EXPECT_EQ(o.BeepFrequency, 0xFFFF); }},
        SwitchCase{"Regions", {"-bios", "-gbe", "-me", "-pdr", "-desc"},
                   [](O o) { EXPECT_TRUE(o.RegionBios && o.RegionGbe && o.RegionMe && o.RegionPlatformData &&
                                         o.RegionDesc); }},
        SwitchCase{"ClearCmos", {"-cm"}, [](O o) { EXPECT_TRUE(o.ClearCmos); }},
        SwitchCase{"ChipSelectHex", {"-cs:1f"}, [](O o) { EXPECT_TRUE(o.ChipSelectGiven && o.ChipSelect == 0x1F); }},
        SwitchCase{"ChipSelectNoDigits", {"-cs:zz"}, [](O o) { EXPECT_TRUE(o.ChipSelectGiven && o.ChipSelect == 0); }},
        SwitchCase{"CompareOff", {"-dc"}, [](O o) { EXPECT_FALSE(o.Compare); }},
        SwitchCase{"Debug", {"-debug"}, [](O o) { EXPECT_TRUE(o.Debug); }},
        SwitchCase{"ExitDelay", {"-delayexit:30"}, [](O o) { EXPECT_EQ(o.ExitDelay, 30u); }},
        SwitchCase{"ExitDelayWithoutValue", {"-delayexit:"}, [](O o) { EXPECT_EQ(o.ExitDelay, 0u); }},
        SwitchCase{"DirectFlashAndNoId", {"-df", "-di"}, [](O o) { EXPECT_TRUE(o.DirectFlash && o.NoIdDisplay); }},
        SwitchCase{"EcWithBios", {"-e"}, [](O o) { EXPECT_TRUE(o.EcBios && !o.EcRequest); }},
        SwitchCase{"EcOnly", {"-ec"}, [](O o) { EXPECT_TRUE(o.EcOnly && o.EcRequest); }},
        SwitchCase{"EcPercent", {"-ecp"}, [](O o) { EXPECT_TRUE(o.EcPercent && o.EcRequest); }},
        SwitchCase{"EcBiosPercent", {"-ecbp", "-ecb"}, [](O o) { EXPECT_TRUE(o.EcBiosPercent && o.EcBios); }},
        SwitchCase{"FixedUpdate", {"-r", "-e:100,2000,FFF00000"},
                   [](O o) {
                     // The fixed-update fields are read as hex: 100, 2000 and FFF00000.
                     EXPECT_TRUE(o.FixedGiven);
                     EXPECT_EQ(o.FixedOffset, 0x100u);
                     EXPECT_EQ(o.FixedSize, 0x2000u);
                     EXPECT_EQ(o.FixedAddress, 0xFFF00000u);
                     // -e: with values sets a no-action completion, overriding the -r given before
                     // it.
                     EXPECT_TRUE(o.CompleteGiven && o.NoAction && !o.Reboot);
                   }},
        SwitchCase{"FixedUpdateMissingValues", {"-e:10"},
                   [](O o) { EXPECT_TRUE(o.FixedOffset == 0x10 && o.FixedSize == 0 && o.FixedAddress == 0); }},
        SwitchCase{"ExtraDataKinds", {"-edt4f:data.bin", "-edtAs:Hello", "-edtcw:1234", "-EDT9DW:DEADBEEF"},
                   [](O o) {
                     // The type digit is hex in either case: A is 10 and c is 12. The kind letters
                     // f, s, w and DW pick file, string, word and dword, and the prefix may be
                     // upper case. The value is kept as text.
                     ASSERT_EQ(o.ExtraDataCount, 4u);
                     EXPECT_EQ(o.ExtraData[0].Type, 4);
                     EXPECT_EQ(o.ExtraData[0].Kind, WFLASH_EXTRA_DATA_FILE);
                     EXPECT_EQ(narrow(o.ExtraData[0].Value), "data.bin");
                     EXPECT_EQ(o.ExtraData[1].Type, 10);
                     EXPECT_EQ(o.ExtraData[1].Kind, WFLASH_EXTRA_DATA_STRING);
                     EXPECT_EQ(o.ExtraData[2].Type, 12);
                     EXPECT_EQ(o.ExtraData[2].Kind, WFLASH_EXTRA_DATA_WORD);
                     EXPECT_EQ(o.ExtraData[3].Kind, WFLASH_EXTRA_DATA_DWORD);
                     EXPECT_EQ(narrow(o.ExtraData[3].Value), "DEADBEEF");
                   }},
        SwitchCase{"MiscE", {"-ep", "-eob", "-esp"},
                   [](O o) { EXPECT_TRUE(o.PauseOnError && o.EndOfBlock && o.SecureViaEsp); }},
        SwitchCase{"ChipsetRegionsFillInOrder", {"-fcr:7", "-fcr:255", "-fcr:0"},
                   [](O o) {
                     EXPECT_EQ(o.ChipsetRegion[0], 7);
                     EXPECT_EQ(o.ChipsetRegion[1], 0) << "255 marks an unused entry and is filled next";
                     // Slot 2 keeps the 0xFF that marks it unused.
                     EXPECT_EQ(o.ChipsetRegion[2], 0xFF);
                   }},
        SwitchCase{"ForceTypesByName", {"-b", "-fm", "-fv", "-fd", "-fe", "-fl", "-fp", "-fn"},
                   [](O o) {
                     // The eight spellings between them set exactly these eight type flags.
                     for (int type : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0F, 0x10})
                       EXPECT_TRUE(o.ForceType[type]) << type;
                   }},
        SwitchCase{"ForceDxeByP", {"-p"}, [](O o) { EXPECT_TRUE(o.ForceType[3]); }},
        SwitchCase{"ForceTypeValue", {"-ft:FE", "-ft:20"}, [](O o) { EXPECT_TRUE(o.ForceType[0xFE] && o.ForceType[0x20]); }},
        SwitchCase{"FlatForce", {"-ff"}, [](O o) { EXPECT_TRUE(o.FlatForceFlash && o.SkipModelCheck); }},
        SwitchCase{"SaveCurrent", {"-o"}, [](O o) { EXPECT_TRUE(o.SaveCurrent); }},
        SwitchCase{"SaveCurrentG", {"-G"}, [](O o) { EXPECT_TRUE(o.SaveCurrent); }},
        SwitchCase{"SkipModelCheck", {"-x"}, [](O o) { EXPECT_TRUE(o.SkipModelCheck); }},
        SwitchCase{"SkipModelCheckMc", {"-MC", "-mfg"}, [](O o) { EXPECT_TRUE(o.SkipModelCheck && o.Manufacturing); }},
        SwitchCase{"NvStorage", {"-unvs", "-ufc"}, [](O o) { EXPECT_TRUE(o.UpdateNvStorage && o.UpdateFactoryCopy); }},
        SwitchCase{"NvStorageNv", {"-nv"}, [](O o) { EXPECT_TRUE(o.UpdateNvStorage); }},
        SwitchCase{"Password", {"-pass:Secret1"}, [](O o) { EXPECT_STREQ(o.Password, "Secret1"); }},
        SwitchCase{"ProtectedBlock", {"-pbi:1A"}, [](O o) { EXPECT_TRUE(o.PbiGiven && o.Pbi == 0x1A); }},
        SwitchCase{"FlashParts", {"-pn"}, [](O o) { EXPECT_TRUE(o.FlashPartGiven && o.FlashPart == 2); }},
        SwitchCase{"FlashPartSpi", {"-pn", "-ps"}, [](O o) { EXPECT_EQ(o.FlashPart, 1); }},
        SwitchCase{"Queries", {"-pq", "-priv", "-pi", "-pr", "-rmp"},
                   [](O o) { EXPECT_TRUE(o.QueryProtectMap && o.QueryPrivate && o.QueryPlatformInfo &&
                                         o.QueryRegionMap && o.QueryRomMap); }},
        SwitchCase{"Quiet", {"-q"}, [](O o) { EXPECT_TRUE(o.Quiet); }},
        SwitchCase{"LastCompletionWins", {"-n", "-r"}, [](O o) { EXPECT_TRUE(o.Reboot && !o.NoAction); }},
        SwitchCase{"RebootThenShutdown", {"-reboot", "-s"}, [](O o) { EXPECT_TRUE(o.Shutdown && !o.Reboot); }},
        SwitchCase{"SmbiosType", {"-r12", "-r0"},
                   [](O o) { EXPECT_TRUE(o.SmbiosGiven && o.SmbiosType[12] && o.SmbiosType[0] && !o.Reboot); }},
        SwitchCase{"SmbiosAll", {"-ra"}, [](O o) { EXPECT_TRUE(o.SmbiosType[0] && o.SmbiosType[255]); }},
        SwitchCase{"FdmCompare", {"-rmc"}, [](O o) { EXPECT_TRUE(o.FdmCompare && o.FdmQueryUser); }},
        SwitchCase{"SmiRetryHexCount", {"-rt:A"},
                   [](O o) { EXPECT_TRUE(o.SmiRetryGiven && o.SmiRetry == 10 && o.SmiRetryDelay == 0); }},
        SwitchCase{"SmiRetryZeroBecomesOne", {"-rt:0,20"}, [](O o) { EXPECT_TRUE(o.SmiRetry == 1 && o.SmiRetryDelay == 0x20); }},
        SwitchCase{"SmiRetryOwnSeparators", {"-rt:3\t,,7"}, [](O o) { EXPECT_TRUE(o.SmiRetry == 3 && o.SmiRetryDelay == 7); }},
        SwitchCase{"SmiRetryCountSaturates", {"-rt:1FF"}, [](O o) { EXPECT_EQ(o.SmiRetry, 0xFF); }},
        SwitchCase{"PreserveVariable", {"-rva"}, [](O o) { EXPECT_TRUE(o.PreserveVariable); }},
        SwitchCase{"Displays", {"-sb", "-sc", "-sdt"}, [](O o) { EXPECT_TRUE(o.ShowNewId && o.ShowCurrentId && o.ShowBuildDate); }},
        SwitchCase{"SecureBoot", {"-skipsbp", "-ssb"}, [](O o) { EXPECT_TRUE(o.SkipSecureBootCheck && o.SkipSecureBootNv); }},
        SwitchCase{"SpecialAreas", {"-spn", "-spo", "-spv", "-sp:FE"},
                   [](O o) { EXPECT_TRUE(o.SpecialNvStorage && o.SpecialOemData && o.SpecialVariable &&
                                         o.SpecialTypeGiven && o.SpecialType[0xFE]); }},
        SwitchCase{"SkipRegionCheck", {"-src"}, [](O o) { EXPECT_TRUE(o.SkipRegionCheck); }},
        SwitchCase{"Confirm", {"-u"}, [](O o) { EXPECT_TRUE(o.Confirm); }},
        SwitchCase{"Verify", {"-v", "-vrt:12x"}, [](O o) { EXPECT_TRUE(o.Verify && o.VerifyRetryGiven && o.VerifyRetry == 12); }},
        SwitchCase{"VerifyRetrySaturates", {"-vrt:99999999999"}, [](O o) { EXPECT_EQ(o.VerifyRetry, 0xFFFFFFFFu); }},
        SwitchCase{"AutoYes", {"-y"}, [](O o) { EXPECT_TRUE(o.AutoYes); }},
        SwitchCase{"YesGroupIgnoresUnknown", {"-yes"}, [](O o) { EXPECT_FALSE(o.AutoYes); }},
        SwitchCase{"LevelGroupIgnoresUnknown", {"-lvl"}, [](O) {}},
        SwitchCase{"CustomisationAfterOemcus", {"-oemcus", "cusAbc-9"},
                   [](O o) { EXPECT_STREQ(o.CustomText, "CUSABC-9"); }}),
    [](const auto &info) { return std::string(info.param.label); });

struct RejectCase {
  const char *label;
  std::string text;
};

void PrintTo(const RejectCase &c, std::ostream *out) {
  *out << c.label;
}

class RejectTest : public OptionsTest, public ::testing::WithParamInterface<RejectCase> {};

// Each text is a single token that must be refused as a whole.
TEST_P(RejectTest, RejectsTheToken) {
  EXPECT_FALSE(token(GetParam().text));
}

// The -r type takes at most three decimal digits and at most 255. FF is refused for -sp and -ft.
// Extra-data types 3 and D, and unknown or missing kinds, are refused. A 128-character extra-data
// value and a 64-character password do not fit. A switch character with nothing after it is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectTest,
    ::testing::Values(RejectCase{"TrailingLetters", "-AllX"}, RejectCase{"FourDigitSmbiosType", "-r1234"},
                      RejectCase{"SmbiosTypeAbove255", "-r256"}, RejectCase{"SmbiosTypeNotDigits", "-r1x"},
                      RejectCase{"NoGroupZ", "-z"}, RejectCase{"NoGroupI", "-i"}, RejectCase{"KAlone", "-k"},
                      RejectCase{"NotASwitch", "image.bin"}, RejectCase{"CustomisationWithoutOemcus", "cusabc"},
                      RejectCase{"SpecialTypeFF", "-sp:FF"}, RejectCase{"ForceTypeFF", "-ft:FF"},
                      RejectCase{"ExtraDataTypeThree", "-edt3f:x"}, RejectCase{"ExtraDataTypeD", "-edtDf:x"},
                      RejectCase{"ExtraDataUnknownKind", "-edt4x:y"}, RejectCase{"ExtraDataNoKind", "-edt4"},
                      RejectCase{"ExtraDataAlone", "-edt"},
                      RejectCase{"ExtraDataValueTooLong", "-edt4s:" + std::string(128, 'a')},
                      RejectCase{"PasswordTooLong", "-pass:" + std::string(64, 'p')},
                      RejectCase{"ChipsetRegionTooBig", "-fcr:256"}, RejectCase{"ChipsetRegionEmpty", "-fcr:"},
                      RejectCase{"DelayWithoutColon", "-delayexit"}, RejectCase{"BeepSuffix", "-beeps"},
                      RejectCase{"SwitchCharacterAlone", "-"}, RejectCase{"SlashAlone", "/"},
                      RejectCase{"NonAsciiLetter", "-\xc4"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(OptionsTest, FullListsRejectOneMore) {
  // Values 0 to count-1 never equal 255, so each takes a new slot until the list is full.
  for (int i = 0; i < WFLASH_CHIPSET_REGION_COUNT; i++) {
    std::u16string text = wide("-fcr:" + std::to_string(i));
    ASSERT_TRUE(ParseArgument(text.c_str()));
  }
  EXPECT_FALSE(ParseArgument(u"-fcr:1"));
  for (int i = 0; i < WFLASH_EXTRA_DATA_COUNT; i++)
    ASSERT_TRUE(ParseArgument(u"-edt4w:1"));
  EXPECT_FALSE(ParseArgument(u"-edt4w:1"));
  EXPECT_EQ(gFlash.Options.ExtraDataCount, static_cast<UINT32>(WFLASH_EXTRA_DATA_COUNT));
}

// Customisation text is upper-cased and cut to 63 characters, "CUS" plus 60 X.
TEST_F(OptionsTest, LongCustomisationIsCut) {
  ASSERT_TRUE(ParseArgument(u"-oemcus"));
  std::u16string text = wide("cus" + std::string(100, 'x'));
  ASSERT_TRUE(ParseArgument(text.c_str()));
  EXPECT_EQ(std::string(gFlash.Options.CustomText), "CUS" + std::string(60, 'X'));
}

TEST_F(OptionsTest, DebugSwitchesReachTheRuntimeTrace) {
  Z4KSetDebugLevel(0);
  // The -lvl value is hex: 43 sets mask 0x43. -d then turns tracing on.
  EXPECT_TRUE(token("-lvl:43"));
  EXPECT_EQ(Z4KDebugMask(), 0x43u);
  EXPECT_TRUE(token("-d"));
  EXPECT_TRUE(Z4KDebugEnabled());
  // The trace level and switch are global, so they are reset before later tests run.
  Z4KSetDebugLevel(0);
  Z4KEnableDebug(FALSE);
}

TEST_F(OptionsTest, ImageNameOnlyAsFirstArgument) {
  // A non-switch is taken as the image name only in first position. The joined line puts a space
  // before each switch.
  ParseResult first = parse({"new.bin", "-all"});
  EXPECT_TRUE(first.accepted);
  EXPECT_EQ(first.image, "new.bin");
  EXPECT_EQ(first.joined, " -all");

  ParseResult after = parse({"-all", "new.bin"});
  EXPECT_FALSE(after.accepted);
  EXPECT_EQ(after.image, "");
  EXPECT_EQ(after.rejected, "new.bin");

  ParseResult slash = parse({"/q"});
  EXPECT_TRUE(slash.accepted);
  EXPECT_EQ(slash.image, "");
  EXPECT_TRUE(gFlash.Options.Quiet);
}

TEST_F(OptionsTest, ParsingStopsAtTheFirstRejectedToken) {
  // -v is applied before the first refused token, and -q after it is not; only that first refused
  // token is reported.
  ParseResult result = parse({"-v", "-bogus", "-q", "-alsobad"});
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.rejected, "-bogus");
  EXPECT_TRUE(gFlash.Options.Verify);
  EXPECT_FALSE(gFlash.Options.Quiet);
}

TEST_F(OptionsTest, RunsOfSpacesSeparateTokens) {
  // A single argument may hold several tokens separated by runs of spaces, and an empty argument
  // adds none.
  ParseResult result = parse({"img", "-q  -v", "", "-u"});
  EXPECT_TRUE(result.accepted);
  EXPECT_TRUE(gFlash.Options.Quiet && gFlash.Options.Verify && gFlash.Options.Confirm);
}

TEST_F(OptionsTest, PackageNameAndOptionText) {
  // With the package flag set, the image name comes from the package, flash.efi here. The option
  // text is parsed after the arguments and appended to the joined line in that order.
  ParseResult result = parse({"-v"}, true, "-q -u");
  EXPECT_TRUE(result.accepted);
  EXPECT_EQ(result.image, "flash.efi");
  EXPECT_EQ(result.joined, " -v -q -u");
  EXPECT_TRUE(gFlash.Options.Quiet && gFlash.Options.Confirm && gFlash.Options.Verify);
}

TEST_F(OptionsTest, OverlongInputIsCutToTheCallerBuffers) {
  // 200 copies of " -q" need 600 characters, more than the joined buffer, so every output is cut
  // to its buffer less one terminator. The refused token keeps its leading '-'.
  std::string longName(600, 'n');
  std::string longSwitch = "-" + std::string(700, 'z');
  std::vector<std::string> many(200, "-q");
  many.insert(many.begin(), longName);
  ParseResult cut = parse(many);
  EXPECT_TRUE(cut.accepted);
  EXPECT_EQ(cut.image.size(), static_cast<size_t>(WFLASH_IMAGE_NAME_CHARS - 1));
  EXPECT_EQ(cut.joined.size(), static_cast<size_t>(WFLASH_JOINED_LINE_CHARS - 1));

  ParseResult rejected = parse({"-q", longSwitch});
  EXPECT_FALSE(rejected.accepted);
  EXPECT_EQ(rejected.rejected, std::string("-") + std::string(WFLASH_REJECTED_ARG_CHARS - 2, 'z'));
}

TEST_F(OptionsTest, NoArgumentsAtAll) {
  CHAR16 image[WFLASH_IMAGE_NAME_CHARS], joined[WFLASH_JOINED_LINE_CHARS], rejected[WFLASH_REJECTED_ARG_CHARS];
  // With no arguments the line is accepted, no image file is set and the joined line is empty.
  EXPECT_TRUE(ParseCommandLine(0, nullptr, FALSE, nullptr, image, joined, rejected));
  EXPECT_EQ(gFlash.Options.ImageFile, nullptr);
  EXPECT_EQ(joined[0], 0);
}

TEST_F(OptionsTest, EachParseStartsFromDefaults) {
  // Each parse starts from defaults: slot 0 holds 6 rather than 5, slot 1 is unused again, the
  // extra data count is 0, and the -ac from the earlier run no longer clears AcCheck.
  parse({"-fcr:5", "-edt4w:1", "-ac"});
  parse({"-fcr:6"});
  EXPECT_EQ(gFlash.Options.ChipsetRegion[0], 6);
  EXPECT_EQ(gFlash.Options.ChipsetRegion[1], 0xFF);
  EXPECT_EQ(gFlash.Options.ExtraDataCount, 0u);
  EXPECT_TRUE(gFlash.Options.AcCheck);
}

//
// Precedence: switch > configuration > default.
//
struct PrecedenceCase {
  const char *label;
  std::string ini;
  std::vector<std::string> arguments;
  std::function<void(const WFLASH_SETTINGS &)> check;
};

void PrintTo(const PrecedenceCase &c, std::ostream *out) {
  *out << c.label;
}

class PrecedenceTest : public OptionsTest, public ::testing::WithParamInterface<PrecedenceCase> {};

TEST_P(PrecedenceTest, SwitchOverridesConfigurationOverridesDefault) {
  const PrecedenceCase &c = GetParam();
  ASSERT_TRUE(parse(c.arguments).accepted);
  // The first apply, with no platform switch, brings in the defaults. The configuration is loaded
  // over them, and the second apply lays the parsed switches on top, giving switch > configuration
  // > default.
  ApplyOptionsToSettings(&gFlash.Settings, nullptr, &gFlash.Options);
  if (!c.ini.empty())
    load(c.ini);
  ApplyOptionsToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Options);
  c.check(gFlash.Settings);
}

using S = const WFLASH_SETTINGS &;

// Region flags from a switch only add, so -me cannot clear a configured BIOS=1. -rt values are
// hex, so ",10" is 0x10. -n also sets the secure completion trio. -mc clears both platform and
// version checks. A configured beep without a frequency gets 440. -fcr:9 replaces only slot 0 and
// keeps configured slot 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrecedenceTest,
    ::testing::Values(
        PrecedenceCase{"DefaultChecksAc", "", {}, [](S s) { EXPECT_TRUE(s.AcCheck && !s.BatteryCheck); }},
        PrecedenceCase{"ConfigurationTurnsAcOff", "[AC_Adapter]\nFlag=0\n", {}, [](S s) { EXPECT_FALSE(s.AcCheck); }},
        PrecedenceCase{"SwitchBeatsConfiguration",
                       "[AC_Adapter]\nFlag=0\n",
                       {"-acb"},
                       [](S s) { EXPECT_TRUE(s.AcCheck && s.BatteryCheck); }},
        PrecedenceCase{"NoPowerSwitchKeepsConfiguration",
                       "[AC_Adapter]\nBatteryCheck=1\n",
                       {"-q"},
                       [](S s) { EXPECT_TRUE(s.AcCheck && s.BatteryCheck && s.Quiet); }},
        PrecedenceCase{"SwitchCannotClearConfiguredFlag",
                       "[Region]\nBIOS=1\n",
                       {"-me"},
                       [](S s) { EXPECT_TRUE(s.RegionBios && s.RegionMe); }},
        PrecedenceCase{"RetryDefault", "", {}, [](S s) { EXPECT_TRUE(s.SmiRetry == 5 && s.SmiRetryDelay == 100); }},
        PrecedenceCase{"RetryConfigured",
                       "[Others]\nSMIErrorRetry=7\nSMIErrorRetryDelay=9\nVerifyErrorRetry=2\n",
                       {},
                       [](S s) { EXPECT_TRUE(s.SmiRetry == 7 && s.SmiRetryDelay == 9 && s.VerifyRetry == 2); }},
        PrecedenceCase{"RetrySwitched",
                       "[Others]\nSMIErrorRetry=7\nVerifyErrorRetry=2\n",
                       {"-rt:2,10", "-vrt:8"},
                       [](S s) { EXPECT_TRUE(s.SmiRetry == 2 && s.SmiRetryDelay == 0x10 && s.VerifyRetry == 8); }},
        PrecedenceCase{"CompletionSwitchSetsSecureCompletionToo",
                       "[FlashComplete]\nAction=1\n",
                       {"-n"},
                       [](S s) {
                         EXPECT_TRUE(s.NoAction && !s.Reboot && !s.Shutdown);
                         EXPECT_TRUE(s.SecureNoAction && !s.SecureReboot && !s.SecureShutdown);
                       }},
        PrecedenceCase{"CompareOnlyClearedByDc", "", {"-dc"}, [](S s) { EXPECT_FALSE(s.Compare); }},
        PrecedenceCase{"SkipModelClearsChecks",
                       "[Platform_Check]\nFlag=1\n",
                       {"-mc"},
                       [](S s) { EXPECT_TRUE(s.SkipModelCheck && !s.PlatformCheck && !s.VersionCheck); }},
        PrecedenceCase{"ConfiguredFlatForceKeepsModelSkip",
                       "[FlatForceFlash]\nEnable=1\n",
                       {},
                       [](S s) { EXPECT_TRUE(s.SkipModelCheck); }},
        PrecedenceCase{"ChipsetRegionSwitchOverridesEntry",
                       "[Region]\nChipsetRegion#00=3\nChipsetRegion#01=4\n",
                       {"-fcr:9"},
                       [](S s) { EXPECT_TRUE(s.ChipsetRegion[0] == 9 && s.ChipsetRegion[1] == 4); }},
        PrecedenceCase{"BeepFrequencyDefault",
                       "[UI]\nOnFlashingBeep=1\n",
                       {},
                       [](S s) { EXPECT_TRUE(s.Beep && s.BeepFrequency == 440); }},
        PrecedenceCase{"ExitDelaySwitchWins",
                       "[FlashCompleteExtend]\nDelay=3\n",
                       {"-delayexit:8"},
                       [](S s) { EXPECT_EQ(s.ExitDelay, 8u); }},
        PrecedenceCase{"ChipSelect", "", {"-cs:2"}, [](S s) { EXPECT_TRUE(s.SelectFlashRom && s.SelectNumber == 2); }},
        PrecedenceCase{"DisplayIdOff", "", {"-di"}, [](S s) { EXPECT_FALSE(s.IdDisplay); }},
        PrecedenceCase{"CustomisationCopied", "", {"-oemcus", "cusx"}, [](S s) { EXPECT_STREQ(s.CustomText, "CUSX"); }},
        PrecedenceCase{"EndOfBlockIsBiosOnly", "", {"-eob"}, [](S s) { EXPECT_TRUE(s.EcBiosOnly); }}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(OptionsTest, PlatformDefaultsApplyOnlyWithoutConfiguration) {
  // With no configuration loaded, the platform switch values replace the defaults.
  gFlash.PlatformSwitch.VersionCheck = 0;
  gFlash.PlatformSwitch.AlpPermitted = 1;
  ApplyOptionsToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Options);
  EXPECT_FALSE(gFlash.Settings.VersionCheck);
  EXPECT_TRUE(gFlash.Settings.AlpPermitted);

  // After resetting to defaults and marking the configuration as loaded, the platform values are
  // ignored, so the defaults come back.
  SetDefaultSettings(&gFlash.Settings);
  gFlash.IniLoaded = TRUE;
  ApplyOptionsToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Options);
  EXPECT_TRUE(gFlash.Settings.VersionCheck);
  EXPECT_FALSE(gFlash.Settings.AlpPermitted);
}

TEST_F(OptionsTest, PerRunSwitchesDoNotLinger) {
  // Confirm and the protect-map query hold only for the parse that names them; a later parse
  // without them clears them after the next apply.
  parse({"-u", "-pq"});
  ApplyOptionsToSettings(&gFlash.Settings, nullptr, &gFlash.Options);
  ASSERT_TRUE(gFlash.Settings.Confirm && gFlash.Settings.QueryProtectMap);
  parse({});
  ApplyOptionsToSettings(&gFlash.Settings, nullptr, &gFlash.Options);
  EXPECT_FALSE(gFlash.Settings.Confirm || gFlash.Settings.QueryProtectMap);
}

} // namespace
} // namespace options::test
