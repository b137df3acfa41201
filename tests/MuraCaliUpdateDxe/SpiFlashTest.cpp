// The SPI access layer, called function by function through a test driver
// that links it, against the virtual SPI host controller and flash.
#include "SmallDriverFixture.h"

#include "SpiProbe.h"
#include "VirtualPlatform/Devices/Spi/SpiHostController.h"

namespace kvo::test {
namespace {

const EFI_GUID spiProbeGuid = SPI_PROBE_PROTOCOL_GUID;
// Status reads are left out of sent(), because they repeat for as long as the flash is busy and
// their number varies.
constexpr uint8_t opReadStatus = 0x05;

// One command as it went over the wire: the opcode and the bytes that followed it, address and
// data included.
struct Sent {
  uint8_t opcode;
  std::vector<uint8_t> tx;
  bool operator==(const Sent &) const = default;
};

// Prints the opcode and bytes in hex so that a mismatch reported by EXPECT_EQ is readable.
std::ostream &operator<<(std::ostream &out, const Sent &sent) {
  out << "{0x" << std::hex << int{sent.opcode} << ":";
  for (auto byte : sent.tx)
    out << " " << int{byte};
  return out << std::dec << "}";
}

// The default profile with four-byte addressing on and the bank bit set by bank. edit throws if
// either setting is missing from the text.
std::string fourByteProfile(bool bank) {
  return edit(edit(defaultProfileText(), "four_byte = no", "four_byte = yes"), "bank = 0",
              bank ? "bank = 1" : "bank = 0");
}

class SpiFlash : public SmallDriverTest {
protected:
  // Boots, starts SpiProbeDxe, then takes its protocol and the machine's SPI controller, both of
  // which every test needs before calling.
  void bootWith(const std::string &text = defaultProfileText()) {
    boot(text);
    start("SpiProbeDxe");
    ASSERT_EQ(fw_->systemTable()->BootServices->LocateProtocol(const_cast<EFI_GUID *>(&spiProbeGuid), nullptr,
                                                               reinterpret_cast<void **>(&probe_)),
              EFI_SUCCESS);
    spi_ = fw_->machine().findDevice<vp::SpiHostController>();
    ASSERT_NE(spi_, nullptr);
  }

  // Commands other than status reads, as they went over the wire.
  std::vector<Sent> sent() const {
    std::vector<Sent> out;
    for (const auto &command : spi_->commands())
      if (command.opcode != opReadStatus)
        out.push_back({command.opcode, command.tx});
    return out;
  }

  // Byte i is seed + 7i, wrapping at 256.
  static std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
  }

  SPI_PROBE_PROTOCOL *probe_ = nullptr;
  vp::SpiHostController *spi_ = nullptr;
};

// Each entry in commands is the address of one page program and the number of data bytes it
// carries.
struct ProgramCase {
  const char *label;
  uint32_t address;
  uint32_t size;
  std::vector<std::pair<uint32_t, uint8_t>> commands; // address and data bytes of each page program
};

void PrintTo(const ProgramCase &c, std::ostream *out) {
  *out << c.label;
}

class SpiProgramSplit : public SpiFlash, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(SpiProgramSplit, CommandsEndAtPageBoundariesAndCarryAtMost68Bytes) {
  const auto &c = GetParam();
  bootWith();
  auto data = pattern(c.size, 0x40);
  EFI_STATUS status = EFI_NOT_READY;
  // Program takes size in and out, and on success reports the whole length back.
  UINT32 size = c.size;
  inFirmware([&] {
    probe_->OpenForWrite();
    // The commands sent by OpenForWrite are cleared so that only the program's commands are
    // compared.
    spi_->clearCommands();
    status = probe_->Program(c.address, &size, data.data());
  });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(size, c.size);

  // For each chunk the expectation is a write enable (06h) and then a page program (02h) with a
  // big-endian 3-byte address and the next count bytes of data.
  std::vector<Sent> expected;
  size_t offset = 0;
  for (const auto &[address, count] : c.commands) {
    expected.push_back({0x06, {}});
    Sent program{
        0x02, {static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)}};
    program.tx.insert(program.tx.end(), data.begin() + offset, data.begin() + offset + count);
    expected.push_back(program);
    offset += count;
  }
  EXPECT_EQ(sent(), expected);
  auto flash = spi_->contents();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + c.address));
  // The byte after the data still reads 0xFF, so nothing was written past the end.
  EXPECT_EQ(flash[c.address + c.size], 0xFF);
}

