// Conditions of the setup page as a form browser reads them: an expression of
// more than one opcode opens a scope on its first opcode and ends with END;
// an unscoped first opcode is taken as the whole expression (a browser then
// evaluates the bare test and shows what should be hidden).
#include <gtest/gtest.h>

#include <vector>

#include "VirtualPlatform/Services/Hii/IfrReader.h"
#include "ZykSetupPackages.h"

namespace kvo::test {
using namespace vp::hii;
namespace {

constexpr uint8_t kScope = 0x80;

/// A form package of one form holding one numeric question under the given condition opcodes.
std::vector<uint8_t> packageWithCondition(const std::vector<uint8_t> &condition) {
  std::vector<uint8_t> ops = {0x01, 6 | kScope, 0x00, 0x70, 0x02, 0x00}; // form 0x7000
  ops.insert(ops.end(), condition.begin(), condition.end());
  const std::vector<uint8_t> numeric = {0x07, 17 | kScope, 0x06, 0, 0x07, 0, 0x01, 0, 0x00, 0x50, 32, 0, 0, 0, 0xFF, 0};
  ops.insert(ops.end(), numeric.begin(), numeric.end());
  ops.push_back(0); // the numeric's step
  for (int end = 0; end < (condition.empty() ? 2 : 3); ++end)
    ops.insert(ops.end(), {0x29, 0x02});
  uint32_t length = static_cast<uint32_t>(ops.size() + 4);
  std::vector<uint8_t> package = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length >> 16), 0x02};
  package.insert(package.end(), ops.begin(), ops.end());
  return package;
}

struct ConditionCase {
  const char *name;
  std::vector<uint8_t> condition;
  bool accepted;
};

class ConditionEncoding : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionEncoding, ReadAsABrowserReadsIt) {
  const auto &c = GetParam();
  auto package = packageWithCondition(c.condition);
  if (!c.accepted) {
    EXPECT_THROW(readFormPackage(package.data()), std::runtime_error);
    return;
  }
  IfrFormSet set = readFormPackage(package.data());
  ASSERT_EQ(set.questions.size(), 1u);
  ASSERT_EQ(set.questions[0].conditions.size(), 1u);
  EXPECT_EQ(set.questions[0].conditions[0].question, 0x0001);
  EXPECT_EQ(set.questions[0].conditions[0].value, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Setup, ConditionEncoding,
    ::testing::Values(
        // suppress-if { eq-id-val (scope) ; not ; end }: the whole negated test.
        ConditionCase{"ScopedNegation",
                      {0x0A, 2 | kScope, 0x12, 6 | kScope, 0x01, 0x00, 0xFF, 0x00, 0x17, 0x02, 0x29, 0x02},
                      true},
        // A single test needs no scope of its own.
        ConditionCase{"SingleTest", {0x0A, 2 | kScope, 0x12, 6, 0x01, 0x00, 0xFF, 0x00}, true},
        // The test unscoped and a NOT after it: a browser ends the expression
        // at the test, so the NOT stands outside any expression.
        ConditionCase{"UnscopedNegation", {0x0A, 2 | kScope, 0x12, 6, 0x01, 0x00, 0xFF, 0x00, 0x17, 0x02}, false}),
    [](const ::testing::TestParamInfo<ConditionCase> &info) { return std::string(info.param.name); });

// Every condition of the page, byte for byte: suppress-if or gray-out-if,
// then the scoped test, the negation and the end of the expression.
TEST(SetupConditions, EveryConditionIsAScopedNegatedTest) {
  const uint8_t *package = KvoZykFormBin + 4;
  uint32_t length = le(package, 4) & 0xFFFFFF;
  size_t conditions = 0;
  for (size_t at = 4; at < length; at += package[at + 1] & 0x7F) {
    uint8_t code = package[at];
    if (code != 0x0A && code != 0x19)
      continue;
    ++conditions;
    const uint8_t *test = package + at + 2;
    ASSERT_EQ(test[0], 0x12) << "at " << at;
    EXPECT_EQ(test[1], 6 | kScope) << "at " << at;
    EXPECT_EQ(test[6], 0x17) << "at " << at;
    EXPECT_EQ(test[8], 0x29) << "at " << at;
  }
  EXPECT_EQ(conditions, 136u + 17u);
}

} // namespace
} // namespace kvo::test
