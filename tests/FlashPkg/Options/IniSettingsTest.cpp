// Configuration keys, their defaults, the settings computed from them and the
// settings dump.
#include "OptionsFixture.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace options::test {
namespace {

// Runs straight after the fixture's SetUp with no text loaded, so every value here comes from
// ResetIniSettings. A changed default must change here and in the sample comparison at the end of
// this file.
TEST_F(OptionsTest, ResetGivesTheDocumentedDefaults) {
  const WFLASH_CONFIG &c = gFlash.Config;
  EXPECT_EQ(c.AcFlag, 1);
  EXPECT_EQ(c.PlatformCheckFlag, 3);
  EXPECT_EQ(c.BiosVersionCheckFlag, 2);
  EXPECT_EQ(c.FlashCompleteAction, 2);
  EXPECT_EQ(c.SecureOverrideAction, 1);
  // 255 marks a chipset region entry as unset; entries 0 and 9 are probed for it.
  EXPECT_EQ(c.ChipsetRegion[0], 255);
  EXPECT_EQ(c.ChipsetRegion[9], 255);
  EXPECT_TRUE(c.EcProgressBar);
  EXPECT_EQ(c.EcBlockSize, 64);
  EXPECT_STREQ(c.LogFileName, "OrvaneFlash.Log");
  EXPECT_EQ(c.VerifyErrorRetry, 3);
  EXPECT_EQ(c.SmiErrorRetryDelay, 100);
  EXPECT_EQ(c.SmiErrorRetry, 5);
  EXPECT_EQ(c.AutoWakeupInterval, 120);
  EXPECT_TRUE(c.DisplayId && c.VersionInfo && c.OrvaneInfo);
  EXPECT_EQ(c.ReturnErrorCode.FileNotFound, 3);
  EXPECT_EQ(c.ReturnErrorCode.WriteExtraDataFail, 7);
  EXPECT_EQ(c.ReturnCodeDefinition.NeedReboot, 3010);
  EXPECT_EQ(c.ReturnCodeDefinition.SameVersionCheck, 1602);
}

// One key test: the configuration text to load and a check run against gFlash.Config afterwards;
// label becomes the generated test's name.
struct KeyCase {
  const char *label;
  std::string text;
  std::function<void(const WFLASH_CONFIG &)> check;
};

// GoogleTest finds this through argument-dependent lookup, so failure output shows the label
// instead of the raw bytes of the case.
void PrintTo(const KeyCase &c, std::ostream *out) {
  *out << c.label;
}

class ConfigKeyTest : public OptionsTest, public ::testing::WithParamInterface<KeyCase> {};

// load normalises and applies a copy of the text, so the check sees the configuration record after
// any clamping or quote removal done while reading.
TEST_P(ConfigKeyTest, ReadsIntoTheConfigurationRecord) {
  load(GetParam().text);
  GetParam().check(gFlash.Config);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigKeyTest,
    ::testing::Values(
        KeyCase{"TypeHexNameForcesThatType", "[ForceFlash]\nType#0a=1\n",
                [](const WFLASH_CONFIG &c) { EXPECT_TRUE(c.ForceType[0x0A]); }},
        KeyCase{"TypeZeroDoesNotClearNamedType", "[ForceFlash]\nDXE=1\nType#03=0\n",
                [](const WFLASH_CONFIG &c) { EXPECT_TRUE(c.ForceType[0x03]); }},
        KeyCase{"NamedTypes", "[ForceFlash]\nBB_PEI=1\nOEM_NVS=1\nPassword=1\n",
                [](const WFLASH_CONFIG &c) {
                  // BB_PEI, OEM_NVS and Password set types 0x00, 0x10 and 0x0F; type 0x03, which
                  // DXE sets in the case above, stays clear because nothing here names it.
                  EXPECT_TRUE(c.ForceType[0x00] && c.ForceType[0x10] && c.ForceType[0x0F]);
                  EXPECT_FALSE(c.ForceType[0x03]);
                }},
        KeyCase{"MessageTableStopsAtFirstGap",
                "[MessageStringTable]\nmessagestring1=one\nmessagestring2=two\nmessagestring4=four\n",
                [](const WFLASH_CONFIG &c) {
                  // Keys are read from 1 upward into index key-1 until one is missing:
                  // messagestring3 is absent, so messagestring4 never reaches Message[3].
                  EXPECT_STREQ(c.Message[0], "one");
                  EXPECT_STREQ(c.Message[1], "two");
                  EXPECT_STREQ(c.Message[3], "");
                }},
        KeyCase{"MessageNumbersAreHex",
                "[MessageStringTable]\nmessagestring1=1\nmessagestring2=2\nmessagestring3=3\nmessagestring4=4\n"
                "messagestring5=5\nmessagestring6=6\nmessagestring7=7\nmessagestring8=8\nmessagestring9=9\n"
                "messagestringA=ten\n",
                [](const WFLASH_CONFIG &c) { EXPECT_STREQ(c.Message[9], "ten"); }},
        KeyCase{"QuotedMessagesLoseTheirQuotes",
                "[MessageStringTable]\nmessagestring1=\"Keep AC plugged\"\nmessagestring2=\"half\n"
                "[Bios_Version_Check]\nCheckByBiosErrorMessage=\"Refused\"\n",
                [](const WFLASH_CONFIG &c) {
                  // A value wrapped in a pair of double quotes loses both quotes; a lone opening
                  // quote, as in messagestring2, is kept as written.
                  EXPECT_STREQ(c.Message[0], "Keep AC plugged");
                  EXPECT_STREQ(c.Message[1], "\"half");
                  EXPECT_STREQ(c.CheckByBiosErrorMessage, "Refused");
                }},
        KeyCase{"LogLevelAboveFourIsFour", "[Log_file]\nLevel=9\n",
                [](const WFLASH_CONFIG &c) { EXPECT_EQ(c.LogLevel, 4); }},
        KeyCase{"BooleansAreOnlyExactlyOne", "[UI]\nSilent=2\nOnFlashingBeep=01\nDisplayID=0\nVersionInfo=yes\n",
                [](const WFLASH_CONFIG &c) {
                  // A flag is set only when its value reads as the integer 1. So "2" and "0" clear
                  // it, "01" reads as 1, and "yes" has no digits and reads as 0.
                  EXPECT_FALSE(c.Silent);
                  EXPECT_TRUE(c.OnFlashingBeep);
                  EXPECT_FALSE(c.DisplayId);
                  EXPECT_FALSE(c.VersionInfo);
                }},
        KeyCase{"AbsentKeyKeepsDefault", "[UI]\nSilent=1\n",
                [](const WFLASH_CONFIG &c) {
                  // Keys not in the text keep the reset value: DisplayId stays on and AcFlag stays
                  // 1.
                  EXPECT_TRUE(c.DisplayId);
                  EXPECT_EQ(c.AcFlag, 1);
                }},
        KeyCase{"CommonFlashSectionAndErrorMessages", "[CommonFlash]\nErrorMsg00=zero\nErrorMsg13=\"last\"\n",
                [](const WFLASH_CONFIG &c) {
                  // The section header alone sets CommonFlashPresent. ErrorMsg numbers are hex, so
                  // ErrorMsg13 lands at index 0x13, with its quotes dropped.
                  EXPECT_TRUE(c.CommonFlashPresent);
                  EXPECT_STREQ(c.ErrorMsg[0], "zero");
                  EXPECT_STREQ(c.ErrorMsg[0x13], "last");
                }},
        KeyCase{"MultiFdEntriesAreDecimal", "[MULTI_FD]\nFlag=1\nFD#00=a.bin\nFD#99=z.bin\n",
                [](const WFLASH_CONFIG &c) {
                  // FD# numbers are decimal 00 to 99 and map straight to the index, so FD#99 fills
                  // entry 99.
                  EXPECT_TRUE(c.MultiFdFlag);
                  EXPECT_STREQ(c.FdEntry[0], "a.bin");
                  EXPECT_STREQ(c.FdEntry[99], "z.bin");
                }},
        KeyCase{"SecureOverrideSectionNamesCompareWithoutCase",
                "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=3\n",
                [](const WFLASH_CONFIG &c) {
                  // Mixed-case section and key names still match because the text is lowered while
                  // loading.
                  EXPECT_TRUE(c.EnableFlashSecureBiosOverride);
                  EXPECT_EQ(c.SecureOverrideAction, 3);
                }},
        KeyCase{"OemActionsAreHex", "[OemCompleteAction]\nEnable=1\nAction0=0x10\nAction1=FFFFFFFF\n",
                [](const WFLASH_CONFIG &c) {
                  // Action values are hex with or without 0x; FFFFFFFF fills all 32 bits of
                  // OemAction1, which is compared through a UINT32 cast.
                  EXPECT_EQ(c.OemAction0, 0x10);
                  EXPECT_EQ(static_cast<UINT32>(c.OemAction1), 0xFFFFFFFFu);
                }},
        KeyCase{"ChipsetRegionsAndPreserveTypes",
                "[Region]\nChipsetRegion#00=3\nChipsetRegion#09=7\n[PreserveDmiData]\nFlag=2\nPreserveType0=17\n",
                [](const WFLASH_CONFIG &c) {
                  // Region entries not named keep 255, and PreserveType0 is read into the first
                  // preserve slot.
                  EXPECT_EQ(c.ChipsetRegion[0], 3);
                  EXPECT_EQ(c.ChipsetRegion[1], 255);
                  EXPECT_EQ(c.ChipsetRegion[9], 7);
                  EXPECT_EQ(c.PreserveType[0], 17);
                }}),
    [](const auto &info) { return std::string(info.param.label); });

// Like KeyCase, plus an optional hook that edits gFlash.PlatformSwitch before loading and a check
// on the computed gFlash.Settings.
struct SettingsCase {
  const char *label;
  std::string text;
  std::function<void(WFLASH_PLATFORM_SWITCH &)> platform;
  std::function<void(const WFLASH_SETTINGS &)> check;
};

void PrintTo(const SettingsCase &c, std::ostream *out) {
  *out << c.label;
}

class ApplySettingsTest : public OptionsTest, public ::testing::WithParamInterface<SettingsCase> {};

// The hook runs before load so the platform switch is already in place when loading computes the
// settings.
TEST_P(ApplySettingsTest, RecomputesSettingsFromConfigurationAndPlatform) {
  if (GetParam().platform)
    GetParam().platform(gFlash.PlatformSwitch);
  load(GetParam().text);
  GetParam().check(gFlash.Settings);
}

// An empty std::function; the test body checks it before calling, so cases without a hook keep the
// switch from InitialFunctionalSwitch.
auto noPlatform = std::function<void(WFLASH_PLATFORM_SWITCH &)>();

// The platform's flags both ways (a result hard-wired either way fails one case), on the defaults of
// the product's own start-up; only the value 1 turns comparison or verify off.
// Guards: the platform's defaults at start-up; verify switched off by any non-zero DisableVerify.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplySettingsTest,
    ::testing::Values(SettingsCase{"AcCheckOnlyWhenFlagIsExactlyOne", "[AC_Adapter]\nFlag=2\nBatteryCheck=1\n",
                                   noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // Flag=2 leaves the AC check off because only 1 enables it,
                                     // while BatteryCheck=1 turns the battery check on
                                     // independently.
                                     EXPECT_FALSE(s.AcCheck);
                                     EXPECT_TRUE(s.BatteryCheck);
                                   }},
                      SettingsCase{"PlatformCheckThreeFollowsPlatformOff", "[Platform_Check]\nFlag=3\n",
                                   [](WFLASH_PLATFORM_SWITCH &p) { p.PlatformCheck = 0; },
                                   [](const WFLASH_SETTINGS &s) { EXPECT_FALSE(s.PlatformCheck); }},
                      SettingsCase{"PlatformCheckThreeFollowsPlatformOn", "[Platform_Check]\nFlag=3\n",
                                   [](WFLASH_PLATFORM_SWITCH &p) { p.PlatformCheck = 1; },
                                   [](const WFLASH_SETTINGS &s) { EXPECT_TRUE(s.PlatformCheck); }},
                      SettingsCase{"PlatformDefaultsKeepEveryCheckOn", "[Log_file]\nFlag=0\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // A text is loaded so the settings get applied at all, since
                                     // an empty text is not; with the platform's start-up defaults
                                     // every check stays on.
                                     EXPECT_TRUE(s.PlatformCheck && s.VersionCheck && s.Compare && s.Verify);
                                     EXPECT_TRUE(s.VerifyAfterWrite);
                                   }},
                      SettingsCase{"PlatformCheckTwoChecksByName", "[Platform_Check]\nFlag=2\n",
                                   [](WFLASH_PLATFORM_SWITCH &p) { p.PlatformCheck = 0; },
                                   [](const WFLASH_SETTINGS &s) {
                                     // Flag=2 turns the platform check on, by name, even though
                                     // the platform switch says off.
                                     EXPECT_TRUE(s.PlatformCheck);
                                     EXPECT_TRUE(s.PlatformCheckByName);
                                   }},
                      SettingsCase{"VersionCheckOffForOtherValues", "[Bios_Version_Check]\nFlag=7\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) { EXPECT_FALSE(s.VersionCheck); }},
                      SettingsCase{"FlatForceFlashSkipsChecks", "[FlatForceFlash]\nEnable=1\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // Flat force flash sets the model check skip and turns off
                                     // the platform and version checks that are on by default.
                                     EXPECT_TRUE(s.FlatForceFlash);
                                     EXPECT_TRUE(s.SkipModelCheck);
                                     EXPECT_FALSE(s.PlatformCheck);
                                     EXPECT_FALSE(s.VersionCheck);
                                   }},
                      SettingsCase{"EngineeringPlatformTurnsChecksOff", "[UI]\nSilent=0\n",
                                   [](WFLASH_PLATFORM_SWITCH &p) { p.Engineering = 1; },
                                   [](const WFLASH_SETTINGS &s) {
                                     // Engineering=1 on the platform switch enables direct flash
                                     // and both skips, and clears verify, compare, both checks,
                                     // version info and ID display.
                                     EXPECT_TRUE(s.DirectFlash && s.SkipRegionCheck && s.SkipModelCheck);
                                     EXPECT_FALSE(s.VerifyAfterWrite || s.Compare || s.PlatformCheck ||
                                                  s.VersionCheck || s.VersionInfo || s.IdDisplay);
                                   }},
                      SettingsCase{"ComparisonAndVerifyOffByKey", "[Others]\nDisableCompare=1\nDisableVerify=1\n",
                                   noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // The value 1 turns each of the two off.
                                     EXPECT_FALSE(s.Compare);
                                     EXPECT_FALSE(s.VerifyAfterWrite);
                                   }},
                      SettingsCase{"OtherValuesKeepComparisonAndVerify",
                                   "[Others]\nDisableCompare=2\nDisableVerify=2\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // The value 2 leaves both on, because only 1 disables them.
                                     EXPECT_TRUE(s.Compare);
                                     EXPECT_TRUE(s.VerifyAfterWrite);
                                   }},
                      SettingsCase{"ComparisonOffWhenPlatformSaysSo", "[Others]\nDisableCompare=2\n",
                                   [](WFLASH_PLATFORM_SWITCH &p) { p.Compare = 0; },
                                   [](const WFLASH_SETTINGS &s) { EXPECT_FALSE(s.Compare); }},
                      SettingsCase{"CompletionShutdown", "[FlashComplete]\nAction=1\nPause=1\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // Action=1 selects shutdown rather than reboot; Pause=1 sets
                                     // the pause after completion.
                                     EXPECT_FALSE(s.Reboot);
                                     EXPECT_TRUE(s.Shutdown);
                                     EXPECT_TRUE(s.Pause);
                                   }},
                      SettingsCase{"CompletionNothing", "[FlashComplete]\nAction=0\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) { EXPECT_FALSE(s.Reboot || s.Shutdown); }},
                      SettingsCase{"SecureOverrideFollowsItsAction",
                                   "[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=2\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // Action=2 under the secure override selects shutdown and
                                     // none of the other three outcomes.
                                     EXPECT_TRUE(s.SecureShutdown);
                                     EXPECT_FALSE(s.SecureReboot || s.SecureS3 || s.SecureNoAction);
                                   }},
                      SettingsCase{"PreserveAllTypes", "[PreserveDmiData]\nFlag=1\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // Flag=1 marks every SMBIOS type, probed at both ends, 0 and
                                     // 255.
                                     EXPECT_TRUE(s.SmbiosPreserve);
                                     EXPECT_TRUE(s.SmbiosType[0] && s.SmbiosType[255]);
                                   }},
                      SettingsCase{"PreserveListedTypes",
                                   "[PreserveDmiData]\nFlag=2\nPreserveType0=1\nPreserveType5=300\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // Flag=2 marks only listed types: PreserveType0=1 marks type
                                     // 1, while type 0 is named by no slot and stays clear.
                                     EXPECT_TRUE(s.SmbiosType[1]);
                                     EXPECT_FALSE(s.SmbiosType[0]);
                                   }},
                      SettingsCase{"LogFileNameWidened", "[Log_file]\nFlag=1\nFileName=My.log\nLevel=3\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     EXPECT_TRUE(s.LogEnable);
                                     EXPECT_EQ(s.LogLevel, 3);
                                     // The file name is stored as CHAR16 and narrowed back for the
                                     // comparison; level 3 is kept because it does not exceed 4.
                                     EXPECT_EQ(narrow(s.LogFileName), "My.log");
                                   }},
                      SettingsCase{"CompletionMessagesDefaultAndConfigured",
                                   "[FlashCompleteExtend]\nMessageBf=\"Wait\"\nDelay=5\n", noPlatform,
                                   [](const WFLASH_SETTINGS &s) {
                                     // MessageBf comes from the text without its quotes;
                                     // MessageAf, absent from the text, keeps the built-in message
                                     // below; Delay sets ExitDelay.
                                     EXPECT_STREQ(s.MessageBf, "Wait");
                                     EXPECT_STREQ(s.MessageAf,
                                                  "Reboot the system for the BIOS update to take effect...");
                                     EXPECT_EQ(s.ExitDelay, 5u);
                                   }},
                      SettingsCase{"IdDisplayNeedsPlatformAndConfiguration", "[UI]\nDisplayID=1\n",
                                   [](WFLASH_PLATFORM_SWITCH &p) { p.IdDisplay = 0; },
                                   [](const WFLASH_SETTINGS &s) { EXPECT_FALSE(s.IdDisplay); }}),
    [](const auto &info) { return std::string(info.param.label); });

