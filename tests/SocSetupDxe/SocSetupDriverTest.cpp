// The setup page driver through the virtual platform: the processor gate,
// the variable kept valid at every boot, the pushes to the configuration
// block, and the page's withdrawal at ReadyToBoot.
#include "SocSetupFixture.h"

#include "ZykSetupOptionTable.h"

namespace kvo::test {
namespace {

/// The default record as the option table defines it, before the platform bytes.
std::vector<uint8_t> tableDefaults() {
  // Builds the default record as little-endian fields: the revision, a DataSize of 436, the hash
  // 0x3B1CA61B, then each option's default at its offset. Any byte no option covers stays 0.
  std::vector<uint8_t> bytes(variableSize, 0);
  // Writes the low byte first; for example, 436 = 0x1B4 with width 4 gives B4 01 00 00.
  auto put = [&](size_t offset, size_t width, uint32_t value) {
    for (size_t i = 0; i < width; ++i)
      bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0, 4, revision);
  put(4, 4, 436);
  put(8, 4, 0x3B1CA61B);
  for (const auto &option : mZykSetupOptions)
    put(option.Offset, option.Width, option.Default);
  return bytes;
}

struct GateCase {
  uint32_t family, model;
  bool runs;
  uint8_t program; // ProcessorProgram after the first boot
};

class SetupGate : public SocSetupTest, public ::testing::WithParamInterface<GateCase> {};

// A processor the gate rejects still starts with EFI_SUCCESS, but leaves no package list, no
// variable and no service call.
TEST_P(SetupGate, OnlyTheThreeProcessorsGetThePage) {
  const auto &c = GetParam();
  std::string text = setupProfile(c.model);
  if (c.family != 0x17)
    text = edit(text, "cpu.family = 0x17", "cpu.family = 0x1F");
  bootSetup(text);
  EXPECT_EQ(startSetupStatus(), EFI_SUCCESS);
  EXPECT_EQ(hii().packageLists().size(), c.runs ? 1u : 0u);
  if (!c.runs) {
    EXPECT_EQ(variable(), nullptr);
    EXPECT_TRUE(services().calls().empty());
    return;
  }
  auto bytes = variableBytes();
  ASSERT_EQ(bytes.size(), variableSize);
  EXPECT_EQ(bytes[32], c.program);
}

// Family 0x17 with models 0x98, 0x90 and 0x91 runs, writing program bytes 0, 1 and 0xFE
// respectively. Model 0x99, and family 0x1F with model 0x98, are refused.
INSTANTIATE_TEST_SUITE_P(Processors, SetupGate,
                         ::testing::Values(GateCase{0x17, 0x98, true, 0}, GateCase{0x17, 0x90, true, 1},
                                           GateCase{0x17, 0x91, true, 0xFE}, GateCase{0x17, 0x99, false, 0},
                                           GateCase{0x1F, 0x98, false, 0}));

TEST_F(SocSetupTest, FirstBootWritesTheDefaultRecordByteForByte) {
  bootSetup();
  startSetup();
  auto *stored = variable();
  ASSERT_NE(stored, nullptr);
  // Attribute value 7 is the UEFI bits NON_VOLATILE | BOOTSERVICE_ACCESS | RUNTIME_ACCESS.
  EXPECT_EQ(stored->attributes, 7u);
  auto expected = tableDefaults();
  expected[12] = 0x17; // PlatformValue from PCD 0x0100000F
  // Bytes 12 and 13 together hold 0x5A17, low byte first.
  expected[13] = 0x5A;
  expected[32] = 0; // model 0x98
  EXPECT_EQ(stored->data, expected);
  // Spot checks straight from the page's fixed rows.
  EXPECT_EQ(stored->data[226], 15);
  EXPECT_EQ(stored->data[238], 3);
  EXPECT_EQ(stored->data[239], 1);
  EXPECT_EQ(stored->data[232], 0);
}

TEST_F(SocSetupTest, AnEmptyBlockGetsEveryAdmittedRowWithTheHashFirst) {
  bootSetup();
  startSetup();
  using K = vp::ConfigBlockCall::Kind;
  auto calls = writes();
  ASSERT_GE(calls.size(), 4u);
  // The block sequence is Acquire, Level 3, the hash as the first Set32, the rows, then Commit and
  // Release.
  EXPECT_EQ(calls[0], (vp::ConfigBlockCall{K::Acquire}));
  EXPECT_EQ(calls[1], (vp::ConfigBlockCall{K::Level, 3}));
  // The default record hashes to the value the record itself carries.
  EXPECT_EQ(calls[2], (vp::ConfigBlockCall{K::Set32, 3, hashToken, 0x3B1CA61B}));
  EXPECT_EQ(calls[calls.size() - 2], (vp::ConfigBlockCall{K::Commit}));
  EXPECT_EQ(calls.back(), (vp::ConfigBlockCall{K::Release}));
  // Skips the leading Acquire and Level calls and the trailing Commit and Release; every write
  // between them must be at level 3.
  for (size_t i = 2; i + 2 < calls.size(); ++i)
    EXPECT_EQ(calls[i].level, 3) << i;
  // Defaults: offset 35 holds its Auto (1), 39 its Auto (3), 40 is 0, 70 is
  // always written, and its twelve children stay out while it is 0.
  auto tokens = services().tokens();
  EXPECT_FALSE(tokens.count(0x9DA294C2));
  EXPECT_FALSE(tokens.count(0x55876720));
  EXPECT_FALSE(tokens.count(0xA7C33753));
  ASSERT_TRUE(tokens.count(0xA11D447D));
  EXPECT_EQ(tokens.at(0xA11D447D), 0u);
  EXPECT_EQ(tokens.at(hashToken), 0x3B1CA61Bu);
}

TEST_F(SocSetupTest, ASecondBootWithTheSameHashPushesNothing) {
  bootSetup();
  startSetup();
  auto before = variableBytes();
  reboot();
  startSetup();
  // The stored hash matches the one the block already holds, so the boot pushes nothing and
  // rewrites nothing.
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(variableBytes(), before);
}

TEST_F(SocSetupTest, TheResetMarkInTheBlockResetsTheVariableAndPushesAgain) {
  bootSetup();
  startSetup();
  auto stored = variableBytes();
  stored[226] = 1; // a saved change
  putVariable(stored);
  // After the block is reset, the next boot restores the saved 1 at byte 226 to its default 15 and
  // pushes every row again, starting with the hash.
  services().resetBlock();
  reboot();
  startSetup();
  auto bytes = variableBytes();
  EXPECT_EQ(bytes[226], 15) << "reset to defaults";
  EXPECT_EQ(services().tokens().at(hashToken), 0x3B1CA61Bu);
  EXPECT_FALSE(writes().empty());
}

TEST_F(SocSetupTest, TheDefaultsRequestResetsTheVariable) {
  bootSetup();
  startSetup();
  auto stored = variableBytes();
  stored[227] = 0;
  putVariable(stored);
  // Boots a fresh platform instance and points fw_ at it. The altered variable is put again on
  // that boot, now with defaults_request = yes.
  platform_->boot();
  fw_ = platform_->current();
  bootSetup(setupProfile(0x98, "defaults_request = yes\n"));
  putVariable(stored);
  startSetup();
  EXPECT_EQ(variableBytes()[227], 15);
}

TEST_F(SocSetupTest, WithoutTheDefaultsRequestServiceTheEntryStopsWithTheAssertionCodes) {
  bootSetup(setupProfile(0x98, "defaults_request = absent\n"));
  EXPECT_EQ(startSetupStatus(), EFI_NOT_FOUND);
  EXPECT_TRUE(hii().packageLists().empty());
  EXPECT_EQ(variable(), nullptr);
  // The failed entry writes two 2-byte values to port 0xE0 and two 4-byte codes to port 0x80, each
  // in the order shown.
  EXPECT_EQ(portWrites(0xE0), (std::vector<std::pair<uint16_t, uint64_t>>{{2, 0xDEAD}, {2, 0xDEAD}}));
  EXPECT_EQ(portWrites(0x80), (std::vector<std::pair<uint16_t, uint64_t>>{{4, 0x20390128}, {4, 0x20390162}}));
}

TEST_F(SocSetupTest, AFailingDefaultsQueryStopsTheEntryWithItsStatus) {
  bootSetup(setupProfile(0x98, "defaults_request = error\n"));
  EXPECT_EQ(startSetupStatus(), EFI_DEVICE_ERROR);
  EXPECT_TRUE(hii().packageLists().empty());
}

struct StoredCase {
  const char *name;
  size_t size;
  uint32_t revision;
  uint32_t dataSize;
  bool rewritten;
  size_t keptUpTo;    // bytes 32..keptUpTo-1 keep the stored 0x01 pattern
  bool freshDefaults; // replaced (the processor table applied), not migrated
};

class StoredVariable : public SocSetupTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredVariable, IsKeptMigratedOrReplaced) {
  const auto &c = GetParam();
  bootSetup();
  // A record of the given size is filled with 0x01, then the revision and DataSize fields are
  // overwritten, clipped to the record's own length.
  std::vector<uint8_t> stored(c.size, 0x01);
  for (size_t i = 0; i < 4 && i < c.size; ++i) {
    stored[i] = static_cast<uint8_t>(c.revision >> (8 * i));
    if (4 + i < c.size)
      stored[4 + i] = static_cast<uint8_t>(c.dataSize >> (8 * i));
  }
  putVariable(stored);
  startSetup();
  auto bytes = variableBytes();
  ASSERT_EQ(bytes.size(), variableSize);
  if (!c.rewritten) {
    EXPECT_EQ(bytes, stored);
    return;
  }
  EXPECT_EQ(le(bytes, 0, 4), revision);
  EXPECT_EQ(le(bytes, 4, 4), 436u);
  auto defaults = tableDefaults();
  // From byte 32 onward, bytes below keptUpTo must keep 0x01 and the rest must take the table
  // defaults. For example, a DataSize of 300 keeps bytes 32 to 299.
  for (size_t offset = 32; offset < variableSize; ++offset) {
    uint8_t expected = offset < c.keptUpTo ? 0x01 : defaults[offset];
    if (offset == 32 && c.freshDefaults)
      expected = 0; // the processor table's answer for model 0x98; a migration leaves it to the page
    ASSERT_EQ(bytes[offset], expected) << c.name << " offset " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredVariable,
    ::testing::Values(StoredCase{"same revision is kept as it is", variableSize, revision, 436, false, 0, false},
                      StoredCase{"1000 bytes are treated as absent", 1000, revision, 436, true, 0, true},
                      StoredCase{"older layout keeps bytes below its DataSize", variableSize, 0x0271772E, 300, true,
                                 300, false},
                      StoredCase{"a DataSize of 32 keeps nothing", variableSize, 0x02000000, 32, true, 0, false},
                      StoredCase{"a DataSize past the buffer stops at its end", variableSize, 0x03000000, 0xFFFFFFF0,
                                 true, variableSize, false}),
    [](const auto &info) {
      // gtest accepts only alphanumerics and underscores in parameter names, so every other
      // character becomes '_'.
      std::string name = info.param.name;
      for (auto &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
          c = '_';
      return name;
    });

TEST_F(SocSetupTest, ReadyToBootWithdrawsThePageAndKeepsTheVariable) {
  bootSetup();
  startSetup();
  ASSERT_EQ(hii().packageLists().size(), 1u);
  uint64_t handle = hii().packageLists()[0].handle;
  void *defaults = nullptr;
  ASSERT_EQ(fw_->handles().locateProtocol(&defaultsProtocolGuid, nullptr, &defaults), EFI_SUCCESS);
  auto before = variableBytes();
  signalReadyToBoot();
  EXPECT_TRUE(hii().packageLists().empty());
  // Exactly the page's package-list handle is removed, and the defaults protocol is uninstalled
  // along with it.
  EXPECT_EQ(hii().removed(), std::vector<uint64_t>{handle});
  EXPECT_EQ(fw_->handles().locateProtocol(&defaultsProtocolGuid, nullptr, &defaults), EFI_NOT_FOUND);
  EXPECT_EQ(variableBytes(), before);
  // A second signal finds the event closed.
  signalReadyToBoot();
  EXPECT_EQ(hii().removed().size(), 1u);
}

TEST_F(SocSetupTest, LoadDefaultsRewritesTheVariableAndLeavesTheBlockAlone) {
  bootSetup();
  startSetup();
  auto stored = variableBytes();
  stored[229] = 0;
  putVariable(stored);
  services().setToken(0x1234, 5);
  // The call count is taken after setToken, so that call is excluded; LoadDefaults must then add
  // no block call at all.
  size_t callsBefore = services().calls().size();
  struct Protocol {
    EFI_STATUS(EFIAPI *LoadDefaults)(void);
  } *protocol = nullptr;
  ASSERT_EQ(fw_->handles().locateProtocol(&defaultsProtocolGuid, nullptr, reinterpret_cast<void **>(&protocol)),
            EFI_SUCCESS);
  EFI_STATUS status = EFI_LOAD_ERROR;
  inFirmware([&] { status = protocol->LoadDefaults(); });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(variableBytes()[229], 15);
  EXPECT_EQ(services().calls().size(), callsBefore);
}

} // namespace
} // namespace kvo::test
