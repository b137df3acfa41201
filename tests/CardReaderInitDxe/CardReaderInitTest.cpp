// Card-reader initialisation through the virtual platform: nothing before
// PCI enumeration, the 15 settings with one boot-script entry each after it,
// and the same registers again after an S3 resume.
#include "SmallDriverFixture.h"

#include "VirtualPlatform/Devices/CardReader/CardReader.h"
#include "VirtualPlatform/Services/BootScript.h"
#include "VirtualPlatform/Services/PciEnumeration.h"

namespace kvo::test {
namespace {

// One 32-bit configuration write as seen on the bus or in the script: register offset and value,
// compared member by member.
struct RegisterWrite {
  uint16_t offset;
  uint32_t value;
  bool operator==(const RegisterWrite &) const = default;
};

// Formats a write as {0xoffset, 0xvalue} for gtest failure messages. The longest output, 4 hex
// digits plus 8, is 20 characters plus the terminator, well inside the 40-byte buffer.
std::ostream &operator<<(std::ostream &out, const RegisterWrite &write) {
  char text[40];
  std::snprintf(text, sizeof text, "{0x%x, 0x%08x}", write.offset, write.value);
  return out << text;
}

// Power-on values chosen so that every read-modify-write shows which bits it keeps.
constexpr const char *controllerRegisters = "reg.0xD0 = 0x80000001\n"
                                            "reg.0xFC = 0xFFFFFFFF\n"
                                            "reg.0x234 = 0xFFFFFFFF\n"
                                            "reg.0x304 = 0xFFFFFFFF\n"
                                            "reg.0x300 = 0x12345678\n"
                                            "reg.0x90 = 0x00000003\n"
                                            "reg.0x3E0 = 0x00000001\n";

// What the controller must receive, in order, from those power-on values.
const std::vector<RegisterWrite> expectedWrites = {
    {0xD0, 0x00000001},  {0x2C, 0x17761E44},  {0x3E0, 0x20000001}, {0xFC, 0xFFFEFFFF}, {0xA8, 0x00000400},
    {0x234, 0xF009F009}, {0x3F4, 0x0000000A}, {0x248, 0x0000000A}, {0x90, 0x00000103}, {0x300, 0x12345655},
    {0x300, 0x12346655}, {0x304, 0xFFFFAAD9}, {0x308, 0x00C00000}, {0x68, 0x00000C00}, {0xD0, 0x80000001},
};

// Inserts the extra register lines right after the controller's device line in the default
// profile, so they set that controller's power-on registers.
std::string profileWithController(const std::string &extra = controllerRegisters) {
  return edit(defaultProfileText(), "device = 0x8621\n", std::string("device = 0x8621\n") + extra);
}

class CardReaderInit : public SmallDriverTest {
protected:
  // Assumes the profile carries a card reader; the found pointer is dereferenced without a check.
  vp::CardReader &reader() { return *fw_->machine().findDevice<vp::CardReader>(); }

  void finishEnumeration() {
    inFirmware([&] { vp::finishPciEnumeration(*fw_); });
  }

  // Configuration writes that reached the controller's function, in order.
  std::vector<RegisterWrite> controllerWrites(uint8_t bus) {
    std::vector<RegisterWrite> writes;
    for (const auto &record : traced({vp::TraceKind::PciWrite})) {
      // Only function 0 of device 0 on the bridge's secondary bus counts; writes to the bridge
      // itself are left out.
      if (vp::Trace::pciAddress(record) == vp::PciAddress{bus, 0, 0}) {
        EXPECT_EQ(record.width, 4);
        writes.push_back({vp::Trace::pciOffset(record), static_cast<uint32_t>(record.value)});
      }
    }
    return writes;
  }

