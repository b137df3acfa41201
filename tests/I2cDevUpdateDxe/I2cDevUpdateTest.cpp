// The I2C device updater at load: the recovery and versioned decisions, the
// version comparison, the image placement in the device's flash, the size
// limits, a verify mismatch, a device that stops answering and updates given
// up on a slow device; each across the reset into the next boot where one
// happens.
#include "I2cDevUpdateFixture.h"

#include <algorithm>

#include "VirtualPlatform/Services/CheckpointRegistry.h"

namespace i2ctest {
namespace {

// Page and register numbers as the device model logs them; the tests match raw log entries against
// these, so they must agree with that model.
constexpr uint8_t mainPage = 0x01;
constexpr uint8_t regStatus = 0x05;
constexpr uint8_t regAddressHigh = 0x0F;
constexpr uint8_t regAddressLow = 0x10;
constexpr uint8_t regCommand = 0x33;
constexpr uint8_t regVersion = 0x98;
constexpr uint8_t regBuild = 0x99;
constexpr uint8_t regFlashOpen = 0x4B;
constexpr uint8_t regUpdateMode = 0x89;

// Identifies the checkpoint that the driver's handler is registered for; signalCheckpoint below
// passes it to the platform.
const EFI_GUID checkpointGuid = {0xd2c4a682, 0xa6ef, 0x4410, {0xb1, 0x2d, 0x58, 0xd6, 0xdd, 0xc1, 0xf0, 0xb2}};

// A run counts as a full reset only if the boot ended in a reset, that reset was cold, and its
// reason text contains the write "0xcf9 = 0x0e"; a warm reset, or a cold one by any other path,
// fails every test that asserts on this.
bool isFullReset(const vp::BootOutcome &outcome) {
  return outcome.kind == vp::BootOutcome::Kind::Reset && outcome.reset == vp::ResetType::Cold &&
         outcome.reason.find("0xcf9 = 0x0e") != std::string::npos;
}

using Update = I2cDevUpdateTest;

// The device is blank and the inhibit PCD is set, yet the device is still programmed. The first
// run must end in the full reset, and the next boot must find the device running the image's
// version with nothing left for the driver to do.
TEST_F(Update, RecoveryReprogramsADeviceThatNeverReportsRunningAndTheNextBootRunsTheImage) {
  MachineSetup setup;
  setup.device = "firmware = blank\n";
  setup.inhibit = 1; // recovery ignores the setting
  setup.image = makeImage(0x6000, {0, 0, 1});
  boot(setup);

  auto run = runDriver();
  // ASSERT rather than EXPECT, because without the reset the flash and reboot checks below have
  // nothing to check.
  ASSERT_TRUE(isFullReset(run.outcome)) << run.outcome.reason;
  // Three status reads decide; no version comparison, no setting read.
  const auto &log = device().registerLog();
  // The first three log entries must be status reads returning 0x00; three such answers in a row
  // are what choose recovery here.
  ASSERT_GE(log.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i], (vp::I2cRegisterAccess{false, mainPage, regStatus, 0x00})) << i;
  }
  EXPECT_TRUE(readsOf(mainPage, regVersion).empty());
  EXPECT_TRUE(readsOf(mainPage, regBuild).empty());
  // Recovery never reads the setting, which is why inhibit = 1 above does not stop the update.
  EXPECT_EQ(inhibitPcd().reads(), 0u);
  // The embedded controller must receive 0xC8 and then 0xC9, exactly these two and in this order.
  EXPECT_EQ(ec().commands(), (Bytes{0xC8, 0xC9}));
  EXPECT_TRUE(device().violations().empty()) << device().violations().front();
  EXPECT_EQ(region(), expectedRegion(*setup.image));
  // Programming must end with the flash protected again, not just with the right contents.
  EXPECT_EQ(device().flashStatus(), vp::I2cFlashDevice::flashProtected);

