// The firmware's switch filter: the command-line check, the configuration
// overrides, the filter block in the support reply, and the filtered usage.
#include "OptionsFixture.h"

#include <array>
#include <functional>

namespace options::test {
namespace {

struct ArgvCase {
  const char *label;
  std::vector<UINT8> filter;
  std::string line;
  bool accepted;
  const char *refused;
};

void PrintTo(const ArgvCase &c, std::ostream *out) {
  *out << c.label;
}

class FilterArgvTest : public OptionsTest, public ::testing::WithParamInterface<ArgvCase> {};

TEST_P(FilterArgvTest, ChecksEveryToken) {
  const ArgvCase &c = GetParam();
  std::u16string line = wide(c.line);
  // Prefilled with a recognisable text, so a refusal that never writes the buffer fails the
  // comparison below with "untouched" in the message.
  CHAR16 refused[WFLASH_REJECTED_ARG_CHARS] = u"untouched";
  // The empty-table case passes the data() of an empty vector, which may be null, together with a
  // count of 0; ChkFilterTblArgv is expected to accept any line then.
  BOOLEAN ok = ChkFilterTblArgv(c.filter.data(), static_cast<UINT32>(c.filter.size()), line.c_str(), refused);
  // BOOLEAN is compared through != FALSE, so any nonzero result counts as accepted.
  EXPECT_EQ(ok != FALSE, c.accepted);
  if (!c.accepted) {
    EXPECT_EQ(narrow(refused), c.refused);
  }
  // Only the first trace entry is pinned; the size check guards front() and requires at least one
  // entry after it.
  ASSERT_GE(engine().traces.size(), 2u);
  EXPECT_EQ(engine().traces.front(), "enter ChkFilterTblArgv");
}

// Each line begins with a space, as the argument tail after the program name. The refused text is
// cut: "-ft:20" is reported as "-ft:", and the seventeen-character switch as its first eleven
// characters. The last lambda names each instance after its label, so labels must stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterArgvTest,
    ::testing::Values(
        ArgvCase{"EmptyTablePermitsEverything", {}, " -v -q anything", true, ""},
        ArgvCase{"PermittedSwitches", {0x01, 0x00, 0x01}, " -all -bios", true, ""},
        ArgvCase{"RefusedSwitchNamed", {0x01, 0x00, 0x01}, " -all -fd -bios", false, "-fd"},
        ArgvCase{"SlashAndCaseNormalised", {0x01}, " /ALL", true, ""},
        ArgvCase{"ValueCutAfterColon", {0x00, 0x02}, " -ft:20", true, ""},
        ArgvCase{"ValueRefusedShowsCutToken", {0x00, 0x00}, " -ft:20", false, "-ft:"},
        ArgvCase{"ExtraDataNormalised", {0x00, 0x10}, " -edt4f:x.bin -EDTcw:1", true, ""},
        ArgvCase{"SwitchOutsideTheListRefused", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, " -v", false, "-v"},
        ArgvCase{"NonSwitchTokenRefused", {0xFF}, " image.bin", false, "image.bin"},
        ArgvCase{"ByteBeyondTableRefused", {0xFF, 0xFF, 0xFF}, " -ab", false, "-ab"},
        ArgvCase{"HelpBothSpellings", {0, 0, 0, 0, 0, 0, 0x01}, " -? -H", true, ""},
        ArgvCase{"LongTokenReportedWithElevenCharacters", {0xFF}, " -abcdefghijklmnopq", false, "-abcdefghij"},
        ArgvCase{"CompletionByte", {0, 0, 0, 0, 0, 0, 0, 0x05}, " -n -s -r", false, "-r"}),
    [](const auto &info) { return std::string(info.param.label); });

// One configuration case: a filter table, the configuration text, and expectations run after the
// filter and the later recomputation.
struct IniCase {
  const char *label;
  std::vector<UINT8> filter;
  std::string ini;
  // A std::function lets each case carry its own assertions as a lambda over the resulting
  // settings and configuration.
  std::function<void(const WFLASH_SETTINGS &, const WFLASH_CONFIG &)> check;
};

// Printing only the label keeps gtest's parameter dump short instead of listing the std::function
// and byte vector.
void PrintTo(const IniCase &c, std::ostream *out) {
  *out << c.label;
}

class FilterIniTest : public OptionsTest, public ::testing::WithParamInterface<IniCase> {};

// The order is configuration, then filter, then recomputation. A value the filter forces passes
// only if ApplyIniToSettings leaves it in place.
TEST_P(FilterIniTest, ForcesSafeValuesThatSurviveRecomputation) {
  const IniCase &c = GetParam();
  load(c.ini);
  // The case stops here if the filter call itself reports failure.
  ASSERT_TRUE(ChkFilterTblIni(c.filter.data(), static_cast<UINT32>(c.filter.size()), &gFlash.Settings, &gFlash.Config));
  // The platform information arrives later and recomputes the settings.
  ApplyIniToSettings(&gFlash.Settings, &gFlash.PlatformSwitch, &gFlash.Config);
  // The checks read the same global gFlash that the calls above modified.
  c.check(gFlash.Settings, gFlash.Config);
}

// Builds an eight-byte table with every bit permitted except the mask bits of one byte. For
// example, allExcept(5, 0x02) yields seven 0xFF bytes and 0xFD at index 5. The cast drops the high
// bits that ~ produces on the promoted int.
std::vector<UINT8> allExcept(UINT32 byte, UINT8 mask) {
  std::vector<UINT8> filter(8, 0xFF);
  filter[byte] = static_cast<UINT8>(~mask);
  return filter;
}

// Each case denies as few bits as it can, so one check shows a forced value and a neighbouring
// check shows a permitted one keeping its configured value.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterIniTest,
    ::testing::Values(
        IniCase{"AcCheckForcedOn", allExcept(5, 0x02), "[AC_Adapter]\nFlag=0\nBatteryCheck=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &c) {
                  EXPECT_TRUE(s.AcCheck);
                  EXPECT_TRUE(s.BatteryCheck) << "(5,0) is permitted";
                  // The configured Flag=0 is replaced by 1, and the recomputed AcCheck follows it.
                  EXPECT_EQ(c.AcFlag, 1);
                }},
        IniCase{"ForceAllAndRegionsOff", allExcept(0, 0x01), "[ForceFlash]\nALL=1\nDXE=1\n[Region]\nBIOS=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  EXPECT_FALSE(s.ForceAll);
                  // Denying only bit 0x01 of byte 0 clears ForceAll, while the DXE entry and the
                  // BIOS region keep their configured values.
                  EXPECT_TRUE(s.ForceType[3]);
                  EXPECT_TRUE(s.RegionBios);
                }},
        IniCase{"NamedTypeOff", allExcept(0, 0x10), "[ForceFlash]\nDXE=1\nEC=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  // With mask 0x10 in byte 0, the DXE entry is cleared and the EC entry at index 4
                  // survives.
                  EXPECT_FALSE(s.ForceType[3]);
                  EXPECT_TRUE(s.ForceType[4]);
                }},
        IniCase{"OtherTypesOffWithoutFt", allExcept(1, 0x02), "[ForceFlash]\nType#20=1\nType#10=1\nLogo=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  // Type#20 is cleared, while Type#10 and Logo (index 0x05) keep their configured
                  // 1.
                  EXPECT_FALSE(s.ForceType[0x20]);
                  EXPECT_TRUE(s.ForceType[0x10]);
                  EXPECT_TRUE(s.ForceType[0x05]);
                }},
        IniCase{"RegionsAndSkipCheckOff", allExcept(2, 0x3F),
                "[Region]\nBIOS=1\nGbE=1\nME=1\nDESC=1\nPlatform_Data=1\nSkipRegionCheck=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  // Denying the low six bits of byte 2 clears all five region keys and
                  // SkipRegionCheck together.
                  EXPECT_FALSE(s.RegionBios || s.RegionGbe || s.RegionMe || s.RegionDesc || s.RegionPlatformData ||
                               s.SkipRegionCheck);
                }},
        IniCase{"VersionChecksBackToFirmware", allExcept(5, 0x0C),
                "[Platform_Check]\nFlag=0\n[PlatformVersion]\nFlag=1\n[Bios_Version_Check]\nFlag=0\nCheckByBios=1\n"
                "CheckByBiosErrorMessage=Nope\n[BIOSVersionFormat]\nBIOSVFEnable=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &c) {
                  // The three flags are set to fixed values regardless of the configured 0, 1 and
                  // 0. The check-by-BIOS switches and message are emptied, and the recomputed
                  // settings keep both checks on.
                  EXPECT_EQ(c.PlatformCheckFlag, 3);
                  EXPECT_EQ(c.PlatformVersionFlag, 0);
                  EXPECT_EQ(c.BiosVersionCheckFlag, 2);
                  EXPECT_FALSE(c.CheckByBios || c.BiosVfEnable);
                  EXPECT_STREQ(c.CheckByBiosErrorMessage, "");
                  EXPECT_TRUE(s.PlatformCheck && s.VersionCheck);
                }},
        IniCase{"CompletionBackToReboot", allExcept(7, 0x18),
                "[FlashComplete]\nAction=0\n[FlashSecureBIOSOverride]\nEnableFlashSecureBIOSOverride=1\nAction=3\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &c) {
                  // Configured Action=0 and override Action=3 give way to Reboot on, the override
                  // disabled and action 1.
                  EXPECT_TRUE(s.Reboot);
                  EXPECT_FALSE(c.EnableFlashSecureBiosOverride);
                  EXPECT_EQ(c.SecureOverrideAction, 1);
                }},
        IniCase{"SecureFlashKeysOff", allExcept(1, 0x60),
                "[SecurityFlashFactoryUpdate]\nUpdateNvStorage=1\nUpdateFactoryCopy=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  EXPECT_FALSE(s.UpdateNvStorage || s.UpdateFactoryCopy);
                }},
        IniCase{"EcProgressAndSecureBootCheck", allExcept(3, 0x04),
                "[UpdateEC]\nProgress_Bar=0\n[EngineeringErrorDisable]\nSkipSecureBootProtectionCheck=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  // Progress_Bar=0 is overridden to on, while the secure-boot skip keeps its
                  // configured 1.
                  EXPECT_TRUE(s.EcProgressBar);
                  EXPECT_TRUE(s.SkipSecureBootCheck) << "(4,7) is permitted";
                }},
        IniCase{"EmptyTableChangesNothing",
                {},
                "[AC_Adapter]\nFlag=0\n[ForceFlash]\nALL=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  // With no table, both configured values survive: Flag=0 leaves AcCheck off and
                  // ALL=1 leaves ForceAll on.
                  EXPECT_FALSE(s.AcCheck);
                  EXPECT_TRUE(s.ForceAll);
                }},
        IniCase{"ShortTableDeniesTheRest",
                {0xFF, 0xFF, 0xFF},
                "[AC_Adapter]\nFlag=0\nBatteryCheck=1\n",
                [](const WFLASH_SETTINGS &s, const WFLASH_CONFIG &) {
                  // Bytes past the three given count as denied, so both AC-adapter keys are forced
                  // as if their bits were clear.
                  EXPECT_TRUE(s.AcCheck);
                  EXPECT_FALSE(s.BatteryCheck);
                }}),
    [](const auto &info) { return std::string(info.param.label); });