  // Converts script entries to the same form while checking that each is one 4-byte PCI write to
  // device 0 function 0 on the bus. This lets the script be compared one for one with the bus
  // trace.
  static std::vector<RegisterWrite> scriptWrites(const std::vector<vp::BootScriptEntry> &script, uint8_t bus) {
    std::vector<RegisterWrite> writes;
    for (const auto &entry : script) {
      EXPECT_EQ(entry.op, vp::BootScriptOp::PciConfigWrite);
      EXPECT_EQ(entry.width, 4u);
      EXPECT_EQ(entry.values.size(), 1u);
      EXPECT_EQ(entry.pciBus(), bus);
      EXPECT_EQ(entry.pciDevice(), 0);
      EXPECT_EQ(entry.pciFunction(), 0);
      writes.push_back({entry.pciRegister(), static_cast<uint32_t>(entry.values.at(0))});
    }
    return writes;
  }
};

TEST_F(CardReaderInit, BeforeEnumerationTheBridgeHasNoBusAndNothingIsWritten) {
  boot(profileWithController());
  start("CardReaderInitDxe");

  // Secondary bus 0 means the bridge has not been numbered yet.
  EXPECT_EQ(reader().secondaryBus(), 0);
  // The early run read the bridge and then bus 0 device 0 (the host bridge), nothing more.
  auto reads = traced({vp::TraceKind::PciRead});
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(vp::Trace::pciAddress(reads[0]), (vp::PciAddress{0, 1, 3}));
  // Offset 0x19 in a PCI-to-PCI bridge header is its secondary bus number, read one byte wide.
  EXPECT_EQ(vp::Trace::pciOffset(reads[0]), 0x19);
  EXPECT_EQ(reads[0].width, 1);
  EXPECT_EQ(vp::Trace::pciAddress(reads[1]), (vp::PciAddress{0, 0, 0}));
  // With secondary bus 0, the controller's address falls on the host bridge. Its vendor ID at
  // offset 0 is read and leads to no write.
  EXPECT_EQ(vp::Trace::pciOffset(reads[1]), 0x00);
  EXPECT_EQ(reads[1].width, 2);
  EXPECT_TRUE(traced({vp::TraceKind::PciWrite}).empty());
  EXPECT_TRUE(vp::savedBootScript(*fw_).empty());
}

TEST_F(CardReaderInit, AfterEnumerationEverySettingIsWrittenAndScriptedInOrder) {
  boot(profileWithController());
  start("CardReaderInitDxe");
  finishEnumeration();

  const uint8_t bus = reader().secondaryBus();
  ASSERT_NE(bus, 0);
  // From the seeded values, each write is a read-modify-write. 0xD0 goes from 0x80000001 to
  // 0x00000001 and back. 0xFC loses bit 16 (0xFFFFFFFF to 0xFFFEFFFF). 0x300 changes twice, from
  // 0x12345678 to 0x12345655 to 0x12346655.
  EXPECT_EQ(controllerWrites(bus), expectedWrites);

  // Each entry went through the platform's S3 save-state protocol.
  auto script = vp::savedBootScript(*fw_);
  EXPECT_EQ(scriptWrites(script, bus), expectedWrites);
  // Registers from 0x100 up travel in the address's upper half, with bits 7:0 clear.
  ASSERT_EQ(script.size(), expectedWrites.size());
  // Below 0x100, the register sits in bits 7:0 beside the bus in bits 31:24.
  EXPECT_EQ(script[0].address, uint64_t{bus} << 24 | 0xD0);
  // script[2] is the 0x3E0 write, so its register moves to the upper half.
  EXPECT_EQ(script[2].address, uint64_t{0x3E0} << 32 | uint64_t{bus} << 24);

  // The device must hold these final values. For 0xD0 the last write is the one checked, because
  // the first is overwritten.
  for (const auto &write : {expectedWrites[1], expectedWrites[13], expectedWrites[14]})
    EXPECT_EQ(reader().controllerRegister(write.offset), write.value) << write;
}

TEST_F(CardReaderInit, EachInstallationAppliesTheTableAgain) {
  boot(profileWithController());
  start("CardReaderInitDxe");
  finishEnumeration();
  finishEnumeration();

  const uint8_t bus = reader().secondaryBus();
  auto writes = controllerWrites(bus);
  // Two installations give 15 writes each, and each write is scripted.
  ASSERT_EQ(writes.size(), 30u);
  auto script = vp::savedBootScript(*fw_);
  ASSERT_EQ(script.size(), 30u);
  // The second pass starts from what the first left: only 0xD0, 0x300 and the fixed values repeat exactly.
  EXPECT_EQ((std::vector<RegisterWrite>(writes.begin(), writes.begin() + 15)), expectedWrites);
  EXPECT_EQ(scriptWrites(script, bus), writes);
  // The second pass reads 0xD0 as the first pass left it, 0x80000001, so its opening write is
  // again 0x00000001.
  EXPECT_EQ(writes[15], (RegisterWrite{0xD0, 0x00000001}));
  EXPECT_EQ(writes[29], (RegisterWrite{0xD0, 0x80000001}));
}

// A profile in which no matching card reader exists; the label names the case for gtest.
struct AbsentCase {
  const char *label;
  std::string profileEdit; // replaces the controller's identity lines
};

void PrintTo(const AbsentCase &c, std::ostream *out) {
  *out << c.label;
}

class CardReaderAbsent : public CardReaderInit, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(CardReaderAbsent, NothingIsWrittenNorRecorded) {
  // The default profile's vendor and device lines are replaced, either emptying the slot or
  // putting another vendor's controller there.
  boot(edit(defaultProfileText(), "vendor = 0x1217\ndevice = 0x8621\n", GetParam().profileEdit));
  start("CardReaderInitDxe");
  finishEnumeration();