// Settings are computed again on each load: after Action=0 turns reboot off, a reset and a second
// load with Action=2 turn it back on.
TEST_F(OptionsTest, LaterTextCanBringTheRebootBack) {
  load("[FlashComplete]\nAction=0\n");
  ASSERT_FALSE(gFlash.Settings.Reboot);
  ResetIniSettings();
  load("[FlashComplete]\nAction=2\n");
  EXPECT_TRUE(gFlash.Settings.Reboot);
}

// Hosted mode forces quiet output even when the text asks for Silent=0.
TEST_F(OptionsTest, HostedModeMakesOutputQuiet) {
  gFlash.Hosted = TRUE;
  load("[UI]\nSilent=0\n");
  EXPECT_TRUE(gFlash.Settings.Quiet);
}

// With Flag=1 and level 4, the detail log starts with the allocation and processing lines. The
// settings dump sits between start and end banners.
TEST_F(OptionsTest, LoadOptionTracesSetsUpTheLogAndDumps) {
  load("[Log_file]\nFlag=1\nLevel=4\n");
  EXPECT_EQ(engine().traces, (std::vector<std::string>{"enter LoadOption", "leave LoadOption"}));
  // Log_file Flag=1 makes LoadOption set up the log exactly once.
  EXPECT_EQ(engine().logSetups, 1u);
  std::string detail = engine().logText(4);
  EXPECT_EQ(detail.find("Allocate memory\nStart to process ini\n"), 0u);
  EXPECT_NE(detail.find("\r\n========== Platform.ini Settings Start ==========\r\n"), std::string::npos);
  // The distance from the last end banner to the end of the text equals the banner's length, so
  // nothing is logged at level 4 after it.
  EXPECT_EQ(detail.size() - detail.rfind("\r\n=========== Platform.ini Settings End ===========\r\n"),
            std::string("\r\n=========== Platform.ini Settings End ===========\r\n").size());
}