// The head is an eight-character tag, a four-byte size (14, stored low byte first) and two table
// bytes. Placing it at the unaligned offset 37 shows the search looks at every offset.
TEST_F(OptionsTest, FilterBlockFoundAnywhereInTheReply) {
  std::array<UINT8, 512> reply{};
  const UINT8 head[] = {'$', 'C', 'M', 'D', 'F', 'I', 'L', 'T', 14, 0, 0, 0, 0xAA, 0x55};
  std::copy(std::begin(head), std::end(head), reply.begin() + 37);
  const UINT8 *data = nullptr;
  // Preset to a value the call must overwrite.
  UINT32 length = 99;
  ASSERT_TRUE(FindCommandFilter(reply.data(), reply.size(), &data, &length));
  // The size counts the 12-byte head, so the table starts 12 bytes in and is 14 − 12 = 2 bytes
  // long.
  EXPECT_EQ(data, reply.data() + 37 + 12);
  EXPECT_EQ(length, 2u);

  // A size running past the reply is cut at its end; a size below the head gives an empty table.
  std::array<UINT8, 512> overrun{};
  // Here the head starts 20 bytes before the end of the reply.
  std::copy(std::begin(head), std::end(head), overrun.end() - 20);
  overrun[overrun.size() - 20 + 8] = 0xFF;
  overrun[overrun.size() - 20 + 9] = 0xFF;
  // Size 0xFFFF runs far past the reply, so the length is cut to the 20 − 12 = 8 bytes left after
  // the head.
  ASSERT_TRUE(FindCommandFilter(overrun.data(), overrun.size(), &data, &length));
  EXPECT_EQ(length, 8u);
  overrun[overrun.size() - 20 + 8] = 4;
  overrun[overrun.size() - 20 + 9] = 0;
  // Size 4 is below the 12-byte head; the block is still reported found, with an empty table.
  ASSERT_TRUE(FindCommandFilter(overrun.data(), overrun.size(), &data, &length));
  EXPECT_EQ(length, 0u);

  std::array<UINT8, 512> none{};
  // A miss must still reset both outputs, here from the values left by the previous call.
  EXPECT_FALSE(FindCommandFilter(none.data(), none.size(), &data, &length));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(length, 0u);
}