  // The 10 ms between the status reads are TSC waits, not Stall.
  reboot();
  EXPECT_TRUE(device().running());
  // The version comes from the bytes that makeImage put at 0x100 of the image.
  EXPECT_EQ(device().version(), (Version{0, 0, 1}));
  run = runDriver();
  EXPECT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  EXPECT_EQ(run.status, EFI_SUCCESS);
  // The second run sees the device running at the image's own version, so it programs nothing and
  // sends the embedded controller nothing.
  EXPECT_EQ(programCommands(), 0u);
  EXPECT_TRUE(ec().commands().empty());
}

TEST_F(Update, RunningStatusOnTheSecondTryTakesTheVersionedPath) {
  MachineSetup setup;
  // The first status read answers 0x00 and the second 0xF2, which the device reports as running;
  // this tests that a slow start is not mistaken for a blank device.
  setup.device = "version = \"01 03 05\"\nstatus.early = \"00\"\nstatus.running = 0xF2\n";
  setup.image = makeImage(0x8000, {1, 3, 6});
  boot(setup);

  auto run = runDriver();
  ASSERT_TRUE(isFullReset(run.outcome)) << run.outcome.reason;
  auto statusReads = readsOf(mainPage, regStatus);
  ASSERT_GE(statusReads.size(), 2u);
  EXPECT_EQ(statusReads[0].value, 0x00);
  EXPECT_EQ(statusReads[1].value, 0xF2);
  // The decision took two reads: the version registers come right after them.
  const auto &log = device().registerLog();
  ASSERT_GE(log.size(), 4u);
  // The device's version 01 03 05 is read back as 0x13 from the version register (01 in the high
  // nibble, 03 in the low) and 0x05 from the build register.
  EXPECT_EQ(log[2], (vp::I2cRegisterAccess{false, mainPage, regVersion, 0x13}));
  EXPECT_EQ(log[3], (vp::I2cRegisterAccess{false, mainPage, regBuild, 0x05}));
  // The versioned path reads the setting exactly once.
  EXPECT_EQ(inhibitPcd().reads(), 1u);

  reboot();
  EXPECT_EQ(device().version(), (Version{1, 3, 6}));
  run = runDriver();
  EXPECT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  EXPECT_EQ(programCommands(), 0u);
}

// The image version to offer, the inhibit PCD value, and whether the driver is expected to update
// the 1.3.5 device.
struct VersionCase {
  const char *label;
  Version image;
  uint8_t inhibit;
  bool updates;
};

// Comparison goes major, then minor, then build: 1.2.9 loses to 1.3.5 despite its larger build.
// Only a strictly newer image with inhibit 0 updates; an equal version does not.
const VersionCase versionCases[] = {
    {"same_version", {1, 3, 5}, 0, false},
    {"newer_build", {1, 3, 6}, 0, true},
    {"older_minor_newer_build", {1, 2, 9}, 0, false},
    {"newer_major", {2, 0, 0}, 0, true},
    {"older_build", {1, 3, 4}, 0, false},
    {"newer_but_inhibited", {1, 3, 6}, 1, false},
};

// gtest prints the label in failure messages instead of dumping the struct's bytes.
void PrintTo(const VersionCase &c, std::ostream *out) {
  *out << c.label;
}

class VersionComparison : public I2cDevUpdateTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionComparison, DeviceOneThreeBuildFiveAgainstTheImage) {
  const auto &c = GetParam();
  MachineSetup setup;
  setup.device = "version = \"01 03 05\"\n";
  // 0x1000 bytes fits the region and holds the version at 0x100, so only the version and the
  // setting decide.
  setup.image = makeImage(0x1000, c.image);
  setup.inhibit = c.inhibit;
  boot(setup);
  auto before = region();

  auto run = runDriver();
  if (!c.updates) {
    EXPECT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
    EXPECT_EQ(run.status, EFI_SUCCESS);
    EXPECT_TRUE(ec().commands().empty());
    EXPECT_EQ(programCommands(), 0u);
    EXPECT_EQ(region(), before);
    // The version register is read once with inhibit 0 and never with inhibit 1, so the setting is
    // checked before the device's version is read.
    EXPECT_EQ(readsOf(mainPage, regVersion).size(), c.inhibit ? 0u : 1u);
    return;
  }
  ASSERT_TRUE(isFullReset(run.outcome)) << run.outcome.reason;
  reboot();
  EXPECT_EQ(device().version(), c.image);
}