// A text of only comments normalises to nothing, so LoadOption still traces entry and exit but
// sets up no log, leaves settings alone and keeps no copy.
TEST_F(OptionsTest, EmptyTextIsNotKeptNorApplied) {
  // Forced off first, so any recompute from the defaults, which would turn it on, would show.
  gFlash.Settings.AcCheck = FALSE;
  load(";only a comment\n\n");
  EXPECT_EQ(engine().traces, (std::vector<std::string>{"enter LoadOption", "leave LoadOption"}));
  EXPECT_EQ(engine().logSetups, 0u);
  EXPECT_FALSE(gFlash.Settings.AcCheck);
  EXPECT_EQ(gFlash.IniText, nullptr);
}

// CheckLoadOption fills the configuration record but neither recomputes the settings nor sets up
// the log: AcFlag reads 0 while AcCheck keeps its start-up value.
TEST_F(OptionsTest, CheckLoadOptionReadsWithoutApplying) {
  std::string text = "[AC_Adapter]\nFlag=0\n";
  std::vector<CHAR8> buffer(text.begin(), text.end());
  UINT32 length = static_cast<UINT32>(buffer.size());
  CheckLoadOption(buffer.data(), &length);
  EXPECT_EQ(gFlash.Config.AcFlag, 0);
  EXPECT_TRUE(gFlash.Settings.AcCheck);
  EXPECT_EQ(engine().logSetups, 0u);
  EXPECT_EQ(engine().traces, (std::vector<std::string>{"enter CheckLoadOption", "leave CheckLoadOption"}));
}