//
// Usage text on the platform console.
//
class UsageTest : public OptionsTest {
protected:
  // Returns only what DisplayUsage added to the console transcript, by skipping the length
  // recorded before the call. An empty filter is passed as an explicit nullptr rather than the
  // vector's data().
  std::string usage(const std::vector<UINT8> &filter) {
    size_t before = firmware_->conOut().transcript().size();
    DisplayUsage(filter.empty() ? nullptr : filter.data(), static_cast<UINT32>(filter.size()));
    return firmware_->conOut().transcript().substr(before);
  }
  // Counts occurrences of a text. Each search restarts one character past the last hit, so
  // overlapping hits are counted too.
  static size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
      n++;
    return n;
  }
};

TEST_F(UsageTest, WithoutFilterEveryEntryAndPagePrompts) {
  std::string text = usage({});
  // Position 0 shows the output opens with a line break directly followed by the help entry.
  EXPECT_EQ(text.find("\r\n        -? , H            This flash utility help."), 0u);
  EXPECT_NE(text.find("\r\n        -C                Clear CMOS."), std::string::npos);
  EXPECT_NE(text.find("\r\n        -DF               Use Direct Flash to Update Flash"), std::string::npos);
  EXPECT_NE(text.find("\r\n        -Y                Always 'yes' automatically when querying. "), std::string::npos);
  // 65 entries, two of them two lines long: pages of at most 23 lines after the first 4.
  EXPECT_EQ(count(text, "\r\n Press a key to continue"), 3u);
  // Each of the three page prompts waits for one key.
  EXPECT_EQ(engine().keyWaits, 3u);
  // The usage display records exactly its entry and exit, and no other traces.
  EXPECT_EQ(engine().traces, (std::vector<std::string>{"enter DisplayUsage", "leave DisplayUsage"}));
  // The text ends with a line break after the last entry.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// Under this table only the help entry is shown, so the output fits one page and no key wait
// happens.
TEST_F(UsageTest, FilterShowsOnlyPermittedEntries) {
  std::string text = usage({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
  EXPECT_NE(text.find("-? , H            This flash utility help."), std::string::npos);
  EXPECT_EQ(text.find("-AB "), std::string::npos);
  EXPECT_EQ(text.find("-C  "), std::string::npos) << "entries with bit 129 hide under a filter";
  EXPECT_EQ(engine().keyWaits, 0u);
}

// Every bit of ten bytes is set, yet -DF, -ESP, -RVA and -V stay hidden, while -RMP and -ALL
// appear. This shows that a set bit alone does not reveal an entry whose bit number no byte
// covers.
TEST_F(UsageTest, HighBitNumbersNeverMatchAByte) {
  std::string text = usage(std::vector<UINT8>(10, 0xFF));
  EXPECT_EQ(text.find("-DF "), std::string::npos);
  EXPECT_EQ(text.find("-ESP "), std::string::npos);
  EXPECT_EQ(text.find("-RVA "), std::string::npos);
  EXPECT_EQ(text.find("-V  "), std::string::npos);
  EXPECT_NE(text.find("-RMP "), std::string::npos);
  EXPECT_NE(text.find("-ALL "), std::string::npos);
}

} // namespace
} // namespace options::test