  // Each PCI write found is reported on its own, so a failure lists them all.
  for (const auto &record : traced({vp::TraceKind::PciWrite}))
    ADD_FAILURE() << vp::Trace::format(record);
  EXPECT_TRUE(vp::savedBootScript(*fw_).empty());
}

INSTANTIATE_TEST_SUITE_P(CardReader, CardReaderAbsent,
                         ::testing::Values(AbsentCase{"EmptySlot", "present = no\n"},
                                           AbsentCase{"OtherVendor", "vendor = 0x10EC\ndevice = 0x5227\n"}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(CardReaderInit, S3ResumeRestoresTheControllerFromTheBootScript) {
  boot(profileWithController());
  start("CardReaderInitDxe");
  finishEnumeration();
  const uint8_t bus = reader().secondaryBus();
  std::map<uint16_t, uint32_t> programmed;
  for (const auto &write : expectedWrites)
    programmed[write.offset] = reader().controllerRegister(write.offset);
  // Cleared after the snapshot so that controllerWrites sees only the replay.
  fw_->machine().trace().clear();

  std::vector<vp::BootScriptEntry> replayed;
  inFirmware([&] { replayed = vp::simulateS3Resume(*fw_); });

  ASSERT_EQ(replayed.size(), expectedWrites.size());
  // The replay must find the controller at the same bus number it was recorded with.
  EXPECT_EQ(reader().secondaryBus(), bus);
  for (const auto &[offset, value] : programmed)
    EXPECT_EQ(reader().controllerRegister(offset), value) << std::hex << offset;
  // The replay went over the bus in the recorded order, bracket included.
  EXPECT_EQ(controllerWrites(bus), expectedWrites);
}

TEST_F(CardReaderInit, WithoutS3TheControllerIsProgrammedAndTheMissingEntriesCostOnlyTheResume) {
  boot(edit(profileWithController(), "save_state = yes", "save_state = no"));
  start("CardReaderInitDxe");
  finishEnumeration();

  const uint8_t bus = reader().secondaryBus();
  EXPECT_EQ(controllerWrites(bus), expectedWrites);
  EXPECT_TRUE(vp::savedBootScript(*fw_).empty());
  inFirmware([&] { vp::simulateS3Resume(*fw_); });
  // With nothing to replay, 0xA8 is back at its power-on 0 after the resume instead of the table's
  // 0x400.
  EXPECT_EQ(reader().controllerRegister(0xA8), 0u);
}

TEST_F(CardReaderInit, WithoutResumeReplayPowerOnValuesReturn) {
  boot(profileWithController());
  start("CardReaderInitDxe");
  finishEnumeration();
  ASSERT_EQ(reader().controllerRegister(0xA8), 0x400u);
  // What the resume relies on: the device forgets its settings when it loses power.
  fw_->machine().resetDevices();
  vp::assignBridgeBuses(fw_->machine());
  // After the reset, 0xA8 reads 0 and 0xD0 holds its seeded 0x80000001 again.
  EXPECT_EQ(reader().controllerRegister(0xA8), 0u);
  EXPECT_EQ(reader().controllerRegister(0xD0), 0x80000001u);
}

} // namespace
} // namespace kvo::test
