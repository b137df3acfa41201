// The 16550 serial port, the serial debug library and PCI configuration
// access, checked by the I/O they perform.
#include <gtest/gtest.h>

#include <Base.h>
#include <Library/DebugLib.h>
#include <Library/PciCf8Lib.h>
#include <Library/PciExpressLib.h>
#include <Library/PciLib.h>
#include <Library/SerialPortLib.h>

#include "FakeIo.h"

namespace platform::test {
namespace {

// Base I/O port of the UART. Each register is reached at a fixed offset from it, and the line
// status register is at offset 5.
constexpr UINTN kUart = 0x3F8;
constexpr UINTN kLineStatus = kUart + 5;
// Bits of the line status register: 0x20 lets the next byte be sent, and 0x01 means a received
// byte is waiting.
constexpr UINT32 kTransmitEmpty = 0x20;
constexpr UINT32 kDataReady = 0x01;

class DeviceLibraryTest : public ::testing::Test {
protected:
  // Assigning a fresh FakeIo clears the access log and the read handler. `io` is a reference to
  // that same global object, so it stays valid after the reset.
  void SetUp() override { fakeIo() = FakeIo{}; }
  FakeIo &io = fakeIo();

  // Line status that reports the given bits after `delay` polls.
  void lineStatusAfter(UINT32 bits, unsigned delay) {
    // The lambda keeps its own mutable poll counter, so each call of lineStatusAfter starts
    // counting again. Reads of any other port return 0x5A, which the read tests take as the
    // received byte.
    io.portRead = [bits, delay, polls = 0u](UINTN port) mutable -> UINT32 {
      if (port != kLineStatus)
        return 0x5A; // receive buffer
      // With delay 3, polls 0, 1 and 2 read 0 and the fourth poll reads `bits`. With delay 0, the
      // very first poll already reports the bits.
      return polls++ >= delay ? bits : 0;
    };
  }
};

TEST_F(DeviceLibraryTest, SerialInitialiseProgramsFor115200Baud8N1) {
  EXPECT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
  // Setting 0x80 in the line control register exposes the divisor latch. Offsets 0 and 1 then take
  // divisor 1 (low byte, then high byte). Writing 0x03 sets 8N1 and hides the latch again. Offsets
  // 2 and 4 are programmed last.
  EXPECT_EQ(io.accesses, (std::vector<IoAccess>{{"IoWrite8", kUart + 3, 0x80},
                                                {"IoWrite8", kUart + 0, 0x01},
                                                {"IoWrite8", kUart + 1, 0x00},
                                                {"IoWrite8", kUart + 3, 0x03},
                                                {"IoWrite8", kUart + 2, 0x07},
                                                {"IoWrite8", kUart + 4, 0x03}}));
}

TEST_F(DeviceLibraryTest, SerialWriteWaitsForTransmitterEachByte) {
  lineStatusAfter(kTransmitEmpty, 3);
  UINT8 text[] = {'o', 'k'};
  EXPECT_EQ(SerialPortWrite(text, 2), 2u);
  EXPECT_EQ(io.bytesWrittenTo(kUart), "ok");
  // The first byte waited for the status; nothing was sent before it came up.
  EXPECT_EQ(io.accesses[3], (IoAccess{"IoRead8", kLineStatus, kTransmitEmpty}));
  EXPECT_EQ(io.accesses[4], (IoAccess{"IoWrite8", kUart, 'o'}));
}

TEST_F(DeviceLibraryTest, SerialGivesUpOnAStuckUart) {
  // The status never reports any bit. Write, read and poll must each give up and return 0 or FALSE
  // rather than poll forever.
  lineStatusAfter(0, 0);
  UINT8 text[] = {'x', 'y'};
  EXPECT_EQ(SerialPortWrite(text, 2), 0u);
  EXPECT_EQ(io.bytesWrittenTo(kUart), "");
  UINT8 received[2] = {};
  EXPECT_EQ(SerialPortRead(received, 2), 0u);
  EXPECT_FALSE(SerialPortPoll());
}

TEST_F(DeviceLibraryTest, SerialReadTakesBytesWhenDataIsReady) {
  // The first poll reads 0 and every later one reads data-ready. So both bytes are taken, and a
  // poll afterwards sees data.
  lineStatusAfter(kDataReady, 1);
  UINT8 received[2] = {};
  EXPECT_EQ(SerialPortRead(received, 2), 2u);
  EXPECT_EQ(received[0], 0x5A);
  EXPECT_TRUE(SerialPortPoll());
}

TEST_F(DeviceLibraryTest, DebugPrintHonoursLevelMask) {
  lineStatusAfter(kTransmitEmpty, 0);
  const std::pair<UINTN, bool> levels[] = {
      {DEBUG_ERROR, true}, {DEBUG_WARN, true},     {DEBUG_INFO, true}, {DEBUG_INIT, true},
      {DEBUG_LOAD, true},  {DEBUG_VERBOSE, false}, {DEBUG_FS, false},  {DEBUG_VERBOSE | DEBUG_WARN, true},
  };
  // VERBOSE | WARN is expected to print, which shows that one enabled bit in the level is enough.
  for (const auto &[level, enabled] : levels) {
    SCOPED_TRACE(level);
    EXPECT_EQ(DebugPrintLevelEnabled(level) != FALSE, enabled);
    // The log is cleared for each level so the output check sees only this message. The check uses
    // ends_with because the first message may program the UART first, and that writes the divisor
    // byte to the data port ahead of the text.
    io.accesses.clear();
    DEBUG((level, "v=%d %a\n", 5, "ok"));
    EXPECT_EQ(io.bytesWrittenTo(kUart).ends_with("v=5 ok\n"), enabled) << io.bytesWrittenTo(kUart);
  }
}

TEST_F(DeviceLibraryTest, DebugPrintSetsUpPortOnlyOnce) {
  lineStatusAfter(kTransmitEmpty, 0);
  DebugPrint(DEBUG_ERROR, "first\n");
  EXPECT_TRUE(io.bytesWrittenTo(kUart).ends_with("first\n"));
  // Only the process's first message programs the UART: divisor latch on, then 8N1.
  const auto lineControl = io.at(kUart + 3);
  if (!lineControl.empty()) {
    EXPECT_EQ(lineControl, (std::vector<IoAccess>{{"IoWrite8", kUart + 3, 0x80}, {"IoWrite8", kUart + 3, 0x03}}));
  }
  io.accesses.clear();
  DebugPrint(DEBUG_ERROR, "second\n");
  EXPECT_TRUE(io.at(kUart + 3).empty()) << "UART reprogrammed for a later message";
  // No programming happens this time, so no divisor byte lands on the data port and the bytes must
  // match exactly.
  EXPECT_EQ(io.bytesWrittenTo(kUart), "second\n");
}

TEST_F(DeviceLibraryTest, AssertReportsLocationThenStops) {
  lineStatusAfter(kTransmitEmpty, 0);
  DebugAssert("Driver.c", 42, "Index < Count");
  EXPECT_TRUE(io.bytesWrittenTo(kUart).ends_with("ASSERT Driver.c(42): Index < Count\n")) << io.bytesWrittenTo(kUart);
  // The library's dead loop is counted by the fake instead of hanging the test.
  EXPECT_EQ(io.deadLoops, 1u);
}

// `addressPort` is the value expected at 0xCF8, and `data` is the single access expected on the
// data window that follows it.
struct Cf8Case {
  const char *name;
  std::function<void()> access;
  UINT32 addressPort;
  IoAccess data;
};

TEST_F(DeviceLibraryTest, Cf8SelectsRegisterThenUsesByteLane) {
  io.portRead = [](UINTN) { return 0xA1B2C3D4u; };
  // Bus 1 << 16, device 2 << 11, function 3 << 8, register 0x44 gives 0x011344. The address port
  // gets 0x80000000 with that value, and the low two register bits are left out.
  const UINTN base = PCI_CF8_LIB_ADDRESS(1, 2, 3, 0x44); // 0x011344
  const Cf8Case cases[] = {
      {"read8 lane 1", [=] { EXPECT_EQ(PciCf8Read8(base + 1), 0xD4); }, 0x80011344, {"IoRead8", 0xCFD, 0xD4}},
      {"read16 lane 2", [=] { PciCf8Read16(base + 2); }, 0x80011344, {"IoRead16", 0xCFE, 0xC3D4}},
      {"read32", [=] { EXPECT_EQ(PciCf8Read32(base), 0xA1B2C3D4u); }, 0x80011344, {"IoRead32", 0xCFC, 0xA1B2C3D4}},
      {"write8 lane 3", [=] { PciCf8Write8(base + 3, 0x5A); }, 0x80011344, {"IoWrite8", 0xCFF, 0x5A}},
      {"write16 lane 0", [=] { PciCf8Write16(base, 0xBEEF); }, 0x80011344, {"IoWrite16", 0xCFC, 0xBEEF}},
      {"top register",
       [] { PciCf8Write32(PCI_CF8_LIB_ADDRESS(255, 31, 7, 0xFC), 1); },
       0x80FFFFFC,
       {"IoWrite32", 0xCFC, 1}},
  };
  // Each case expects exactly two accesses: a fresh address write, then one data access. An offset
  // of +1, +2 or +3 moves the data port to 0xCFD, 0xCFE or 0xCFF, and the recorded values are the
  // low byte or low half of the constant.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    io.accesses.clear();
    c.access();
    EXPECT_EQ(io.accesses, (std::vector<IoAccess>{{"IoWrite32", 0xCF8, c.addressPort}, c.data}));
  }
}

TEST_F(DeviceLibraryTest, Cf8ReadModifyWriteKeepsOtherBits) {
  io.portRead = [](UINTN) { return 0x00FF00F0u; };
  // Or32 reads 0x00FF00F0, ORs in 0x6 and writes back 0x00FF00F6. And32 reads the same constant
  // again, because the fake does not remember writes, and 0x00FF00F0 & 0xFFFF0000 gives
  // 0x00FF0000.
  EXPECT_EQ(PciCf8Or32(PCI_CF8_LIB_ADDRESS(0, 1, 0, 4), 0x6), 0x00FF00F6u);
  EXPECT_EQ(PciCf8And32(PCI_CF8_LIB_ADDRESS(0, 1, 0, 4), 0xFFFF0000u), 0x00FF0000u);
  EXPECT_EQ(io.at(0xCFC).back(), (IoAccess{"IoWrite32", 0xCFC, 0x00FF0000}));
}

TEST_F(DeviceLibraryTest, ExpressAndGenericAccessGoToTheWindow) {
  const UINTN address = PCI_EXPRESS_LIB_ADDRESS(1, 2, 3, 0x104);
  // Bus 1 << 20, device 2 << 15, function 3 << 12, plus 0x104, gives 0x113104, so mmio is
  // 0xF8113104. Every call, the generic PciLib one included, must turn into exactly one MMIO
  // access of the same width and operands.
  const UINTN mmio = 0xF8000000u + (1u << 20) + (2u << 15) + (3u << 12) + 0x104;
  PciExpressRead32(address);
  PciRead16(PCI_LIB_ADDRESS(1, 2, 3, 0x104));
  PciWrite8(address, 0x7F);
  PciOr16(address, 0x0004);
  PciAnd32(address, 0xFFFFFFFE);
  PciAndThenOr8(address, 0xF0, 0x01);
  PciExpressAndThenOr32(address, 0xFF, 0x100);
  // Bits above the window's 28-bit range do not escape it.
  PciExpressWrite8(address | 0xF0000000u, 0x11);
  EXPECT_EQ(io.accesses, (std::vector<IoAccess>{{"MmioRead32", mmio, 0},
                                                {"MmioRead16", mmio, 0},
                                                {"MmioWrite8", mmio, 0x7F},
                                                {"MmioOr16", mmio, 0x0004},
                                                {"MmioAnd32", mmio, 0xFFFFFFFE},
                                                {"MmioAndThenOr8", mmio, 0xF0, 0x01},
                                                {"MmioAndThenOr32", mmio, 0xFF, 0x100},
                                                {"MmioWrite8", mmio, 0x11}}));
}

} // namespace
} // namespace platform::test