// The generated test names come from the labels, so each label must be unique and consist only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, VersionComparison, testing::ValuesIn(versionCases),
                         [](const auto &info) { return std::string(info.param.label); });

// programs is the total number of program commands expected; partialAtFinalAddress says whether
// the last two both target finalBlock.
struct SizeCase {
  const char *label;
  size_t size;
  size_t programs; // full blocks + partial block + final block
  bool partialAtFinalAddress;
};

// Blocks are 32 bytes (finalBlock 0x8FE0 is regionEnd 0x9000 minus 32). A full 0x8000 image takes
// 1025 commands, two of them at 0x8FE0; 0x7F10 takes 1017, and one byte more (0x7F11) takes 1018.
const SizeCase sizeCases[] = {
    {"full_region_0x8000", 0x8000, 1023 + 1 + 1, true},
    {"tail_of_16_0x7F10", 0x7F10, 1016 + 0 + 1, false},
    {"tail_of_17_0x7F11", 0x7F11, 1016 + 1 + 1, false},
    {"tail_of_1_0x7F01", 0x7F01, 1016 + 0 + 1, false},
    {"shortest_16", 16, 0 + 0 + 1, false},
};

void PrintTo(const SizeCase &c, std::ostream *out) {
  *out << c.label;
}

class ImagePlacement : public I2cDevUpdateTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(ImagePlacement, BlocksFinalBlockAndFlashContentsAfterTheReset) {
  const auto &c = GetParam();
  MachineSetup setup;
  setup.device = "firmware = blank\n";
  setup.image = makeImage(c.size, {4, 5, 6}, 3);
  boot(setup);
  // Snapshot of the whole flash before the run, so that bytes outside the region can be compared
  // after the reboot.
  Bytes outside(device().flash().begin(), device().flash().end());

  auto run = runDriver();
  ASSERT_TRUE(isFullReset(run.outcome)) << run.outcome.reason;
  EXPECT_EQ(programCommands(), c.programs);
  EXPECT_TRUE(device().violations().empty()) << device().violations().front();

  // Addresses of the program commands: the last one is always the final block.
  std::vector<uint32_t> programAddresses;
  // The two address registers latch the high and low bytes, and each 0x01 written to the command
  // register programs at the last latched pair: 0x8F and 0xE0 give 0x8FE0.
  uint32_t high = 0, low = 0;
  for (const auto &access : device().registerLog()) {
    if (!access.write || access.page != mainPage) {
      continue;
    }
    if (access.reg == regAddressHigh) {
      high = access.value;
    } else if (access.reg == regAddressLow) {
      low = access.value;
    } else if (access.reg == regCommand && access.value == 0x01) {
      programAddresses.push_back(high << 8 | low);
    }
  }
  ASSERT_FALSE(programAddresses.empty());
  // Programming starts at regionBase, except for images shorter than 32 bytes (the 16-byte case),
  // whose only command is the final block.
  EXPECT_EQ(programAddresses.front(), c.size >= 32 ? regionBase : finalBlock);
  EXPECT_EQ(programAddresses.back(), finalBlock);
  if (c.partialAtFinalAddress) {
    // For the full region the block at 0x8FE0 is programmed twice: once as the partial block and
    // again as the final block.
    EXPECT_EQ(programAddresses[programAddresses.size() - 2], finalBlock);
  }

  reboot();
  EXPECT_EQ(region(), expectedRegion(*setup.image));
  auto flash = device().flash();
  // Both the 0x1000 bytes below the region and everything from regionEnd up must be exactly as
  // they were before the run.
  EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + regionBase, outside.begin()))
      << "the device's boot code below the region changed";
  EXPECT_TRUE(std::equal(flash.begin() + regionEnd, flash.end(), outside.begin() + regionEnd))
      << "the flash above the region changed";
  EXPECT_TRUE(device().running());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImagePlacement, testing::ValuesIn(sizeCases),
                         [](const auto &info) { return std::string(info.param.label); });