// Each expected piece must be found after the end of the previous one, so the dump's section order
// is checked as well as its content.
TEST_F(OptionsTest, DumpWritesSectionsInOrderWithConditionalLines) {
  load("[CommonFlash]\nSwitchString=-x\nErrorMsg0A=ten\n[MULTI_FD]\nFD#07=seven.bin\n"
       "[Platform_Check]\nPlatformName2=Board\n[Bios_Version_Check]\nCheckByBiosErrorMessage=No\n"
       "[ForceFlash]\nDXE=1\nType#20=1\n[SecurityFlashFactoryUpdate]\nUpdateFactoryCopy=1\n"
       "[AutoWakeup]\nFlag=1\nInterval=30\n");
  // The dump is read from level 4 although the text leaves Log_file Level at 0, as the dump itself
  // shows.
  std::string dump = engine().logText(4);
  // Some lines appear only when set: non-empty FD entries and platform names, and non-zero Type#
  // entries, with DXE=1 also shown as Type#03=1. Sections the text never names, such as AC_Adapter
  // and Others, still print with their defaults.
  const char *expectedInOrder[] = {
      "\r\n[CommonFlash]\r\nEnableCommonFlash=1\r\nSwitchString=-x\r\nErrorMsg0A=ten\r\n",
      "\r\n[MULTI_FD]\r\nFlag=0\r\n;FD# support 00~99 (dec), empty string doesn't log in this "
      "file\r\nFD#07=seven.bin\r\n",
      "\r\n[AC_Adapter]\r\nFlag=1\r\nBatteryCheck=0\r\nBatteryBound=0\r\n",
      "\r\n[Platform_Check]\r\nFlag=3\r\n;PlatformName support 0~20, empty string doesn't log in this file\r\n"
      "PlatformName2=Board\r\n",
      "\r\n[Bios_Version_Check]\r\nFlag=2\r\nCheckByBios=0\r\nCheckByBiosErrorMessage=\"No\"\r\n",
      "\r\n[FlashComplete]\r\nAction=2\r\n",
      "\r\n[ForceFlash]\r\nALL=0\r\nBB_PEI=0\r\nCPU_Microcode=0\r\nVariable=0\r\nDXE=1\r\n",
      ";Type# support 01~FE (hex), the item of value is 0 doesn't log in this file\r\nType#03=1\r\nType#20=1\r\n",
      "\r\n[Log_file]\r\nFlag=0\r\nFileName=OrvaneFlash.Log\r\nLevel=0\r\n",
      "\r\n[Others]\r\nDisableCompare=0\r\nDisableVerify=0\r\nVerifyErrorRetry=3\r\nSMIErrorRetryDelay=100\r\n"
      "SMIErrorRetry=5\r\nDisableSecureCapsuleFlash=0\r\n",
      "\r\n[SecurityFlashFactoryUpdate]\r\nUpdateFactoryCopy=1\r\n\r\n[SecureUpdate]\r\nviaESP=0\r\n",
      "\r\n[AutoWakeup]\r\nFlag=1\r\nInterval=30\r\n",
  };
  size_t position = 0;
  for (const char *piece : expectedInOrder) {
    size_t found = dump.find(piece, position);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece;
    // The next search starts past this piece, so one stretch of the dump cannot satisfy two
    // pieces.
    position = found + std::string(piece).size();
  }
  // Neither of these names appears anywhere in the dump for this text.
  EXPECT_EQ(dump.find("[EngineeringErrorDisable]"), std::string::npos);
  EXPECT_EQ(dump.find("UpdateNvStorage"), std::string::npos);
}

