/*
 * Tests the runtime variable services through rt_ on a fresh default platform. It covers size
 * reporting with short buffers, the attribute rules SetVariable enforces, enumeration with
 * GetNextVariableName, and which variables outlast a warm reset. Every variable uses the one
 * vendor GUID. nvAttributes and volatileAttributes differ in non-volatility and runtime access,
 * and the rule cases depend on that difference.
 */
#include "ServicesFixture.h"

#include <cstring>
#include <set>

namespace vp::test {
namespace {

EFI_GUID vendor = {0x3e1f7a70, 0x4d1b, 0x4f36, {0x8a, 0x2c, 0x61, 0x9b, 0x0e, 0x55, 0xd4, 0x21}};
constexpr UINT32 nvAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Boot-service access only: neither non-volatile nor runtime.
constexpr UINT32 volatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;

using Variables = ServicesTest;

TEST_F(Variables, SizeIsReportedWhenTheBufferIsTooSmall) {
  UINT8 data[6] = {1, 2, 3, 4, 5, 6};
  // The cast is needed because the services take a non-const CHAR16 pointer while u"" literals are
  // const.
  ASSERT_EQ(rt_->SetVariable(const_cast<CHAR16 *>(u"Six"), &vendor, nvAttributes, sizeof data, data), EFI_SUCCESS);
  UINT8 small[2] = {};
  UINTN size = sizeof small;
  // A short buffer fails, and the required size, 6, is written back into size.
  EXPECT_EQ(rt_->GetVariable(const_cast<CHAR16 *>(u"Six"), &vendor, nullptr, &size, small), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 6u);
  UINT8 big[16] = {};
  UINT32 attributes = 0;
  size = sizeof big;
  ASSERT_EQ(rt_->GetVariable(const_cast<CHAR16 *>(u"Six"), &vendor, &attributes, &size, big), EFI_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(attributes, nvAttributes);
  EXPECT_EQ(std::memcmp(big, data, 6), 0);
}

// The initializers run in listed order, so each case sees the state the earlier ones left.
// "create" makes Rule. "other attributes" is refused because Rule already exists with different
// attributes. "append" adds one byte, giving size 2.
TEST_F(Variables, SetRulesAsFirmwareApplies) {
  UINT8 byte = 1;
  CHAR16 *name = const_cast<CHAR16 *>(u"Rule");
  struct Case {
    const char *what;
    EFI_STATUS got;
    EFI_STATUS want;
  } cases[] = {
      {"runtime without boot-service access", rt_->SetVariable(name, &vendor, EFI_VARIABLE_RUNTIME_ACCESS, 1, &byte),
       EFI_INVALID_PARAMETER},
      {"null data with a size", rt_->SetVariable(name, &vendor, nvAttributes, 1, nullptr), EFI_INVALID_PARAMETER},
      {"empty name", rt_->SetVariable(const_cast<CHAR16 *>(u""), &vendor, nvAttributes, 1, &byte),
       EFI_INVALID_PARAMETER},
      {"delete missing", rt_->SetVariable(name, &vendor, nvAttributes, 0, nullptr), EFI_NOT_FOUND},
      {"create", rt_->SetVariable(name, &vendor, nvAttributes, 1, &byte), EFI_SUCCESS},
      {"other attributes", rt_->SetVariable(name, &vendor, volatileAttributes, 1, &byte), EFI_INVALID_PARAMETER},
      {"append", rt_->SetVariable(name, &vendor, nvAttributes | EFI_VARIABLE_APPEND_WRITE, 1, &byte), EFI_SUCCESS},
      {"authenticated",
       rt_->SetVariable(name, &vendor, nvAttributes | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, 1, &byte),
       EFI_UNSUPPORTED},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.got, c.want) << c.what;
  }
  UINTN size = 0;
  // A zero size with null data only probes the current size.
  EXPECT_EQ(rt_->GetVariable(name, &vendor, nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2u); // appended
  // A zero size deletes the variable.
  EXPECT_EQ(rt_->SetVariable(name, &vendor, nvAttributes, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(rt_->GetVariable(name, &vendor, nullptr, &size, nullptr), EFI_NOT_FOUND);
}

TEST_F(Variables, EnumerationVisitsEveryVariableOnce) {
  UINT8 byte = 0;
  for (auto *name : {u"Alpha", u"Beta", u"Gamma"}) {
    ASSERT_EQ(rt_->SetVariable(const_cast<CHAR16 *>(name), &vendor, volatileAttributes, 1, &byte), EFI_SUCCESS);
  }
  std::set<std::u16string> seen;
  // The zeroed name starts the enumeration from the beginning. Each call then continues from the
  // name and GUID it returned last.
  CHAR16 name[64] = {0};
  EFI_GUID guid{};
  while (true) {
    // Reset each pass, because the call overwrites size with the length of the name it returns.
    UINTN size = sizeof name;
    EFI_STATUS status = rt_->GetNextVariableName(&size, name, &guid);
    if (status == EFI_NOT_FOUND) {
      break;
    }
    ASSERT_EQ(status, EFI_SUCCESS);
    EXPECT_TRUE(seen.insert(name).second) << "visited twice";
  }
  // The profile may hold other variables, so only the presence of the three set here is checked.
  EXPECT_TRUE(seen.count(u"Alpha") && seen.count(u"Beta") && seen.count(u"Gamma"));

  // A short buffer learns the size; a name that does not exist is refused.
  CHAR16 tiny[2] = {0};
  UINTN size = sizeof tiny;
  // tiny holds an empty name, so enumeration restarts. The first name does not fit in two CHAR16s,
  // so size comes back larger.
  EXPECT_EQ(rt_->GetNextVariableName(&size, tiny, &guid), EFI_BUFFER_TOO_SMALL);
  EXPECT_GT(size, sizeof tiny);
  CHAR16 unknown[] = u"NoSuchVariable";
  size = sizeof unknown;
  // The previous name must exist in the store, or the walk is refused.
  EXPECT_EQ(rt_->GetNextVariableName(&size, unknown, &vendor), EFI_INVALID_PARAMETER);
}

TEST_F(Variables, OnlyNonVolatileVariablesSurviveAReset) {
  UINT8 byte = 7;
  ASSERT_EQ(rt_->SetVariable(const_cast<CHAR16 *>(u"Kept"), &vendor, nvAttributes, 1, &byte), EFI_SUCCESS);
  ASSERT_EQ(rt_->SetVariable(const_cast<CHAR16 *>(u"Lost"), &vendor, volatileAttributes, 1, &byte), EFI_SUCCESS);
  // run returns how the lambda ended. ResetSystem does not come back, so the outcome records a
  // warm reset.
  auto outcome = firmware_->run([&] { rt_->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr); });
  EXPECT_EQ(outcome.kind, BootOutcome::Kind::Reset);
  EXPECT_EQ(outcome.reset, ResetType::Warm);
  // Refreshes rt_ and the other table pointers for the new boot before variables are read again.
  reboot();
  UINTN size = 1;
  EXPECT_EQ(rt_->GetVariable(const_cast<CHAR16 *>(u"Kept"), &vendor, nullptr, &size, &byte), EFI_SUCCESS);
  size = 1;
  EXPECT_EQ(rt_->GetVariable(const_cast<CHAR16 *>(u"Lost"), &vendor, nullptr, &size, &byte), EFI_NOT_FOUND);
}

} // namespace
} // namespace vp::test
