// The setup page's form and string packages, read back with a reader of the
// package formats: the form set, its storage, the counts of forms, questions
// and conditions, the chipset rows and the strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "VirtualPlatform/Services/Hii/IfrReader.h"
#include "ZykSetupPackages.h"

namespace kvo::test {
using namespace vp::hii;
namespace {

// These GUIDs are raw 16-byte arrays in stored byte order, because they are compared with memcmp
// against the reader's raw GUID fields rather than as EFI_GUID values.
const uint8_t variableGuid[16] = {0x02, 0x75, 0x99, 0x3a, 0x7a, 0x64, 0x82, 0x4c,
                                  0x99, 0x8e, 0x52, 0xef, 0x94, 0x86, 0xa2, 0x47};
const uint8_t formSetGuid[16] = {0xe3, 0x35, 0x45, 0xb0, 0x04, 0x30, 0x46, 0x49,
                                 0x9e, 0xb7, 0x14, 0x94, 0x28, 0x98, 0x30, 0x53};
const uint8_t platformSetupClass[16] = {0x71, 0x99, 0x03, 0x93, 0x45, 0x85, 0x04, 0x4b,
                                        0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e};

// Parses the generated packages once per test in SetUp. It offers lookups by string id, by storage
// offset and by choice value, which all the tests below share.
class SetupPackages : public ::testing::Test {
protected:
  void SetUp() override {
    // KvoZykFormBin begins with a 4-byte length that counts itself plus the form package. The
    // package header's low 24 bits hold the package length, so the outer value must be exactly 4
    // more, and parsing starts 4 bytes in.
    ASSERT_EQ(le(KvoZykFormBin, 4), 4 + (le(KvoZykFormBin + 4, 4) & 0xFFFFFF));
    form = readFormPackage(KvoZykFormBin + 4);
    strings = readStringPackages(ZykSetupLibInstanceStrings);
    ASSERT_FALSE(strings.empty());
  }

  // String ids are 1-based against the first string package only, so id 1 is
  // strings[0].strings[0]. Id 0 or an id past the end yields a placeholder naming the id, so a bad
  // id shows up as a failed comparison instead of a crash.
  std::string text(uint16_t id) const {
    if (id == 0 || id > strings[0].strings.size())
      return "<no string " + std::to_string(id) + ">";
    return narrow(strings[0].strings[id - 1]);
  }

  // Skips opcode 0x0F, the questions that FormTreeAndReferences treats as references to other
  // forms (they carry a target). Every other question is expected to own bytes of the storage.
  std::vector<const IfrQuestion *> stored() const {
    std::vector<const IfrQuestion *> out;
    for (const auto &q : form.questions)
      if (q.op != 0x0F)
        out.push_back(&q);
    return out;
  }

  // Matches start offsets only and returns the first stored question found. Asking for 58 throws,
  // even though the 4-byte Pstate0 frequency at 57 covers that byte.
  const IfrQuestion &atOffset(uint16_t offset) const {
    for (const auto *q : stored())
      if (q->offset == offset)
        return *q;
    throw std::runtime_error("no question at " + std::to_string(offset));
  }

  // Returns an empty string when no choice has this value, so a missing choice fails the label
  // comparison.
  std::string labelOf(const IfrQuestion &q, uint32_t value) const {
    for (const auto &c : q.choices)
      if (c.value == value)
        return text(c.label);
    return "";
  }