// FullPage splits 256 bytes as 68 + 68 + 68 + 52 at 0xAA0000, 0xAA0044, 0xAA0088 and 0xAA00CC. No
// command crosses a 256-byte page, so 0x20 bytes at 0xAA00F0 split at 0xAA0100.
INSTANTIATE_TEST_SUITE_P(
    MuraCali, SpiProgramSplit,
    ::testing::Values(
        ProgramCase{"StraddlesAPage", 0xAA00F0, 0x20, {{0xAA00F0, 0x10}, {0xAA0100, 0x10}}},
        ProgramCase{"FullPage", 0xAA0000, 0x100, {{0xAA0000, 68}, {0xAA0044, 68}, {0xAA0088, 68}, {0xAA00CC, 52}}},
        ProgramCase{"OneByteEachSide", 0xAA00FF, 2, {{0xAA00FF, 1}, {0xAA0100, 1}}},
        ProgramCase{"Exactly68", 0x000010, 68, {{0x000010, 68}}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(SpiFlash, WriteEnablingReadsStatusAndWaitsBetweenCommands) {
  bootWith();
  uint8_t byte = 0x5A;
  inFirmware([&] {
    probe_->OpenForWrite();
    spi_->clearCommands();
    UINT32 size = 1;
    probe_->Program(0x1000, &size, &byte);
  });
  const auto &commands = spi_->commands();
  // At least five commands must exist for the indices used below.
  ASSERT_GE(commands.size(), 5u);
  // status (idle, latch clear), write enable, status (latch set), page program, status until idle
  EXPECT_EQ(commands[0].opcode, 0x05);
  EXPECT_EQ(commands[0].rx, (std::vector<uint8_t>{0x00}));
  EXPECT_EQ(commands[1].opcode, 0x06);
  EXPECT_EQ(commands[2].opcode, 0x05);
  EXPECT_EQ(commands[2].rx, (std::vector<uint8_t>{0x02}));
  EXPECT_EQ(commands[3].opcode, 0x02);
  EXPECT_EQ(commands.back().opcode, 0x05);
  EXPECT_EQ(commands.back().rx, (std::vector<uint8_t>{0x00}));
  // 10 us on the timer between the commands of the sequence (virtual time, so exact).
  EXPECT_GE(commands[1].time - commands[0].time, 10'000u);
  EXPECT_GE(commands[2].time - commands[1].time, 10'000u);
  EXPECT_GE(commands[3].time - commands[2].time, 10'000u);
}

// tx is the number of bytes sent, requested is the count passed in, and countAfter is the count
// the call leaves.
struct ReceiveCase {
  const char *label;
  uint8_t tx;
  uint8_t requested;
  bool buffer;      // an rx buffer is given
  uint8_t received; // bytes copied, and the count the controller was given
  uint8_t countAfter;
};

void PrintTo(const ReceiveCase &c, std::ostream *out) {
  *out << c.label;
}

class SpiReceive : public SpiFlash, public ::testing::WithParamInterface<ReceiveCase> {};

// The FIFO holds 72 bytes for transmit and receive together: after 70 are sent only 2 can be
// received, and after 72 none. The count is rewritten only when a buffer is given and at least one
// byte is copied. Otherwise it keeps its value, though the controller is still given the cut
// count.
TEST_P(SpiReceive, CountIsCutToTheFifoSpaceLeftAndSetOnlyWhenBytesAreCopied) {
  const auto &c = GetParam();
  bootWith();
  std::vector<uint8_t> tx(c.tx, 0);
  std::vector<uint8_t> rx(80, 0xEE);
  UINT8 count = c.requested;
  EFI_STATUS status = EFI_NOT_READY;
  // 0x9F is the read-ID opcode, and the flash answers 0x4B 0x40 0x19.
  inFirmware([&] { status = probe_->Execute(0x9F, tx.data(), c.tx, c.buffer ? rx.data() : nullptr, &count); });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(count, c.countAfter);
  ASSERT_EQ(spi_->commands().size(), 1u);
  EXPECT_EQ(spi_->commands()[0].rxRequested, c.received);
  EXPECT_EQ(spi_->commands()[0].tx.size(), c.tx);
  std::vector<uint8_t> id{0x4B, 0x40, 0x19};
  uint8_t copied = c.buffer ? c.received : 0;
  for (uint8_t i = 0; i < copied && i < 3; ++i)
    EXPECT_EQ(rx[i], id[i]);
  // The first byte past those copied keeps its 0xEE fill, so no more than the cut count was
  // copied.
  EXPECT_EQ(rx[copied], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(MuraCali, SpiReceive,
                         ::testing::Values(ReceiveCase{"FitsWithoutTransmit", 0, 3, true, 3, 3},
                                           ReceiveCase{"CutAfter70Sent", 70, 10, true, 2, 2},
                                           ReceiveCase{"WholeFifo", 0, 72, true, 72, 72},
                                           ReceiveCase{"NothingLeftAfter72SentKeepsTheCount", 72, 5, true, 0, 5},
                                           ReceiveCase{"NothingRequested", 0, 0, true, 0, 0},
                                           ReceiveCase{"NoBufferKeepsTheCount", 0, 3, false, 3, 3},
                                           ReceiveCase{"NoBufferAndCutKeepsTheCount", 70, 10, false, 2, 10}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(SpiFlash, MoreThanTheFifoIsRefusedBeforeTheController) {
  bootWith();
  std::vector<uint8_t> tx(73, 0);
  EFI_STATUS status = EFI_SUCCESS;
  // 73 bytes exceed the 72-byte FIFO, so Execute returns EFI_BAD_BUFFER_SIZE before writing any
  // controller register.
  inFirmware([&] { status = probe_->Execute(0x02, tx.data(), 73, nullptr, nullptr); });
  EXPECT_EQ(status, EFI_BAD_BUFFER_SIZE);
  EXPECT_TRUE(spi_->commands().empty());
  EXPECT_TRUE(traced({vp::TraceKind::MmioWrite}).empty());
}

struct EraseCase {
  const char *label;
  uint64_t size;
  uint8_t opcode; // 0: no erase command
  uint64_t erased;
};

void PrintTo(const EraseCase &c, std::ostream *out) {
  *out << c.label;
}

class SpiErase : public SpiFlash, public ::testing::WithParamInterface<EraseCase> {};

// A window is zeroed from 0x100 below 0xAA0000 to 0x100 past 64 KiB above it. Erased bytes then
// show as 0xFF, and the zeros on each side show where erasing stopped.
TEST_P(SpiErase, OpcodeFollowsTheSize) {
  const auto &c = GetParam();
  bootWith();
  auto flash = spi_->contents();
  std::fill(flash.begin() + 0xAA0000 - 0x100, flash.begin() + 0xAA0000 + 0x10100, 0x00);
  // EraseBlock reports the size back unchanged on success.
  UINT64 size = c.size;
  EFI_STATUS status = EFI_NOT_READY;
  inFirmware([&] {
    probe_->OpenForWrite();
    spi_->clearCommands();
    status = probe_->EraseBlock(0xAA0000, &size);
  });
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(size, c.size);
  // Size 0 sends no command and still succeeds.
  if (c.opcode == 0) {
    EXPECT_TRUE(sent().empty());
  } else {
    EXPECT_EQ(sent(), (std::vector<Sent>{{0x06, {}}, {c.opcode, {0xAA, 0x00, 0x00}}}));
  }
  EXPECT_EQ(flash[0xAA0000 - 1], 0x00);
  for (uint64_t i = 0; i < c.erased; ++i)
    ASSERT_EQ(flash[0xAA0000 + i], 0xFF) << i;
  EXPECT_EQ(flash[0xAA0000 + c.erased], 0x00);
}

// 0x10000 is erased with D8h, 0x8000 with 52h and 0x1000 with 20h.
INSTANTIATE_TEST_SUITE_P(MuraCali, SpiErase,
                         ::testing::Values(EraseCase{"Block64K", 0x10000, 0xD8, 0x10000},
                                           EraseCase{"Block32K", 0x8000, 0x52, 0x8000},
                                           EraseCase{"Sector4K", 0x1000, 0x20, 0x1000},
                                           EraseCase{"NothingForSizeZero", 0, 0, 0}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(SpiFlash, ThreeByteModeSendsNoModeSwitches) {
  bootWith();
  uint8_t byte = 0x12;
  inFirmware([&] {
    probe_->OpenForWrite();
    UINT64 erase = 0x1000;
    probe_->EraseBlock(0xAA0000, &erase);
    UINT32 size = 1;
    probe_->Program(0xAA0000, &size, &byte);
  });
  // None of the opcodes the four-byte test uses to switch modes appears, and nothing about the
  // address mode is printed.
  for (const auto &command : spi_->commands()) {
    EXPECT_NE(command.opcode, 0xB7);
    EXPECT_NE(command.opcode, 0xE9);
    EXPECT_NE(command.opcode, 0x15);
  }
  EXPECT_FALSE(spi_->flash().fourByteMode());
  EXPECT_EQ(fw_->conOut().transcript().find("3-byte"), std::string::npos);
}

TEST_F(SpiFlash, FourByteModeSwitchesAroundEraseAndStaysForProgram) {
  // Four-byte addressing is on and the bank bit is set.
  bootWith(fourByteProfile(/*bank*/ true));
  uint8_t bytes[2] = {0x12, 0x34};
  EFI_STATUS eraseStatus = EFI_NOT_READY, programStatus = EFI_NOT_READY;
  inFirmware([&] {
    probe_->OpenForWrite();
    spi_->clearCommands();
    UINT64 erase = 0x1000;
    eraseStatus = probe_->EraseBlock(0xAA0000, &erase);
    UINT32 size = 2;
    programStatus = probe_->Program(0xAA0000, &size, bytes);
  });
  EXPECT_EQ(eraseStatus, EFI_SUCCESS);
  EXPECT_EQ(programStatus, EFI_SUCCESS);
  // A switch into four-byte mode: write enable, B7h, 04h, 15h.
  const std::vector<Sent> modeSwitch = {{0x06, {}}, {0xB7, {}}, {0x04, {}}, {0x15, {}}};
  std::vector<Sent> expected = modeSwitch;
  // The 4 KiB erase carries a 4-byte address; the bank bit adds 0x01000000 to 0xAA0000, giving
  // 0x01AA0000.
  expected.insert(expected.end(), {{0x06, {}}, {0x20, {0x01, 0xAA, 0x00, 0x00}}});
  // After the erase the device is switched back with E9h.
  expected.insert(expected.end(), {{0x06, {}}, {0xE9, {}}, {0x04, {}}, {0x15, {}}});
  // Program switches into four-byte mode again and does not switch back afterwards.
  expected.insert(expected.end(), modeSwitch.begin(), modeSwitch.end());
  expected.insert(expected.end(), {{0x06, {}}, {0x02, {0x01, 0xAA, 0x00, 0x00, 0x12, 0x34}}});
  EXPECT_EQ(sent(), expected);
  // The bank bit put the bytes 16 MiB up; the device is left in 4-byte mode.
  auto flash = spi_->contents();
  EXPECT_EQ(flash[0x1AA0000], 0x12);
  EXPECT_EQ(flash[0x1AA0001], 0x34);
  EXPECT_EQ(flash[0xAA0000], 0xFF);
  EXPECT_TRUE(spi_->flash().fourByteMode());
  // The mode message is printed only once.
  EXPECT_EQ(fw_->conOut().transcript(), onConsole("Current mode is 3-byte address mode!\n"));
}

TEST_F(SpiFlash, OpenSetsWriteBitsAndCloseRestoresThem) {
  bootWith();
  auto &machine = fw_->machine();
  const uint64_t base = spi_->base();
  // The control register starts at 0x105, and 0xCF8 holds a PCI configuration address set outside
  // the driver.
  machine.mmio().write(base, 4, 0x00000105);
  machine.io().write(0xCF8, 4, 0x80001234);
  uint32_t opened = 0, closed = 0;
  inFirmware([&] {
    probe_->OpenForWrite();
    opened = static_cast<uint32_t>(machine.mmio().read(base, 4));
    probe_->CloseForWrite();
    closed = static_cast<uint32_t>(machine.mmio().read(base, 4));
  });
  // Opening sets bits 22 and 23 (0x00C00000) and keeps the other bits; closing puts 0x105 back.
  EXPECT_EQ(opened, 0x00C00105u);
  EXPECT_EQ(closed, 0x00000105u);
  // After the calls, bit 4 of byte 0x78 in the configuration space of PCI device 0, 0x14, 3 is
  // set.
  EXPECT_EQ(machine.pci().find({0, 0x14, 3})->cfgRead(0x78, 1) & 0x10, 0x10u);
  // Someone else's configuration address survives every access.
  EXPECT_EQ(machine.pci().addressRegister(), 0x80001234u);
}

TEST_F(SpiFlash, ProgramWithoutOpeningChangesNothing) {
  bootWith();
  uint8_t byte = 0x00;
  inFirmware([&] {
    UINT32 size = 1;
    probe_->Program(0x2000, &size, &byte);
  });
  // Without OpenForWrite the controller blocks the program, so the byte stays erased.
  EXPECT_EQ(spi_->contents()[0x2000], 0xFF);
  bool blocked = false;
  for (const auto &command : spi_->commands())
    blocked |= command.blocked;
  EXPECT_TRUE(blocked);
}

} // namespace
} // namespace kvo::test