struct RejectCase {
  const char *label;
  size_t size;
  const char *device;
};

// 0x8001 is one byte over the 0x8000 region and 15 is below the 16-byte tail. 0x102 cannot hold
// the three version bytes at 0x100..0x102, which need 0x103 bytes; that matters only on the
// versioned path.
const RejectCase rejectCases[] = {
    {"larger_than_the_region_recovery", 0x8001, "firmware = blank\n"},
    {"shorter_than_the_final_block_recovery", 15, "firmware = blank\n"},
    {"larger_than_the_region_versioned", 0x8001, "version = \"01 03 05\"\n"},
    {"too_short_for_its_version_versioned", 0x102, "version = \"01 03 05\"\n"},
};

void PrintTo(const RejectCase &c, std::ostream *out) {
  *out << c.label;
}

class ImageSizeLimits : public I2cDevUpdateTest, public testing::WithParamInterface<RejectCase> {};

TEST_P(ImageSizeLimits, RejectedWithoutTouchingTheDevice) {
  const auto &c = GetParam();
  MachineSetup setup;
  setup.device = c.device;
  setup.image = makeImage(c.size, {9, 9, 9});
  boot(setup);
  auto before = region();

  auto run = runDriver();
  EXPECT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  EXPECT_EQ(run.status, EFI_SUCCESS);
  // Only the status reads of the decision reached the device.
  for (const auto &access : device().registerLog()) {
    // The expected entry takes its value from the access itself, so any status value passes; any
    // other register, write or page fails.
    EXPECT_EQ(access, (vp::I2cRegisterAccess{false, mainPage, regStatus, access.value}));
  }
  EXPECT_TRUE(ec().commands().empty());
  // Rejection happens before the embedded controller is even polled.
  EXPECT_EQ(ec().statusReads(), 0u);
  EXPECT_EQ(region(), before);
  EXPECT_NE(fw().serialOutput().find("does not fit the device"), std::string::npos) << fw().serialOutput();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageSizeLimits, testing::ValuesIn(rejectCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(Update, OnlyTheControllerWhosePathStartsWithTheMemoryMappedNodeIsUsed) {
  MachineSetup setup;
  // The image's version equals the device's 1.3.5, so the run returns without updating, and only
  // the choice of controller is under test.
  setup.image = makeImage(0x1000, {1, 3, 5});
  boot(setup);

  auto run = runDriver();
  EXPECT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  auto all = masters();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0]->requests().empty()) << "controller at another address";
  EXPECT_TRUE(all[1]->requests().empty()) << "controller whose path starts with a PCI node";
  EXPECT_FALSE(all[2]->requests().empty());
  // Only the controller in use gets its bus set to 400 kHz; the controller at another address
  // keeps the model's default.
  EXPECT_EQ(all[0]->busFrequency(), vp::I2cMasterModel::defaultFrequency);
  EXPECT_EQ(all[2]->busFrequency(), 400000u);
}

TEST_F(Update, WithoutTheImageNothingIsTouchedAndTheHandlerIsStillRegistered) {
  MachineSetup setup;
  setup.device = "firmware = blank\n";
  boot(setup);

  auto run = runDriver();
  EXPECT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  EXPECT_EQ(run.status, EFI_SUCCESS);
  // Exactly the three status reads of the recovery decision reach the device; without an image
  // file nothing else is sent.
  EXPECT_EQ(device().registerLog().size(), 3u);
  EXPECT_TRUE(ec().commands().empty());
}

