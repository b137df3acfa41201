/*
 * Exercises IoBus and MmioBus directly with Recorder devices. Overlapping claims are refused with
 * std::invalid_argument, accesses in claimed space reach the owner with the full address and a
 * value trimmed to the access width, and unclaimed space reads as all ones. Each access is traced
 * and charged to the shared Clock. A bad width or an access running past a claim ends the run with
 * a fault, which runFaultOf catches.
 */
#include <vector>

#include "TestSupport.h"

namespace vp {
namespace {

using test::runFaultOf;

// Remembers the last access and answers reads with a fixed pattern.
struct Recorder : IoDevice, MmioDevice {
  // Reads log a zero value and answer with a fixed pattern, so tests can see which bytes the bus
  // keeps for narrower widths.
  uint32_t ioRead(uint16_t port, int width) override {
    last = {port, width, 0};
    return 0xA5A5A5A5u;
  }
  void ioWrite(uint16_t port, int width, uint32_t value) override { last = {port, width, value}; }
  uint64_t mmioRead(uint64_t address, int width) override {
    last = {address, width, 0};
    return 0x1122334455667788u;
  }
  void mmioWrite(uint64_t address, int width, uint64_t value) override { last = {address, width, value}; }
  // A width of 0 means the device has not been reached.
  struct Access {
    uint64_t where = 0;
    int width = 0;
    uint64_t value = 0;
  } last;
};

// Members are built in declaration order, which gives the trace and the io bus a clock, and the io
// bus a trace, that are already constructed.
class Buses : public ::testing::Test {
protected:
  Clock clock;
  Trace trace{clock};
  IoBus io{trace, clock};
  Recorder a, b;
};

TEST_F(Buses, IoClaimsMayNotOverlapInPortsAndWidths) {
  struct Claim {
    uint16_t first;
    uint32_t count;
    unsigned widths;
  };
  struct Case {
    const char *name;
    Claim existing;
    Claim added;
    bool accepted;
  };
  // Each claim has a mask of widths; two claims clash only when their port ranges overlap and
  // their masks share a bit, so a 4-only claim at 0xCF8 and a 1-only claim at 0xCF9 coexist. Two
  // ports from 0xFFFF run past the 16-bit port space.
  const Case cases[] = {
      {"same range", {0x60, 4, anyIoWidth}, {0x60, 4, anyIoWidth}, false},
      {"tail overlap", {0x60, 4, anyIoWidth}, {0x63, 2, anyIoWidth}, false},
      {"head overlap", {0x60, 4, anyIoWidth}, {0x5E, 3, anyIoWidth}, false},
      {"inside", {0x60, 8, anyIoWidth}, {0x62, 1, 1}, false},
      {"adjacent above", {0x60, 4, anyIoWidth}, {0x64, 2, anyIoWidth}, true},
      {"adjacent below", {0x60, 4, anyIoWidth}, {0x5C, 4, anyIoWidth}, true},
      {"disjoint widths", {0xCF8, 4, 4}, {0xCF9, 1, 1}, true},
      {"shared width", {0xCF8, 4, 4 | 1}, {0xCF9, 1, 1}, false},
      {"past 0xffff", {0x10, 1, 1}, {0xFFFF, 2, 1}, false},
  };
  for (const auto &c : cases) {
    // Each case uses a fresh bus, so the added claim can conflict only with the existing one.
    IoBus bus(trace, clock);
    bus.claim(c.existing.first, c.existing.count, a, {"existing", c.existing.widths});
    if (c.accepted)
      EXPECT_NO_THROW(bus.claim(c.added.first, c.added.count, b, {"added", c.added.widths})) << c.name;
    else
      EXPECT_THROW(bus.claim(c.added.first, c.added.count, b, {"added", c.added.widths}), std::invalid_argument)
          << c.name;
  }
}

TEST_F(Buses, UnclaimedPortsReadAllOnesAndSwallowWrites) {
  io.claim(0x60, 1, a, {"kbd"});
  // An unclaimed read yields all ones cut to its width; a write there is dropped but still traced.
  EXPECT_EQ(io.read(0x61, 1), 0xFFu);
  EXPECT_EQ(io.read(0x62, 2), 0xFFFFu);
  EXPECT_EQ(io.read(0x64, 4), 0xFFFFFFFFu);
  io.write(0x61, 1, 0x12);
  EXPECT_EQ(a.last.width, 0); // never reached
  EXPECT_EQ(trace.text(), "io   r1 0x0061 = 0xff\n"
                          "io   r2 0x0062 = 0xffff\n"
                          "io   r4 0x0064 = 0xffffffff\n"
                          "io   w1 0x0061 = 0x12\n");
}

TEST_F(Buses, IoAccessesReachTheOwnerTrimmedToWidth) {
  io.claim(0x400, 8, a, {"dev"});
  // A 1-byte read keeps only the low byte of the device's answer, and a 2-byte write passes just
  // 0xBEEF out of 0xDEADBEEF.
  EXPECT_EQ(io.read(0x402, 1), 0xA5u);
  EXPECT_EQ(a.last.where, 0x402u);
  io.write(0x404, 2, 0xDEADBEEF);
  EXPECT_EQ(a.last.where, 0x404u);
  EXPECT_EQ(a.last.width, 2);
  EXPECT_EQ(a.last.value, 0xBEEFu);
  // Each of the two accesses costs ioNs of virtual time.
  EXPECT_EQ(clock.now(), 2 * AccessCost::ioNs);

  // Running off the end of the claim, or an impossible width, is a fault.
  EXPECT_NE(runFaultOf([&] { io.read(0x406, 4); }), "");
  // Width 3 is not a port width, and it faults like the 4-byte read at 0x406, which would run past
  // the claim's last port, 0x407.
  EXPECT_NE(runFaultOf([&] { io.write(0x400, 3, 0); }), "");

  // After release the device's ports answer as unclaimed again.
  io.release(a);
  EXPECT_EQ(io.read(0x402, 1), 0xFFu);
}

TEST_F(Buses, MmioWindowsRamAndUnclaimedSpace) {
  PhysicalMemory ram(0x10000000, 0x10010000);
  MmioBus bus(trace, clock, &ram);
  bus.claim(0xFED80000, 0x1000, a, {"acpi mmio"});

  // These claims are refused: one overlapping the window's upper half, one crossing its lower
  // edge, one crossing the end of RAM at 0x10010000, and one whose end wraps past 2^64. A window
  // adjacent above is accepted.
  EXPECT_THROW(bus.claim(0xFED80800, 0x1000, b, {"x"}), std::invalid_argument);
  EXPECT_THROW(bus.claim(0xFED7F800, 0x1000, b, {"x"}), std::invalid_argument);
  EXPECT_THROW(bus.claim(0x1000F000, 0x2000, b, {"x"}), std::invalid_argument);
  EXPECT_THROW(bus.claim(~uint64_t{0} - 10, 0x100, b, {"x"}), std::invalid_argument);
  EXPECT_NO_THROW(bus.claim(0xFED81000, 0x1000, b, {"next"}));

  // The 4-byte read keeps the low half of the 8-byte pattern, and the device sees the absolute
  // address.
  EXPECT_EQ(bus.read(0xFED81668, 4), 0x55667788u);
  EXPECT_EQ(b.last.where, 0xFED81668u); // full address, not an offset
  bus.write(0xFED80010, 8, 0x0102030405060708);
  EXPECT_EQ(a.last.value, 0x0102030405060708u);

  EXPECT_EQ(bus.read(0xFEDC4000, 8), ~uint64_t{0});
  EXPECT_EQ(bus.read(0xFEDC4000, 1), 0xFFu);

  // RAM addresses go to PhysicalMemory, and the 2-byte read at +2 returns the high half of the
  // little-endian 0xCAFEF00D.
  bus.write(0x10000100, 4, 0xCAFEF00D);
  EXPECT_EQ(ram.read<uint32_t>(0x10000100), 0xCAFEF00Du);
  EXPECT_EQ(bus.read(0x10000102, 2), 0xCAFEu);

  // Eight bytes from 0xFED81FFC cross the window's end at 0xFED82000, and 16 is not an MMIO width,
  // so both reads fault.
  EXPECT_NE(runFaultOf([&] { bus.read(0xFED81FFC, 8); }), "");
  EXPECT_NE(runFaultOf([&] { bus.read(0xFED81000, 16); }), "");
}

} // namespace
} // namespace vp
