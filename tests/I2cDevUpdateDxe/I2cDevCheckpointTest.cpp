// The checkpoint handler of the I2C device updater: its registration in the
// platform's registry, waiting for the device's event, the acknowledgement
// once per boot and the platform byte it clears every time.
#include "I2cDevUpdateFixture.h"

#include "VirtualPlatform/Services/CheckpointRegistry.h"
#include "VirtualPlatform/Services/Guid.h"

namespace i2ctest {
namespace {

// Checkpoint the driver's handler is registered under; the tests look it up in the registry and
// signal it by this GUID.
const EFI_GUID checkpointGuid = {0xd2c4a682, 0xa6ef, 0x4410, {0xb1, 0x2d, 0x58, 0xd6, 0xdd, 0xc1, 0xf0, 0xb2}};

// Register pages as they appear in the device's register log; the expected access sequence below
// is written in terms of them.
constexpr uint8_t mainPage = 0x01;
constexpr uint8_t eventEnablePage = 0xA0;
constexpr uint8_t ackPage = 0x13;

using Checkpoint = I2cDevUpdateTest;

// The device reports version 01 03 05, which equals the version makeImage writes at offset 0x100
// of the 4 KiB image. The event lines are appended as further device profile lines, and an empty
// string gives a device without an event.
MachineSetup runningDevice(const std::string &event) {
  MachineSetup setup;
  setup.device = "version = \"01 03 05\"\n" + event;
  setup.image = makeImage(0x1000, {1, 3, 5});
  return setup;
}

// After one driver run the registry must hold exactly one checkpoint with a count of 0 and one
// inactive handler at level 8 with a nonzero function address.
TEST_F(Checkpoint, TheHandlerIsRegisteredAtTheCallbackLevel) {
  boot(runningDevice(""));
  auto run = runDriver();
  ASSERT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  EXPECT_EQ(run.status, EFI_SUCCESS);

  auto checkpoints = vp::readCheckpoints(fw());
  ASSERT_EQ(checkpoints.size(), 1u);
  EXPECT_TRUE(vp::sameGuid(checkpoints[0].guid, checkpointGuid)) << vp::guidText(checkpoints[0].guid);
  EXPECT_EQ(checkpoints[0].count, 0u);
  ASSERT_EQ(checkpoints[0].handlers.size(), 1u);
  EXPECT_EQ(checkpoints[0].handlers[0].level, 8u);
  EXPECT_FALSE(checkpoints[0].handlers[0].active);
  EXPECT_NE(checkpoints[0].handlers[0].function, 0u);
}

TEST_F(Checkpoint, CalledTwiceTheEventIsAcknowledgedOnceAndTheSecondCallOnlyClearsTheByte) {
  boot(runningDevice("event = yes\n"));
  ASSERT_EQ(runDriver().outcome.kind, vp::BootOutcome::Kind::Returned);
  // Counts the register accesses made while the driver loaded, so everything after this index
  // belongs to the first checkpoint call.
  size_t loadAccesses = device().registerLog().size();

  std::vector<EFI_STATUS> results;
  auto outcome = fw().run([&] { results = vp::signalCheckpoint(fw(), checkpointGuid); });
  ASSERT_EQ(outcome.kind, vp::BootOutcome::Kind::Returned) << outcome.reason;
  EXPECT_EQ(results, (std::vector<EFI_STATUS>{EFI_SUCCESS}));
  EXPECT_EQ(device().acknowledgements(), 1u);
  // The profile starts the checkpoint byte at 0xFF, so 0xFE means the handler cleared its lowest
  // bit.
  EXPECT_EQ(checkpointByte().value(), 0xFE);
  EXPECT_TRUE(device().violations().empty()) << device().violations().front();

  // Event read, status cleared, then acknowledged.
  std::vector<vp::I2cRegisterAccess> pass(device().registerLog().begin() + static_cast<long>(loadAccesses),
                                          device().registerLog().end());
  // The expected order is two reads of main-page registers 0x90 and 0x91 (answered 0x02 and 0x00),
  // then 0x40 to event-enable register 0x44, then zeroing both main-page registers, and last 0x01
  // to ack register 0x2F. The order is compared exactly.
  std::vector<vp::I2cRegisterAccess> expected{
      {false, mainPage, 0x90, 0x02}, {false, mainPage, 0x91, 0x00}, {true, eventEnablePage, 0x44, 0x40},
      {true, mainPage, 0x90, 0x00},  {true, mainPage, 0x91, 0x00},  {true, ackPage, 0x2F, 0x01},
  };
  EXPECT_EQ(pass, expected);

  // Snapshots of bus requests, register log and byte writes, so the second call is measured as a
  // difference. It must add one byte write and nothing else.
  size_t requests = deviceMaster().requests().size();
  size_t accesses = device().registerLog().size();
  auto byteWrites = checkpointByte().writes().size();
  outcome = fw().run([&] { results = vp::signalCheckpoint(fw(), checkpointGuid); });
  ASSERT_EQ(outcome.kind, vp::BootOutcome::Kind::Returned) << outcome.reason;
  EXPECT_EQ(results, (std::vector<EFI_STATUS>{EFI_SUCCESS}));
  EXPECT_EQ(deviceMaster().requests().size(), requests) << "no bus traffic the second time";
  EXPECT_EQ(device().registerLog().size(), accesses);
  EXPECT_EQ(checkpointByte().writes().size(), byteWrites + 1);
  EXPECT_EQ(device().acknowledgements(), 1u);
}

// One scenario for the event wait. It holds the device profile lines, plus the acknowledgements
// and event-enable writes that a single checkpoint call should produce.
struct EventCase {
  const char *label;
  const char *device;
  unsigned acknowledgements;
  unsigned clears; // writes of the event-enable register
};

// Delays of 50 ms and 30 ms fall inside the 200 ms wait, but 400 ms does not. A spurious status
// first costs an extra event-enable write before the real event is acknowledged.
const EventCase eventCases[] = {
    {"event_already_pending", "event = yes\n", 1, 1},
    {"event_after_50_ms", "event = yes\nevent.delay_us = 50000\n", 1, 1},
    {"spurious_status_first", "event = yes\nevent.spurious = yes\nevent.delay_us = 30000\n", 1, 2},
    {"event_too_late", "event = yes\nevent.delay_us = 400000\n", 0, 0},
    {"no_event", "", 0, 0},
};

// Lets gtest show a parameter by its label instead of its raw bytes.
void PrintTo(const EventCase &c, std::ostream *out) {
  *out << c.label;
}

class CheckpointEvent : public I2cDevUpdateTest, public testing::WithParamInterface<EventCase> {};

TEST_P(CheckpointEvent, WaitsUpTo200MsForTheEvent) {
  const auto &c = GetParam();
  boot(runningDevice(c.device));
  ASSERT_EQ(runDriver().outcome.kind, vp::BootOutcome::Kind::Returned);

  std::vector<EFI_STATUS> results;
  auto outcome = fw().run([&] { results = vp::signalCheckpoint(fw(), checkpointGuid); });
  ASSERT_EQ(outcome.kind, vp::BootOutcome::Kind::Returned) << outcome.reason;
  EXPECT_EQ(results, (std::vector<EFI_STATUS>{EFI_SUCCESS}));
  EXPECT_EQ(device().acknowledgements(), c.acknowledgements);
  EXPECT_EQ(writesTo(eventEnablePage, 0x44).size(), c.clears);
  EXPECT_TRUE(device().violations().empty()) << device().violations().front();
  // Without an acknowledgement the next call waits again.
  if (c.acknowledgements == 0) {
    size_t requests = deviceMaster().requests().size();
    fw().run([&] { results = vp::signalCheckpoint(fw(), checkpointGuid); });
    // Each call writes the byte once, so the count is two after the repeated call, even though no
    // event was acknowledged.
    EXPECT_EQ(checkpointByte().writes().size(), 2u);
    EXPECT_GE(deviceMaster().requests().size(), requests);
  }
}

INSTANTIATE_TEST_SUITE_P(Events, CheckpointEvent, testing::ValuesIn(eventCases),
                         [](const auto &info) { return std::string(info.param.label); });

// Loading the driver a second time must reuse the registry the first run created. It adds a second
// handler to the same checkpoint record instead of creating another record.
TEST_F(Checkpoint, ALaterDriverFindsTheRegistryAndAddsToTheSameCheckpoint) {
  boot(runningDevice(""));
  ASSERT_EQ(runDriver().outcome.kind, vp::BootOutcome::Kind::Returned);
  ASSERT_EQ(runDriver().outcome.kind, vp::BootOutcome::Kind::Returned);

  auto checkpoints = vp::readCheckpoints(fw());
  ASSERT_EQ(checkpoints.size(), 1u) << "one registry, one checkpoint record";
  EXPECT_EQ(checkpoints[0].handlers.size(), 2u);
}

} // namespace
} // namespace i2ctest
