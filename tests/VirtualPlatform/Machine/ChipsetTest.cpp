/*
 * Drives the chipset's legacy ports through the machine's IoBus and checks the device state behind
 * them: the CMOS index/data pairs, reset control at 0xCF9 and POST codes at port 0x80. Each test
 * builds a Machine on a PersistentState, and the CMOS seeding test reuses that state for a second
 * boot to show what survives.
 */
#include <optional>

#include "TestSupport.h"

namespace vp {
namespace {

using test::smallProfile;

TEST(Cmos, IndexBit7IsTheNmiMaskNotAnAddressBit) {
  PersistentState state;
  Machine machine(smallProfile(), state);
  auto &io = machine.io();

  // Bit 7 of the index written to 0x70 masks NMI, so 0x8E and 0x0E both select standard byte 0x0E.
  io.write(0x70, 1, 0x8E); // NMI masked, byte 0x0E
  io.write(0x71, 1, 0x5A);
  EXPECT_EQ(io.read(0x71, 1), 0x5Au);
  EXPECT_TRUE(machine.cmos().nmiMasked());
  io.write(0x70, 1, 0x0E);
  EXPECT_EQ(io.read(0x71, 1), 0x5Au);
  EXPECT_EQ(machine.cmos().standard()[0x0E], 0x5A);
  EXPECT_FALSE(machine.cmos().nmiMasked());

  // The extended bank is a separate 256 bytes, fully addressed.
  io.write(0x72, 1, 0x8E);
  io.write(0x73, 1, 0xC3);
  io.write(0x72, 1, 0x0E);
  io.write(0x73, 1, 0x3C);
  // In the extended bank at 0x72/0x73 bit 7 is an index bit, so 0x8E and 0x0E are two different
  // bytes, and neither changes standard byte 0x0E.
  EXPECT_EQ(machine.cmos().extended()[0x8E], 0xC3);
  EXPECT_EQ(machine.cmos().extended()[0x0E], 0x3C);
  EXPECT_EQ(machine.cmos().standard()[0x0E], 0x5A);
  io.write(0x72, 1, 0x8E);
  EXPECT_EQ(io.read(0x73, 1), 0xC3u);
}

TEST(Cmos, ProfileBytesSeedTheFirstBootThenCmosPersists) {
  const auto profile = smallProfile("[cmos]\nblob = \"11 22 33 44\"\n"
                                    "0x02 = 0x99\next.0xFF = 0x77\n");
  PersistentState state;
  {
    Machine machine(profile, state);
    EXPECT_EQ(machine.cmos().standard()[0], 0x11);
    // A single-byte key overrides the byte the blob gives; blob bytes that no key names keep the
    // blob's value.
    EXPECT_EQ(machine.cmos().standard()[2], 0x99); // byte beats blob
    EXPECT_EQ(machine.cmos().standard()[3], 0x44);
    EXPECT_EQ(machine.cmos().extended()[0xFF], 0x77);
    machine.io().write(0x70, 1, 0x00);
    machine.io().write(0x71, 1, 0xEE);
  }
  // The second boot on the same state keeps the 0xEE written during the first boot instead of the
  // profile's 0x11.
  Machine next(profile, state);
  EXPECT_EQ(next.cmos().standard()[0], 0xEE); // not re-seeded
  EXPECT_EQ(state.boots, 2u);
}

TEST(ResetControl, BitTwoEndsTheBootWithTheRequestedType) {
  struct Case {
    uint8_t value;
    std::optional<ResetType> reset;
  };
  // Only values with bit 2 set end the boot, and bit 3 then picks cold over warm: 0x0E and 0x0C
  // are cold, 0x06 and 0x04 warm, and 0x02, 0x08 and 0x00 end nothing.
  const Case cases[] = {
      {0x06, ResetType::Warm}, {0x0E, ResetType::Cold}, {0x04, ResetType::Warm}, {0x02, std::nullopt},
      {0x0C, ResetType::Cold}, {0x08, std::nullopt},    {0x00, std::nullopt},
  };
  PersistentState state;
  const auto profile = smallProfile();
  for (const auto &c : cases) {
    Machine machine(profile, state);
    std::optional<BootEnded> ended;
    try {
      // A reset shows up as BootEnded thrown out of the port write.
      machine.io().write(0xCF9, 1, c.value);
    } catch (const BootEnded &end) {
      ended = end;
    }
    ASSERT_EQ(ended.has_value(), c.reset.has_value()) << int(c.value);
    if (ended) {
      EXPECT_EQ(ended->type, *c.reset) << int(c.value);
      EXPECT_NE(ended->reason.find("0xcf9"), std::string::npos);
    }
    // The write is in the trace even when it ended the boot.
    ASSERT_FALSE(machine.trace().records().empty());
    EXPECT_EQ(machine.trace().records().back().kind, TraceKind::IoWrite);
    EXPECT_EQ(machine.trace().records().back().address, 0xCF9u);
  }
}

TEST(ResetControl, SharesItsPortsWithThePciAddressRegister) {
  PersistentState state;
  Machine machine(smallProfile(), state);
  // The PCI address register and reset control share these ports: a dword at 0xCF8 sets the
  // address, and a byte 0x02 at 0xCF9 lacks bit 2, so it is stored and reads back.
  machine.io().write(0xCF8, 4, 0x80000000);
  machine.io().write(0xCF9, 1, 0x02);
  EXPECT_EQ(machine.pci().addressRegister(), 0x80000000u);
  EXPECT_EQ(machine.io().read(0xCF9, 1), 0x02u);
}

TEST(PostCodes, WritesToPort80AreKeptInOrder) {
  PersistentState state;
  Machine machine(smallProfile(), state);
  machine.io().write(0x80, 1, 0x12);
  machine.io().write(0x80, 2, 0xBEEF);
  machine.io().write(0x81, 1, 0x55); // not a POST code
  // Writes to 0x80 of width 1 or 2 become POST codes, while 0x81 does not; after the trace is
  // disabled no trace line is added, but the POST code is still kept.
  machine.trace().setEnabled(false);
  machine.io().write(0x80, 1, 0x34); // kept even untraced
  EXPECT_EQ(machine.trace().postCodes(), (std::vector<uint32_t>{0x12, 0xBEEF, 0x34}));
  EXPECT_EQ(machine.trace().text(), "io   w1 0x0080 = 0x12\n"
                                    "io   w2 0x0080 = 0xbeef\n"
                                    "io   w1 0x0081 = 0x55\n");
}

} // namespace
} // namespace vp