TEST_F(Update, AVerifyMismatchProtectsTheFlashAgainAndStillResets) {
  MachineSetup setup;
  setup.device = "firmware = blank\nstuck.byte = 0x2345\n";
  setup.image = makeImage(0x4000, {1, 0, 0});
  // The stuck byte at flash 0x2345 sits at region offset 0x1345; the image byte there must be
  // non-zero for the verify to find a mismatch.
  ASSERT_NE((*setup.image)[0x1345], 0x00);
  boot(setup);

  auto run = runDriver();
  ASSERT_TRUE(isFullReset(run.outcome)) << run.outcome.reason;
  // Programming stopped at the block holding the bad byte.
  auto programs = programCommands();
  // 0x1345 / 32 = 154 (0x9A), and block 154 covers 0x1340..0x135F, so 155 blocks are programmed,
  // the last being the one holding the bad byte.
  EXPECT_EQ(programs, 0x1345u / 32 + 1);
  EXPECT_EQ(device().flashStatus(), vp::I2cFlashDevice::flashProtected);
  auto openWrites = writesTo(mainPage, 0x4B);
  ASSERT_FALSE(openWrites.empty());
  EXPECT_EQ(openWrites.back().value & 0x01, 0) << "the flash must be closed to the host again";
  // The saved control register is written back before the reset.
  auto control = writesTo(0x31, 0x40);
  ASSERT_EQ(control.size(), 2u);
  EXPECT_EQ(control[0].value, 0x3F & ~0x20);
  EXPECT_EQ(control[1].value, 0x3F);
  EXPECT_TRUE(device().violations().empty()) << device().violations().front();

  reboot();
  // The reset still happened, but the device did not come up running after it.
  EXPECT_FALSE(device().running()) << "the program was never completed";
}

// Statuses the checkpoint handler returns when the platform signals its checkpoint.
std::vector<EFI_STATUS> signalCheckpoint(vp::Firmware &firmware) {
  // Running the signal inside firmware.run turns a reset or hang in the handler into an outcome;
  // each registered handler contributes one status.
  std::vector<EFI_STATUS> results;
  auto outcome = firmware.run([&] { results = vp::signalCheckpoint(firmware, checkpointGuid); });
  EXPECT_EQ(outcome.kind, vp::BootOutcome::Kind::Returned) << outcome.reason;
  return results;
}

TEST_F(Update, ADeviceThatDropsOffTheBusEndsTheUpdateWithoutAResetAndTheBootGoesOn) {
  MachineSetup setup;
  setup.device = "firmware = blank\ndrop.after = 600\n";
  setup.image = makeImage(0x8000, {1, 0, 0});
  boot(setup);

  auto run = runDriver();
  EXPECT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  EXPECT_EQ(run.status, EFI_SUCCESS) << "the checkpoint handler is registered";
  EXPECT_NE(fw().serialOutput().find("stopped answering, no reset"), std::string::npos) << fw().serialOutput();
  // The run must write no POST codes at all.
  EXPECT_TRUE(fw().machine().trace().postCodes().empty());
  // More than 25,000 requests beyond the device's 600 show that the controller kept being polled
  // after the device went silent.
  EXPECT_GT(deviceMaster().requests().size(), 600u + 25000u) << "the ready wait kept polling for a while";
  // Exactly one handler answers the checkpoint, and it reports EFI_TIMEOUT.
  EXPECT_EQ(signalCheckpoint(fw()), (std::vector<EFI_STATUS>{EFI_TIMEOUT}));
}

// A device that still answers but takes longer than the driver waits: the
// update is abandoned, and the device must not be left open.
struct AbandonCase {
  const char *label;
  std::string device;
  // Program commands issued before the abandonment; 0 means the erase stalled first.
  size_t programCommands; // blocks programmed before the update was given up
};

void PrintTo(const AbandonCase &c, std::ostream *out) {
  *out << c.label;
}

class AbandonedUpdate : public I2cDevUpdateTest, public testing::WithParamInterface<AbandonCase> {};

