// The configuration hash against a computation of its own, and the
// overclocking part identification with the help text it rewrites.
#include "SocSetupFixture.h"

#include <map>

#include "ZykSetupOptionTable.h"

namespace kvo::test {
namespace {

uint32_t rotl(uint32_t x, int n) {
  return x << n | x >> (32 - n);
}

/// 32-bit MurmurHash3 over whole words, seed 0xACB55EED, length = number of words.
uint32_t murmurWords(const std::vector<uint32_t> &words) {
  uint32_t h = 0xACB55EED;
  for (uint32_t k : words) {
    k *= 0xCC9E2D51;
    k = rotl(k, 15);
    k *= 0x1B873593;
    h ^= k;
    h = rotl(h, 13);
    h = h * 5 + 0xE6546B64;
  }
  h ^= static_cast<uint32_t>(words.size());
  h ^= h >> 16;
  h *= 0x85EBCA6B;
  h ^= h >> 13;
  h *= 0xC2B2AE35;
  h ^= h >> 16;
  return h;
}

/// The token rows' values (option rows that name a token, in table order), then the revision.
std::vector<uint32_t> hashWords(const std::vector<uint8_t> &bytes) {
  std::vector<uint32_t> words;
  for (const auto &option : mZykSetupOptions) {
    if (option.TokenWidth == ZykTokenNone)
      continue;
    size_t width = option.TokenWidth == ZykToken32 ? 4 : option.TokenWidth == ZykToken16 ? 2 : 1;
    words.push_back(le(bytes, option.Offset, width));
  }
  words.push_back(revision);
  return words;
}

// The token rows after the hash cover option bytes 35 to 435 only, with the row widths the block expects.
TEST(TokenTable, CoversOptionBytes35To435) {
  std::map<int, int> widths;
  std::vector<uint16_t> offsets;
  for (const auto &option : mZykSetupOptions) {
    if (option.TokenWidth == ZykTokenNone)
      continue;
    ++widths[option.TokenWidth];
    offsets.push_back(option.Offset);
  }
  ASSERT_EQ(offsets.size(), 130u);
  EXPECT_EQ(offsets.front(), 35u);
  for (auto offset : offsets)
    EXPECT_TRUE(offset >= 35 && offset <= 435) << offset;
  // With the hash row (32-bit): 7 Boolean, 113 8-bit, 4 16-bit, 7 32-bit.
  EXPECT_EQ(widths, (std::map<int, int>{{ZykTokenBoolean, 7}, {ZykToken8, 113}, {ZykToken16, 4}, {ZykToken32, 6}}));
}

TEST_F(SocSetupTest, TheHashIsMurmurOverTheTokenRows) {
  bootSetup();
  startSetup();
  auto bytes = variableBytes();
  auto words = hashWords(bytes);
  ASSERT_EQ(words.size(), 131u);
  EXPECT_EQ(murmurWords(words), 0x3B1CA61Bu) << "the default record's hash";

  // A stored change with a hash the block does not hold: the next boot pushes the new hash.
  bytes[35] = 2;
  bytes[252] = 1;
  bytes[8] = bytes[9] = bytes[10] = bytes[11] = 0;
  putVariable(bytes);
  reboot();
  startSetup();
  uint32_t expected = murmurWords(hashWords(bytes));
  auto calls = writes();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[2], (vp::ConfigBlockCall{vp::ConfigBlockCall::Kind::Set32, 3, hashToken, expected}));
  // Same revision: the new hash stays in the working copy, the variable is not rewritten.
  EXPECT_EQ(le(variableBytes(), 8, 4), 0u);
}

class OcSettings : public SocSetupTest {
protected:
  // Row 0 of the part table: package 0, eight cores (no fuse bits), both nibbles in use, power 0x41.
  void bootPart(const std::string &registers = "fuse_register = 0x00\npower_register = 0x82\n") {
    bootSetup(setupProfile(0x98, registers));
    startSetup();
  }
};

TEST_F(OcSettings, AKnownPartRewritesTheOcModeHelpInEveryLanguage) {
  bootPart();
  vp::SetupBrowser browser(*fw_);
  ASSERT_EQ(browser.open("KVO ZYK"), EFI_SUCCESS);
  uint64_t handle = hii().packageLists().at(0).handle;
  auto english = hii().string(handle, "en-US", 64);
  ASSERT_TRUE(english.has_value());
  EXPECT_TRUE(english->starts_with(u"Eight-core desktop part")) << browser.text(64);
  EXPECT_NE(english->find(u"WARNING - RUNNING THE PROCESSOR OUTSIDE"), std::u16string::npos);
  // Tried in every language of the list; those packages hold only their names, so only en-US takes it.
  using Call = std::pair<std::string, uint16_t>;
  EXPECT_EQ(hii().setStrings(), (std::vector<Call>{{"en-US", 64}, {"fr-FR", 64}, {"zh-TW", 64}, {"ja-JP", 64}}));
  EXPECT_EQ(hii().string(handle, "fr-FR", 64), std::nullopt);
  // Normal (0) has no mode entry: "Custom Pstate0" keeps its default, Auto.
  EXPECT_EQ(browser.value(56, 1), 2u);
  // Identified once per boot; package 0 needs no package register.
  EXPECT_EQ(services().registerReads(), (std::vector<uint32_t>{0x0005D25C, 0x0005D378}));

  EFI_STATUS status = EFI_LOAD_ERROR;
  inFirmware([&] { status = browser.change(0x700D, 2); });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(browser.value(56, 1), 1u) << "mode 2 sets a frequency: Custom";
  EXPECT_EQ(services().registerReads().size(), 2u);
}

// Languages a platform adds for configuration keywords ("x-UEFI..." codes)
// keep their string 64; the rewrite goes to every other language, whatever
// the position of the x-UEFI ones in the list.
TEST_F(OcSettings, TheHelpRewriteSkipsXUefiLanguages) {
  bootPart();
  uint64_t handle = hii().packageLists().at(0).handle;
  vp::HiiPackageList *list = hii().findMutable(handle);
  ASSERT_NE(list, nullptr);
  const std::u16string keyword = u"keyword string";
  for (const std::string language : {"x-UEFI-kvo", "x-UEFI"}) {
    list->languages.insert(language == "x-UEFI" ? list->languages.end() : list->languages.begin() + 1, language);
    list->strings[language] = std::vector<std::u16string>(64, keyword);
  }
  ASSERT_EQ(list->languages, (std::vector<std::string>{"en-US", "x-UEFI-kvo", "fr-FR", "zh-TW", "ja-JP", "x-UEFI"}));

  vp::SetupBrowser browser(*fw_);
  ASSERT_EQ(browser.open("KVO ZYK"), EFI_SUCCESS);
  using Call = std::pair<std::string, uint16_t>;
  EXPECT_EQ(hii().setStrings(), (std::vector<Call>{{"en-US", 64}, {"fr-FR", 64}, {"zh-TW", 64}, {"ja-JP", 64}}));
  EXPECT_EQ(hii().string(handle, "x-UEFI-kvo", 64), keyword);
  EXPECT_EQ(hii().string(handle, "x-UEFI", 64), keyword);
  EXPECT_TRUE(hii().string(handle, "en-US", 64)->starts_with(u"Eight-core desktop part"));
}

// RETRIEVE runs at every opening of the page: with "OC Mode" at Normal it must not undo the user's saved choice.
TEST_F(OcSettings, ACustomPstate0SavedOnAKnownPartSurvivesReopeningSetup) {
  bootPart();
  {
    vp::SetupBrowser browser(*fw_);
    ASSERT_EQ(browser.open("KVO ZYK"), EFI_SUCCESS);
    inFirmware([&] { ASSERT_EQ(browser.change(0x7011, 1), EFI_SUCCESS); });
    inFirmware([&] { ASSERT_EQ(browser.save(), EFI_SUCCESS); });
    browser.close();
  }
  EXPECT_EQ(variableBytes()[56], 1);
  vp::SetupBrowser again(*fw_);
  ASSERT_EQ(again.open("KVO ZYK"), EFI_SUCCESS);
  EXPECT_EQ(again.value(56, 1), 1u) << "Custom stays Custom";
}

// At CHANGING the browser still holds the old "OC Mode" (Normal); the mode chosen is the one in Value.
TEST_F(OcSettings, OcModeAtChangingJudgesTheChosenMode) {
  const struct {
    uint8_t mode;
    uint32_t pstate0; // "Custom Pstate0" afterwards, from 3 (set first)
  } cases[] = {{2, 1}, {4, 1}, {0, 3}, {5, 3}};
  bootPart();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    vp::SetupBrowser browser(*fw_);
    ASSERT_EQ(browser.open("KVO ZYK"), EFI_SUCCESS);
    inFirmware([&] { ASSERT_EQ(browser.change(0x7011, 3), EFI_SUCCESS); });
    ASSERT_EQ(browser.value(53, 1), 0u);
    EFI_IFR_TYPE_VALUE value{};
    value.u8 = c.mode;
    EFI_BROWSER_ACTION_REQUEST request = 0;
    EFI_STATUS status = EFI_LOAD_ERROR;
    inFirmware([&] {
      status = browser.callback(EFI_BROWSER_ACTION_CHANGING, 0x700D, EFI_IFR_TYPE_NUM_SIZE_8, &value, &request);
    });
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(browser.value(56, 1), c.pstate0);
    browser.close();
  }
}

TEST_F(OcSettings, AnUnknownPartChangesNothing) {
  bootPart("fuse_register = 0x01\npower_register = 0x82\n");
  vp::SetupBrowser browser(*fw_);
  ASSERT_EQ(browser.open("KVO ZYK"), EFI_SUCCESS);
  uint64_t handle = hii().packageLists().at(0).handle;
  EXPECT_EQ(hii().string(handle, "en-US", 64), std::u16string(u"Overclocking mode of this processor."));
  EXPECT_EQ(browser.value(56, 1), 2u);
  inFirmware([&] { ASSERT_EQ(browser.change(0x7011, 3), EFI_SUCCESS); });
  inFirmware([&] { ASSERT_EQ(browser.change(0x700D, 2), EFI_SUCCESS); });
  EXPECT_EQ(browser.value(56, 1), 3u);
}

} // namespace
} // namespace kvo::test
