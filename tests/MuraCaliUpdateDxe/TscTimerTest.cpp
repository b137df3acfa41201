// The shared TSC timer: frequency from the current P-state, published once
// per boot in the configuration table and reused by later drivers.
#include "SmallDriverFixture.h"

namespace kvo::test {
namespace {

// Status register of the current P-state; only its bits 2 to 0 select one of the eight definitions
// that follow it.
constexpr uint32_t pstateStatus = 0xC0010063;
// First of eight consecutive P-state definition MSRs; definition n sits at this address plus n.
constexpr uint32_t pstateDef0 = 0xC0010064;

// Overwrites an MSR already in the profile in place and appends only unknown addresses, so each
// address keeps a single entry.
void setMsr(vp::ProfileData &profile, uint32_t address, uint64_t value) {
  for (auto &msr : profile.msrs) {
    if (msr.address == address) {
      msr.value = value;
      return;
    }
  }
  profile.msrs.push_back({address, value});
}

// Counts trace records that read the given MSR; the comparison adds 0 or 1 per record.
size_t msrReads(const std::vector<vp::TraceRecord> &records, uint32_t address) {
  size_t count = 0;
  for (const auto &record : records)
    count += record.kind == vp::TraceKind::MsrRead && record.address == address;
  return count;
}

struct PStateCase {
  const char *label;
  uint64_t currentPState; // MSR 0xC0010063
  uint64_t definition;    // of the current P-state
  uint64_t expectedHz;
};

void PrintTo(const PStateCase &c, std::ostream *out) {
  *out << c.label;
}

class TscFrequency : public SmallDriverTest, public ::testing::WithParamInterface<PStateCase> {};

TEST_P(TscFrequency, ComesFromTheCurrentPStateRoundedTo100MHz) {
  const auto &c = GetParam();
  // Index of the definition the driver must read, e.g. status 0xF9 gives 1.
  const uint32_t current = static_cast<uint32_t>(c.currentPState & 7);
  boot(defaultProfileText(), [&](vp::ProfileData &profile) {
    setMsr(profile, pstateStatus, c.currentPState);
    // Every other definition gets 0x0A01, which yields a different frequency, so reading the wrong
    // MSR fails the value check.
    for (uint32_t n = 0; n < 8; ++n)
      setMsr(profile, pstateDef0 + n, n == current ? c.definition : 0x0A01);
  });
  start("CardReaderInitDxe");

  auto *table = static_cast<uint64_t *>(configurationTable(tscFrequencyGuid));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(*table, c.expectedHz);
  auto records = traced({vp::TraceKind::MsrRead});
  // One read of each needed MSR shows the driver computed the value once.
  EXPECT_EQ(msrReads(records, pstateStatus), 1u);
  EXPECT_EQ(msrReads(records, pstateDef0 + current), 1u);
}

// Expected values follow low byte × 200 / next byte in MHz, rounded to the nearest 100 MHz with
// halves going up: 0x0A7B is 123 × 200 / 10 = 2460 MHz, giving 2.5 GHz, and 0x15FF gives about
// 2428.6 MHz, giving 2.4 GHz; definition bits above the low two bytes do not count.
INSTANTIATE_TEST_SUITE_P(
    Timer, TscFrequency,
    ::testing::Values(PStateCase{"Fid64Did0A", 0, 0x0A64, 2'000'000'000},             // 100 x 200 / 10
                      PStateCase{"Fid7BRoundsUp", 0, 0x0A7B, 2'500'000'000},          // 2460 MHz
                      PStateCase{"Exactly2450RoundsUp", 1, 0x14F5, 2'500'000'000},    // 245 x 200 / 20
                      PStateCase{"Fraction2428RoundsDown", 2, 0x15FF, 2'400'000'000}, // 255 x 200 / 21
                      PStateCase{"UpperBitsIgnored", 7, 0x8000000000000A5Aull, 1'800'000'000},
                      PStateCase{"StatusUsesBits2To0Only", 0xF9, 0x0A64, 2'000'000'000}),
    [](const auto &info) { return std::string(info.param.label); });

class TscTimer : public SmallDriverTest {};

// With a frequency already published, both drivers reuse that same table entry, add no second one
// and read no MSR.
TEST_F(TscTimer, PublishedFrequencyIsUsedWithoutReadingMsrs) {
  boot();
  publishTscFrequency(1'800'000'000);
  auto *published = configurationTable(tscFrequencyGuid);
  start("CardReaderInitDxe");
  start("MuraCaliUpdateDxe");

  EXPECT_EQ(configurationTable(tscFrequencyGuid), published);
  EXPECT_EQ(*static_cast<uint64_t *>(published), 1'800'000'000u);
  EXPECT_EQ(configurationTableCount(tscFrequencyGuid), 1u);
  EXPECT_TRUE(traced({vp::TraceKind::MsrRead}).empty());
}

// Status 1 at boot fixes the frequency for the whole boot; switching to P-state 0 afterwards must
// neither change the table nor cause a second status read.
TEST_F(TscTimer, FirstDriverPublishesAndLaterDriversReuseIt) {
  boot(defaultProfileText(), [](vp::ProfileData &profile) { setMsr(profile, pstateStatus, 1); });
  start("CardReaderInitDxe");
  // The P-state changes before the next driver loads: it must still agree with the first.
  fw_->machine().cpu().writeMsr(pstateStatus, 0);
  start("MuraCaliUpdateDxe");

  EXPECT_EQ(configurationTableCount(tscFrequencyGuid), 1u);
  EXPECT_EQ(*static_cast<uint64_t *>(configurationTable(tscFrequencyGuid)), 2'000'000'000u);
  EXPECT_EQ(msrReads(traced({vp::TraceKind::MsrRead}), pstateStatus), 1u);
  // The table lives in boot-services memory that nobody frees.
  bool kept = false;
  // Looks for an unfreed 8-byte allocation at the table's address, since the table must outlive
  // the driver that made it.
  for (const auto &leak : fw_->leaks())
    kept |= leak.address == reinterpret_cast<uint64_t>(configurationTable(tscFrequencyGuid)) && leak.bytes == 8;
  EXPECT_TRUE(kept);
}

// Definition 2 gets a zero divisor byte, so no frequency can be computed and nothing may be
// published.
TEST_F(TscTimer, DivisorIdZeroPublishesNothingAndDoesNotFault) {
  boot(defaultProfileText(), [](vp::ProfileData &profile) { setMsr(profile, pstateDef0 + 2, 0x0064); });
  start("CardReaderInitDxe");
  start("MuraCaliUpdateDxe");

  EXPECT_EQ(configurationTable(tscFrequencyGuid), nullptr);
  // Each driver tries again for itself.
  EXPECT_EQ(msrReads(traced({vp::TraceKind::MsrRead}), pstateStatus), 2u);
}

} // namespace
} // namespace kvo::test
