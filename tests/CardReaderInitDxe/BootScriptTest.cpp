// The boot-script library over the platform's S3 save-state protocol, and
// the platform's record and replay: every entry kind and width, refused
// requests, drivers sharing one script, and a platform without S3.
#include "SmallDriverFixture.h"

#include <Protocol/S3SaveState.h>

#include "VirtualPlatform/Services/BootScript.h"
#include "VirtualPlatform/Services/PciEnumeration.h"

namespace kvo::test {
namespace {

const EFI_GUID saveStateGuid = EFI_S3_SAVE_STATE_PROTOCOL_GUID;

std::string withoutS3() {
  return edit(defaultProfileText(), "save_state = yes", "save_state = no");
}

class BootScript : public SmallDriverTest {
protected:
  // Loads the named module and starts it, returning the image's exit status. EFI_NOT_STARTED comes
  // back only if StartImage never sets it. A failed load ends the lambda through ASSERT_EQ before
  // any start.
  EFI_STATUS startReturning(const std::string &name) {
    EFI_STATUS exit = EFI_NOT_STARTED;
    inFirmware([&] {
      EFI_HANDLE image = nullptr;
      ASSERT_EQ(fw_->loadModule(name, &image), EFI_SUCCESS) << name;
      fw_->startImage(image, &exit);
    });
    return exit;
  }