  IfrFormSet form;
  std::vector<StringPackage> strings;
};

TEST_F(SetupPackages, FormSetStorageAndDefaultStores) {
  EXPECT_EQ(0, std::memcmp(form.guid, formSetGuid, 16));
  EXPECT_EQ(text(form.title), "KVO ZYK");
  EXPECT_EQ(text(form.help), "KVO ZYK Setup Page");
  ASSERT_EQ(form.classGuids.size(), 1u);
  EXPECT_EQ(0, std::memcmp(form.classGuids[0].data(), platformSetupClass, 16));
  EXPECT_EQ(form.extensions, (std::vector<std::pair<uint8_t, uint16_t>>{{1, 0x55}, {2, 0}}));
  EXPECT_EQ(form.defaultStores, (std::vector<uint16_t>{0, 1}));
  EXPECT_EQ(form.varStore.id, 0x5000);
  // The storage is 1460 bytes, the same size QuestionIdsRunInFormOrderAndStorageIsCovered uses for
  // its byte owner table.
  EXPECT_EQ(form.varStore.size, 1460);
  EXPECT_EQ(form.varStore.name, "KvoSetup");
  EXPECT_EQ(0, std::memcmp(form.varStore.guid, variableGuid, 16));
  for (const auto *q : stored())
    EXPECT_EQ(q->varStore, 0x5000) << q->offset;
}

TEST_F(SetupPackages, CountsOfFormsQuestionsAndConditions) {
  EXPECT_EQ(form.forms.size(), 41u);
  auto count = [&](uint8_t op) {
    return std::count_if(form.questions.begin(), form.questions.end(), [&](auto &q) { return q.op == op; });
  };
  // Opcodes 0x05 and 0x07 are stored questions and 0x0F the form references: 177 + 88 + 40
  // questions in all.
  EXPECT_EQ(count(0x05), 177);
  EXPECT_EQ(count(0x07), 88);
  EXPECT_EQ(count(0x0F), 40);
  EXPECT_EQ(form.texts.size(), 6u);
  // 136 + 17 matches the number of condition opcodes that SetupConditions counts in the raw
  // package.
  EXPECT_EQ(form.suppressIf, 136u);
  EXPECT_EQ(form.grayOutIf, 17u);

  std::set<uint16_t> interactive;
  for (const auto *q : stored()) {
    // Each stored question's flags are either exactly 0x04 or exactly 0x10. No question mixes the
    // two, and the 0x04 ones must be exactly the twelve ids listed below.
    if (q->flags & 0x04) {
      interactive.insert(q->id);
      EXPECT_EQ(q->flags, 0x04) << q->id;
    } else {
      EXPECT_EQ(q->flags, 0x10) << "reset required: " << q->id;
    }
  }
  EXPECT_EQ(interactive, (std::set<uint16_t>{0x700B, 0x700C, 0x700D, 0x7011, 0x7012, 0x7013, 0x7025, 0x7026, 0x7029,
                                             0x7032, 0x7033, 0x7034}));
}

TEST_F(SetupPackages, QuestionIdsRunInFormOrderAndStorageIsCovered) {
  uint16_t next = 1;
  for (const auto &q : form.questions) {
    // Ids below 0x7000 must run 1, 2, 3, … in parse order; ids from 0x7000 up are skipped by this
    // check.
    if (q.id < 0x7000) {
      EXPECT_EQ(q.id, next++) << text(q.prompt);
    }
  }
  // Offsets 32..435 are covered once, apart from 97 and 98.
  std::vector<int> owner(1460, 0);
  // Every byte a question spans is counted once, so the 4-byte question at 57 marks 57 through 60.
  // Using .at() throws if a question runs past byte 1459.
  for (const auto *q : stored())
    for (unsigned i = 0; i < q->width(); ++i)
      owner.at(q->offset + i)++;
  for (int offset = 0; offset < 1460; ++offset) {
    // Bytes 32..435 except 97 and 98 belong to exactly one question, and every other byte to none.
    bool used = offset >= 32 && offset <= 435 && offset != 97 && offset != 98;
    EXPECT_EQ(owner[offset], used ? 1 : 0) << offset;
  }
}

TEST_F(SetupPackages, FormTreeAndReferences) {
  std::map<uint16_t, std::string> titles;
  for (const auto &f : form.forms)
    titles[f.id] = text(f.title);
  EXPECT_EQ(titles.at(0x7000), "KVO ZYK");
  EXPECT_EQ(titles.at(0x7001), "CPU Common Options");
  EXPECT_EQ(titles.at(0x700E), "Custom Core Pstates");
  EXPECT_EQ(titles.at(0x7028), "Data Eye");
  EXPECT_EQ(titles.at(0x7007), "Soc Miscellaneous Control");
  std::set<uint16_t> referenced;
  for (const auto &q : form.questions) {
    if (q.op != 0x0F)
      continue;
    referenced.insert(q.target);
    // Each reference must point at a parsed form.
    ASSERT_TRUE(titles.count(q.target)) << q.target;
    // References placed on forms 0x700E and 0x701B are prompted Decline or Accept instead of
    // repeating the target's title.
    if (q.form == 0x700E || q.form == 0x701B)
      EXPECT_TRUE(text(q.prompt) == "Decline" || text(q.prompt) == "Accept");
    else
      EXPECT_EQ(text(q.prompt), titles.at(q.target));
  }
  // Every form but the root and the two unreferenced "Decline" pages is reachable.
  EXPECT_EQ(referenced.size(), 38u);
  // The 41 forms minus the root and these two leave the 38 distinct targets.
  EXPECT_FALSE(referenced.count(0x700F));
  EXPECT_FALSE(referenced.count(0x7021));
}

TEST_F(SetupPackages, AutoValuesFollowTheConventions) {
  std::map<uint32_t, int> autos;
  int oneOf = 0;
  for (const auto *q : stored()) {
    if (q->op != 0x05)
      continue;
    ++oneOf;
    // One-of questions are tallied by the value of their "Auto" choice; the expected tallies total
    // 160.
    for (const auto &c : q->choices)
      if (text(c.label) == "Auto")
        autos[c.value]++;
  }
  EXPECT_EQ(oneOf, 177);
  EXPECT_EQ(autos,
            (std::map<uint32_t, int>{
                {0xFF, 63}, {0x0F, 44}, {0, 29}, {3, 17}, {2, 2}, {7, 2}, {1, 1}, {0xFFFF, 1}, {0xFFFFFFFF, 1}}));
}

struct ChipsetRow {
  // Byte offset in the KvoSetup storage; atOffset finds the question by it.
  uint16_t offset;
  uint16_t id;
  const char *prompt;
  std::vector<std::pair<const char *, uint32_t>> choices; // empty: numeric 0..15
  // For a one-of this is the value of the only choice flagged 0x10; for a numeric it is
  // numericDefault.
  uint32_t defaultValue;
  uint16_t shownWhenOffset; // 0: always
};

// The choice lists are compared index by index, so their order must match the package. For
// example, usb lists Enabled before Disabled.
const std::vector<std::pair<const char *, uint32_t>> onOff = {{"Disabled", 0}, {"Enabled", 1}, {"Auto", 15}};
const std::vector<std::pair<const char *, uint32_t>> sleep = {{"Disable", 0}, {"Enable", 1}, {"Auto", 15}};
const std::vector<std::pair<const char *, uint32_t>> usb = {{"Enabled", 1}, {"Disabled", 0}, {"Auto", 15}};
const std::vector<std::pair<const char *, uint32_t>> legacy = {{"Disabled", 0}, {"0x2E8", 1}, {"0x2F8", 2},
                                                               {"0x3E8", 3},    {"0x3F8", 4}, {"Auto", 15}};

// Rows cover offsets 226..251, one byte each, and are in storage order.
const ChipsetRow chipsetRows[] = {
    {226, 0x7032, "SATA Controller", onOff, 15, 0},
    {227, 0x7033, "SATA Auto Shutdown", onOff, 15, 0},
    {228, 0x7034, "SATA Mode", {{"AHCI", 2}, {"AHCI as ID 0x7904", 5}, {"Auto", 15}, {"RAID", 1}}, 15, 226},
    {229, 0x00C3, "Sata RAS Support", onOff, 15, 0},
    {230, 0x00C4, "Sata Disabled AHCI Prefetch Function", onOff, 15, 0},
    {231, 0x00C5, "Aggresive SATA Device Sleep Port 0", sleep, 15, 0},
    {232, 0x00C6, "DevSleep0 Port Number", {}, 0, 231},
    {233, 0x00C7, "Aggresive SATA Device Sleep Port 1", sleep, 15, 0},
    {234, 0x00C8, "DevSleep1 Port Number", {}, 0, 233},
    {235, 0x00C9, "USB0 controller enable", usb, 15, 0},
    {236, 0x00CA, "USB1 controller enable", usb, 15, 0},
    {237, 0x00CB, "USB2 controller enable", usb, 15, 0},
    {238,
     0x00CC,
     "Ac Loss Control",
     {{"Always Off", 0}, {"Always On", 1}, {"Reserved", 2}, {"Previous", 3}, {"Auto", 15}},
     3,
     0},
    {239, 0x00CD, "I2C 0 Enable", onOff, 1, 0},
    {240, 0x00CE, "I2C 1 Enable", onOff, 1, 0},
    {241, 0x00CF, "I2C 2 Enable", onOff, 1, 0},
    {242, 0x00D0, "I2C 3 Enable", onOff, 1, 0},
    {243, 0x00D1, "Uart 0 Enable", onOff, 15, 0},
    {244, 0x00D2, "Uart 0 Legacy Options", legacy, 15, 243},
    {245, 0x00D3, "Uart 1 Enable", onOff, 15, 0},
    {246, 0x00D4, "Uart 1 Legacy Options", legacy, 15, 245},
    {247, 0x00D5, "Uart 2 Enable (no HW FC)", onOff, 15, 0},
    {248, 0x00D6, "Uart 2 Legacy Options", legacy, 15, 247},
    {249, 0x00D7, "Uart 3 Enable (no HW FC)", onOff, 15, 0},
    {250, 0x00D8, "Uart 3 Legacy Options", legacy, 15, 249},
    {251, 0x00D9, "ESPI Enable", onOff, 15, 0},
};

TEST_F(SetupPackages, ChipsetRowsAreExact) {
  for (const auto &row : chipsetRows) {
    SCOPED_TRACE(row.prompt);
    const auto &q = atOffset(row.offset);
    EXPECT_EQ(q.id, row.id);
    EXPECT_EQ(text(q.prompt), row.prompt);
    EXPECT_EQ(q.width(), 1u);
    if (row.choices.empty()) {
      EXPECT_EQ(q.op, 0x07);
      EXPECT_EQ(q.minimum, 0u);
      EXPECT_EQ(q.maximum, 15u);
      EXPECT_EQ(q.numericDefault, row.defaultValue);
    } else {
      EXPECT_EQ(q.op, 0x05);
      ASSERT_EQ(q.choices.size(), row.choices.size());
      for (size_t i = 0; i < row.choices.size(); ++i) {
        EXPECT_EQ(text(q.choices[i].label), row.choices[i].first);
        EXPECT_EQ(q.choices[i].value, row.choices[i].second);
        // Only the choice whose value equals the row default carries flag 0x10. In Ac Loss Control
        // the default 3 flags "Previous" alone.
        EXPECT_EQ((q.choices[i].flags & 0x10) != 0, q.choices[i].value == row.defaultValue) << i;
      }
    }
    if (row.shownWhenOffset == 0) {
      EXPECT_TRUE(q.conditions.empty());
    } else {
      ASSERT_EQ(q.conditions.size(), 1u);
      EXPECT_EQ(q.conditions[0].op, 0x0A);
      // A dependent row has one suppress-if (0x0A) on the controlling row's question compared with
      // 1. SATA Mode at 228 follows question 0x7032 at 226, as the console test shows when it
      // enables the controller.
      EXPECT_EQ(q.conditions[0].question, atOffset(row.shownWhenOffset).id);
      EXPECT_EQ(q.conditions[0].value, 1);
    }
  }
}

TEST_F(SetupPackages, FixedCpuRows) {
  // Offset 32 sits on the root form with numeric default 0xFE, and its only condition tests the
  // question itself against 255.
  const auto &combo = atOffset(32);
  EXPECT_EQ(text(combo.prompt), "Combo ZYK");
  EXPECT_EQ(combo.form, 0x7000);
  EXPECT_EQ(combo.numericDefault, 0xFEu);
  ASSERT_EQ(combo.conditions.size(), 1u);
  EXPECT_EQ(combo.conditions[0].question, combo.id);
  EXPECT_EQ(combo.conditions[0].value, 255);

  const auto &oc = atOffset(53);
  EXPECT_EQ(text(oc.prompt), "OC Mode");
  EXPECT_EQ(oc.id, 0x700D);
  EXPECT_EQ(oc.help, 64) << "the help text the part identification rewrites";
  ASSERT_EQ(oc.conditions.size(), 1u);
  EXPECT_EQ(oc.conditions[0].question, combo.id);
  EXPECT_EQ(oc.conditions[0].value, 255);

  EXPECT_EQ(text(atOffset(56).prompt), "Custom Pstate0");
  EXPECT_EQ(atOffset(56).id, 0x7011);
  EXPECT_EQ(labelOf(atOffset(56), 1), "Custom");
  EXPECT_EQ(text(atOffset(57).prompt), "Pstate0 Freq (MHz)");
  // The frequency is 4 bytes wide, so the next row, Pstate0 VID, starts at 61.
  EXPECT_EQ(atOffset(57).width(), 4u);
  EXPECT_EQ(text(atOffset(61).prompt), "Pstate0 VID");
  EXPECT_EQ(atOffset(61).id, 0x7012);
  EXPECT_EQ(labelOf(atOffset(35), 1), "Auto");
  EXPECT_EQ(labelOf(atOffset(39), 3), "Auto");
}

TEST_F(SetupPackages, StringPackagesByLanguage) {
  // The first package is en-US with all 876 strings. Each of the other three holds one string, its
  // own language name, at id 1.
  ASSERT_EQ(strings.size(), 4u);
  EXPECT_EQ(strings[0].language, "en-US");
  EXPECT_EQ(strings[0].strings.size(), 876u);
  EXPECT_EQ(text(strings[0].languageName), "English");
  const std::pair<const char *, std::u16string> names[] = {{"fr-FR", u"Fran\u00e7ais"},
                                                           {"zh-TW", u"\uFFF1\u4E2D\u6587\uFFF0"},
                                                           {"ja-JP", u"\uFFF1\u65E5\u672C\u8A9E\uFFF0"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(strings[i + 1].language, names[i].first);
    ASSERT_EQ(strings[i + 1].strings.size(), 1u);
    EXPECT_EQ(strings[i + 1].languageName, 1);
    EXPECT_EQ(strings[i + 1].strings[0], names[i].second);
  }
  // Every string id the form uses exists.
  for (const auto &q : form.questions) {
    // The bound 876 is the en-US string count, the only package text() reads from.
    EXPECT_LE(q.prompt, 876);
    EXPECT_LE(q.help, 876);
    for (const auto &c : q.choices)
      EXPECT_LE(c.label, 876);
  }
}

} // namespace
} // namespace kvo::test