TEST_P(AbandonedUpdate, LeavesTheDeviceProtectedClosedAndOutOfUpdateModeWithoutAReset) {
  MachineSetup setup;
  setup.device = "firmware = blank\n" + GetParam().device;
  setup.image = makeImage(0x4000, {1, 0, 0});
  boot(setup);

  auto run = runDriver();
  ASSERT_EQ(run.outcome.kind, vp::BootOutcome::Kind::Returned) << run.outcome.reason;
  EXPECT_EQ(run.status, EFI_SUCCESS) << "the checkpoint handler is registered";
  EXPECT_EQ(programCommands(), GetParam().programCommands);
  EXPECT_EQ(device().flashStatus(), vp::I2cFlashDevice::flashProtected);
  auto openWrites = writesTo(mainPage, regFlashOpen);
  ASSERT_FALSE(openWrites.empty());
  EXPECT_EQ(openWrites.back().value & 0x01, 0) << "the flash must be closed to the host again";
  EXPECT_FALSE(device().updateMode());
  auto modeWrites = writesTo(mainPage, regUpdateMode);
  // Exactly two update-mode writes, entering and leaving, and the second clears bit 0x40.
  ASSERT_EQ(modeWrites.size(), 2u);
  EXPECT_EQ(modeWrites.back().value & 0x40, 0);
  // The control register is restored after the device has left update mode.
  EXPECT_EQ(device().controlRegister(), 0x3F);
  // The log is copied so that positions can be compared: leaving update mode must come before the
  // write restoring 0x3F to page 0x31 register 0x40.
  auto log = device().registerLog();
  auto modeLeft = std::find(log.begin(), log.end(), modeWrites.back());
  auto restored = std::find(log.begin(), log.end(), vp::I2cRegisterAccess{true, 0x31, 0x40, 0x3F});
  EXPECT_LT(modeLeft, restored);
  EXPECT_TRUE(device().violations().empty()) << device().violations().front();
  EXPECT_NE(fw().serialOutput().find("stopped answering, no reset"), std::string::npos) << fw().serialOutput();

  // The abandonment surfaces only when the checkpoint is signalled: the handler returns
  // EFI_TIMEOUT and prints the abandonment message.
  EXPECT_EQ(signalCheckpoint(fw()), (std::vector<EFI_STATUS>{EFI_TIMEOUT}));
  EXPECT_NE(fw().serialOutput().find("update at load was abandoned (Time out)"), std::string::npos)
      << fw().serialOutput();
}

// Erase times and slow_us are in microseconds. The third case programs the same 155 blocks as the
// verify-mismatch test before its fourth status write stalls.
INSTANTIATE_TEST_SUITE_P(
    Update, AbandonedUpdate,
    testing::Values(
        // The first sector erase outlasts the command wait.
        AbandonCase{"EraseTimeout", "erase.us = 6000000\n", 0},
        // An erase that outlasts both waits of the protect attempt as well.
        AbandonCase{"EraseOf20Seconds", "erase.us = 20000000\n", 0},
        // The fourth status write (the re-protect after the mismatch at 0x2345) outlasts the command wait.
        AbandonCase{"ReprotectAfterMismatchTimeout",
                    "stuck.byte = 0x2345\nstatus.slow_write = 4\nstatus.slow_us = 6000000\n", 0x1345u / 32 + 1}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(Update, WhatTheEmbeddedControllerHasToSayIsReadAndDroppedBeforeTheCommands) {
  MachineSetup setup;
  setup.device = "firmware = blank\n";
  setup.ec = "pending = \"11 22\"\n";
  // A 0x100-byte image is too short for a version, which recovery does not need.
  setup.image = makeImage(0x100, {0, 0, 0});
  boot(setup);

  auto run = runDriver();
  ASSERT_TRUE(isFullReset(run.outcome)) << run.outcome.reason;
  EXPECT_EQ(ec().commands(), (Bytes{0xC8, 0xC9}));
  // The pending bytes 0x11 and 0x22 are read out before 0xC8 and 0xC9 are sent.
  EXPECT_EQ(ec().dataRead(), (Bytes{0x11, 0x22}));
}

} // namespace
} // namespace i2ctest