  // Returns null when the platform has not installed the S3 save-state protocol, which is how the
  // profile without S3 shows up.
  EFI_S3_SAVE_STATE_PROTOCOL *saveState() {
    void *protocol = nullptr;
    if (fw_->handles().locateProtocol(&saveStateGuid, nullptr, &protocol) != EFI_SUCCESS)
      return nullptr;
    return static_cast<EFI_S3_SAVE_STATE_PROTOCOL *>(protocol);
  }
};

TEST_F(BootScript, EntriesOfEveryKindAndWidthGoThroughTheProtocolAndAreReplayed) {
  boot();
  auto tables = fw_->systemTable()->NumberOfTableEntries;
  start("BootScriptProbeDxe");
  // Recording must not add a configuration table: the entries go into the platform's script, not
  // into a table the driver keeps itself.
  EXPECT_EQ(fw_->systemTable()->NumberOfTableEntries, tables) << "no table of the drivers' own";

  auto script = vp::savedBootScript(*fw_);
  // Three single entries, one per kind, followed by 400 one-value PCI writes.
  ASSERT_EQ(script.size(), 3u + 400u);

  const auto &io = script[0];
  EXPECT_EQ(io.op, vp::BootScriptOp::IoWrite);
  EXPECT_EQ(io.width, 1u);
  EXPECT_EQ(io.address, 0x80u);
  EXPECT_EQ(io.values, (std::vector<uint64_t>{0x11, 0x22, 0x33}));

  const auto &mem = script[1];
  EXPECT_EQ(mem.op, vp::BootScriptOp::MemWrite);
  EXPECT_EQ(mem.width, 8u);
  EXPECT_EQ(mem.values, (std::vector<uint64_t>{0x0123456789ABCDEFull}));

  const auto &pci = script[2];
  EXPECT_EQ(pci.op, vp::BootScriptOp::PciConfigWrite);
  EXPECT_EQ(pci.width, 2u);
  // In the boot-script PCI address form, 0x00140378 is bus 0, device 0x14, function 3, register
  // 0x78. That is the function read back after the replay.
  EXPECT_EQ(pci.address, 0x00140378u);
  EXPECT_EQ(pci.pciRegister(), 0x78);
  EXPECT_EQ(pci.values, (std::vector<uint64_t>{0xBEEF}));

  for (size_t i = 0; i < 400; ++i) {
    const auto &fill = script[3 + i];
    // The fill cycles over 16 dwords from 0x400: i = 17 gives 0x400 + (17 % 16) * 4 = 0x404.
    ASSERT_EQ(fill.pciRegister(), 0x400 + (i % 16) * 4) << i;
    ASSERT_EQ(fill.values, (std::vector<uint64_t>{i})) << i;
  }

  // Clearing the trace leaves only the replay's bus traffic for the checks below.
  fw_->machine().trace().clear();
  std::vector<vp::BootScriptEntry> replayed;
  inFirmware([&] { replayed = vp::simulateS3Resume(*fw_); });
  EXPECT_EQ(replayed.size(), script.size());
  EXPECT_EQ(fw_->machine().memory().read<uint64_t>(mem.address), 0x0123456789ABCDEFull);
  EXPECT_EQ(fw_->machine().pci().find({0, 0x14, 3})->cfgRead(0x78, 2), 0xBEEFu);
  // i = 399 lands on 0x400 + (399 % 16) * 4 = 0x43C and is the last write there, so a replay in
  // recorded order leaves 399.
  EXPECT_EQ(fw_->machine().pci().find({0, 0x14, 3})->cfgRead(0x43C, 4), 399u);
  std::vector<std::pair<uint64_t, uint64_t>> ioWrites;
  for (const auto &record : traced({vp::TraceKind::IoWrite}))
    ioWrites.emplace_back(record.address, record.value);
  // One I/O entry with a count of three replays as three byte writes at consecutive ports from
  // 0x80.
  EXPECT_EQ(ioWrites, (std::vector<std::pair<uint64_t, uint64_t>>{{0x80, 0x11}, {0x81, 0x22}, {0x82, 0x33}}));
}

TEST_F(BootScript, DriversShareOneScriptInLoadOrder) {
  boot();
  start("BootScriptProbeDxe");
  start("CardReaderInitDxe");
  inFirmware([&] { vp::finishPciEnumeration(*fw_); });

  auto script = vp::savedBootScript(*fw_);
  // The probe's 403 entries come first and the card reader's 15 follow, so index 403 is the card
  // reader's first entry.
  ASSERT_EQ(script.size(), 403u + 15u);
  EXPECT_EQ(script[403].pciRegister(), 0xD0);
  EXPECT_EQ(script[403].values.at(0), 0u);
  EXPECT_EQ(script.back().values.at(0), 0x80000000u);
}

TEST_F(BootScript, TheRecordOutlivesAResumeButNotAReset) {
  boot();
  start("BootScriptProbeDxe");
  inFirmware([&] { vp::simulateS3Resume(*fw_); });
  // A resume replays the script without consuming it; a fresh boot starts with an empty one.
  EXPECT_EQ(vp::savedBootScript(*fw_).size(), 403u);
  fw_ = &platform_->boot();
  EXPECT_TRUE(vp::savedBootScript(*fw_).empty());
}

// One refused Write call: its arguments, whether a value buffer is passed (false passes null), and
// the status the protocol must return.
struct RefusedWrite {
  const char *label;
  UINTN opCode;
  UINTN width;
  uint64_t address;
  UINTN count;
  bool buffer;
  EFI_STATUS status;
};

// Lets gtest print each case by its label.
void PrintTo(const RefusedWrite &c, std::ostream *out) {
  *out << c.label;
}

class BootScriptRefused : public BootScript, public ::testing::WithParamInterface<RefusedWrite> {};

TEST_P(BootScriptRefused, NothingIsRecorded) {
  const auto &c = GetParam();
  boot();
  auto *protocol = saveState();
  ASSERT_NE(protocol, nullptr);
  uint64_t values[2] = {0x1234, 0x5678};
  EFI_STATUS status = EFI_SUCCESS;
  inFirmware(
      [&] { status = protocol->Write(protocol, c.opCode, c.width, c.address, c.count, c.buffer ? values : nullptr); });
  EXPECT_EQ(status, c.status);
  // A refused call must leave the script untouched, with no partial entry.
  EXPECT_TRUE(vp::savedBootScript(*fw_).empty());
}

// Places a register in the upper 32 bits, the address form used for registers from 0x100 up.
constexpr uint64_t pciExtended(uint64_t reg) {
  return reg << 32;
}

// Cases break one rule each: an opcode outside the three write kinds, a FIFO width, a zero count,
// no buffer, a range ending past the 4 KiB configuration space (0xFFC plus two 2-byte values
// reaches 0x1000), a device field of 0x20 (above 31), and a register given both in the upper half
// and in the low byte.
INSTANTIATE_TEST_SUITE_P(
    SaveState, BootScriptRefused,
    ::testing::Values(
        RefusedWrite{"StallOpcode", 0x07, 0, 0, 1, true, EFI_UNSUPPORTED},
        RefusedWrite{"FifoWidth", EFI_BOOT_SCRIPT_IO_WRITE_OPCODE, EfiBootScriptWidthFifoUint8, 0x80, 1, true,
                     EFI_INVALID_PARAMETER},
        RefusedWrite{"ZeroCount", EFI_BOOT_SCRIPT_MEM_WRITE_OPCODE, 2, 0x1000, 0, true, EFI_INVALID_PARAMETER},
        RefusedWrite{"NoValues", EFI_BOOT_SCRIPT_MEM_WRITE_OPCODE, 2, 0x1000, 1, false, EFI_INVALID_PARAMETER},
        RefusedWrite{"PastTheLastPort", EFI_BOOT_SCRIPT_IO_WRITE_OPCODE, 1, 0xFFFF, 1, true, EFI_INVALID_PARAMETER},
        RefusedWrite{"PastTheConfigSpace", EFI_BOOT_SCRIPT_PCI_CONFIG_WRITE_OPCODE, 2, pciExtended(0xFFC), 2, true,
                     EFI_INVALID_PARAMETER},
        RefusedWrite{"DeviceBeyond31", EFI_BOOT_SCRIPT_PCI_CONFIG_WRITE_OPCODE, 2, 0x00200000, 1, true,
                     EFI_INVALID_PARAMETER},
        RefusedWrite{"TwoRegisterForms", EFI_BOOT_SCRIPT_PCI_CONFIG_WRITE_OPCODE, 2, pciExtended(0x100) | 0x10, 1, true,
                     EFI_INVALID_PARAMETER}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(BootScript, TheWidthIsTakenAsTheProtocolsEnumerationWhateverTheRestOfItsSlotHolds) {
  boot();
  auto *protocol = saveState();
  ASSERT_NE(protocol, nullptr);
  UINT32 value = 0x12345678;
  // A caller passing the enumeration defines only the low half of the argument's slot.
  const uint64_t widthInADirtySlot = 0xDEADBEEF00000000ull | EfiBootScriptWidthUint32;
  EFI_STATUS status = EFI_NOT_STARTED;
  inFirmware([&] {
    // The slot's upper half holds garbage; only the enumeration in its low half may decide the
    // width.
    status = protocol->Write(protocol, EFI_BOOT_SCRIPT_PCI_CONFIG_WRITE_OPCODE, widthInADirtySlot, UINT64{0x00140040},
                             UINTN{1}, &value);
  });
  EXPECT_EQ(status, EFI_SUCCESS);
  auto script = vp::savedBootScript(*fw_);
  ASSERT_EQ(script.size(), 1u);
  // EfiBootScriptWidthUint32 is recorded as a 4-byte width.
  EXPECT_EQ(script[0].width, 4u);
  EXPECT_EQ(script[0].values, (std::vector<uint64_t>{0x12345678}));
}

TEST_F(BootScript, WithoutS3EverySaveReportsNotFoundAndNothingIsReplayed) {
  boot(withoutS3());
  ASSERT_EQ(saveState(), nullptr);
  // With no save-state protocol, the probe driver's start fails with EFI_NOT_FOUND and records
  // nothing.
  EXPECT_EQ(startReturning("BootScriptProbeDxe"), EFI_NOT_FOUND);
  EXPECT_TRUE(vp::savedBootScript(*fw_).empty());

  fw_->machine().trace().clear();
  inFirmware([&] { vp::simulateS3Resume(*fw_); });
  // Replaying an empty script must put no write of any kind on the bus.
  EXPECT_TRUE(traced({vp::TraceKind::IoWrite, vp::TraceKind::PciWrite, vp::TraceKind::MmioWrite}).empty());
}

} // namespace
} // namespace kvo::test