// The sample shipped with the engine spells every key right: loading it gives the
// defaults, apart from the texts and the battery bound it fills in.
TEST_F(OptionsTest, SampleConfigurationSpellsEveryKeyAsTheDefaults) {
  // Read in binary so the bytes, carriage returns included, reach the normaliser unchanged.
  std::ifstream file(OPTIONS_SAMPLE_INI, std::ios::binary);
  ASSERT_TRUE(file) << OPTIONS_SAMPLE_INI;
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // A snapshot of the defaults, taken before the sample is loaded.
  WFLASH_CONFIG expected = gFlash.Config;
  load(text);
  const WFLASH_CONFIG &loaded = gFlash.Config;
  // The common-flash check stays off: the sample must flash on a board as it comes.
  EXPECT_FALSE(loaded.CommonFlashPresent);
  // Fields the sample fills on purpose are copied from the loaded record, so the byte comparison
  // below covers every other field.
  expected.BatteryBound = 20;
  std::memcpy(expected.CheckByBiosErrorMessage, loaded.CheckByBiosErrorMessage,
              sizeof(expected.CheckByBiosErrorMessage));
  std::memcpy(expected.Message, loaded.Message, sizeof(expected.Message));
  std::memcpy(expected.MessageBf, loaded.MessageBf, sizeof(expected.MessageBf));
  std::memcpy(expected.MessageAf, loaded.MessageAf, sizeof(expected.MessageAf));
  EXPECT_EQ(std::memcmp(&expected, &loaded, sizeof(expected)), 0);
  // Percent-delimited names stay in the message as written.
  EXPECT_STREQ(loaded.Message[6], "The battery is at %ActualBatteryLife%%, %BatteryBound%% are required.");
  EXPECT_STREQ(loaded.Message[4], "");
  EXPECT_STREQ(loaded.Message[7], "Updating the embedded controller, do not remove the power.");
  EXPECT_STREQ(loaded.MessageBf, "Finalizing BIOS update...");
  // With the sample applied, the AC check, reboot on completion and comparison are all on.
  EXPECT_TRUE(gFlash.Settings.AcCheck && gFlash.Settings.Reboot && gFlash.Settings.Compare);
}

} // namespace
} // namespace options::test
