/*
 * Tests PciBus through both config paths: the address/data port pair on the IoBus and the ECAM
 * window on the MmioBus, both attached in the fixture. The fixture adds one owned function at
 * 00:14.3, with a masked register at 0xA0 and a known dword at 0x40, and keeps a raw pointer to
 * it. The helpers encode a port-path address and then read or write through the data-port lane
 * chosen by the offset's low bits, or read through ECAM, so each test can compare the two paths on
 * the same function.
 */
#include "TestSupport.h"

namespace vp {
namespace {

using test::runFaultOf;

constexpr PciAddress lpc{0, 0x14, 3};
constexpr uint64_t ecam = layout::defaultEcamBase;

class Pci : public ::testing::Test {
protected:
  Pci() {
    // Connects the bus to both access paths, with ECAM at the default base.
    pci.attach(io, mmio, ecam);
    auto function = std::make_unique<PciConfigSpace>(0xC0DE, 0x1001, 0x060100, 0x51, 0x80);
    function->set32(0xA0, 0xFE010000);
    function->set32(0x40, 0x03020100);
    // Only bits 12 to 31 of the dword at 0xA0 accept writes.
    function->setWriteMask(0xA0, 4, 0xFFFFF000);
    space = function.get();
    // The bus takes ownership of the function, and `space` keeps a non-owning pointer to it.
    pci.add(lpc, std::move(function));
  }

  void select(PciAddress f, uint16_t offset) {
    // The address dword holds the enable bit 31, bus at bit 16, device at bit 11, function at bit
    // 8, and the dword-aligned offset. For 00:14.3 at offset 0xA0 that is 0x80000000 | 0xA000 |
    // 0x300 | 0xA0 = 0x8000A3A0, the value in the trace test.
    io.write(layout::pciAddressPort, 4,
             0x80000000u | uint32_t{f.bus} << 16 | uint32_t{f.device} << 11 | uint32_t{f.function} << 8 |
                 (offset & 0xFCu));
  }
  uint32_t viaPorts(PciAddress f, uint16_t offset, int width) {
    select(f, offset);
    // The low two offset bits pick the byte lane of the data port, so offset 0x43 with width 1
    // goes to data port + 3.
    return io.read(static_cast<uint16_t>(layout::pciDataPort + (offset & 3)), width);
  }
  void writeViaPorts(PciAddress f, uint16_t offset, int width, uint32_t v) {
    select(f, offset);
    io.write(static_cast<uint16_t>(layout::pciDataPort + (offset & 3)), width, v);
  }
  uint64_t viaEcam(PciAddress f, uint16_t offset, int width) {
    return mmio.read(ecam + f.ecamOffset() + offset, width);
  }

  Clock clock;
  Trace trace{clock};
  IoBus io{trace, clock};
  MmioBus mmio{trace, clock};
  PciBus pci{trace};
  PciConfigSpace *space = nullptr;
};

TEST_F(Pci, PortsAndEcamAgreeOnEveryLane) {
  struct Case {
    uint16_t offset;
    int width;
    uint32_t expected;
  };
  // Offset 0x08 reads the class code shifted left by 8 with 0x51 in the low byte, and each byte
  // and word lane of 0x40 matches the little-endian dword 0x03020100.
  const Case cases[] = {
      {0x00, 4, 0x1001C0DE}, {0x00, 2, 0xC0DE}, {0x02, 2, 0x1001},     {0x01, 1, 0xC0},   {0x03, 1, 0x10},
      {0x08, 4, 0x06010051}, {0x0E, 1, 0x80},   {0xA0, 4, 0xFE010000}, {0xA2, 2, 0xFE01}, {0x40, 1, 0x00},
      {0x41, 1, 0x01},       {0x42, 1, 0x02},   {0x43, 1, 0x03},       {0x42, 2, 0x0302},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(viaPorts(lpc, c.offset, c.width), c.expected) << std::hex << c.offset << " w" << c.width;
    EXPECT_EQ(viaEcam(lpc, c.offset, c.width), c.expected) << std::hex << c.offset << " w" << c.width;
  }
}

TEST_F(Pci, WritesThroughOnePathAreSeenThroughTheOther) {
  writeViaPorts(lpc, 0x43, 1, 0xAB);
  // The byte at 0x43 is the top byte of the dword at 0x40.
  EXPECT_EQ(viaEcam(lpc, 0x40, 4), 0xAB020100u);
  mmio.write(ecam + lpc.ecamOffset() + 0x44, 2, 0x5678);
  EXPECT_EQ(viaPorts(lpc, 0x44, 4), 0x00005678u);

  // Read-only identification and masked bits keep their value.
  writeViaPorts(lpc, 0x00, 4, 0x12345678);
  // The identification dword ignores writes.
  EXPECT_EQ(viaEcam(lpc, 0x00, 4), 0x1001C0DEu);
  mmio.write(ecam + lpc.ecamOffset() + 0xA0, 4, 0xFEDCBA98);
  // Masked write: 0xFEDCBA98 & 0xFFFFF000, combined with the old low 12 bits (0x000), gives
  // 0xFEDCB000.
  EXPECT_EQ(viaPorts(lpc, 0xA0, 4), 0xFEDCB000u);
}

TEST_F(Pci, AbsentFunctionsReadAllOnes) {
  const PciAddress absent{0, 0x14, 4};
  for (int width : {1, 2, 4}) {
    // Width 4 is handled separately because shifting 1u by 32 bits is undefined.
    const uint32_t ones = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    EXPECT_EQ(viaPorts(absent, 0, width), ones);
    EXPECT_EQ(viaEcam(absent, 0, width), ones);
    // Bus 0x3F is the last one the ECAM window covers, while the port path reaches up to bus 0xFF.
    EXPECT_EQ(viaEcam({0x3F, 31, 7}, 0xFFC, width), ones); // last ECAM bus
    EXPECT_EQ(viaPorts({0xFF, 31, 7}, 0xFC, width), ones);
  }
  writeViaPorts(absent, 0x10, 4, 0); // ignored, must not fault

  // With the enable bit clear the data port decodes nothing.
  io.write(layout::pciAddressPort, 4, 0x0000A000 | 0x00);
  EXPECT_EQ(io.read(layout::pciDataPort, 4), 0xFFFFFFFFu);
}

TEST_F(Pci, FunctionsCanDropOffAndReturn) {
  EXPECT_EQ(viaEcam(lpc, 0, 2), 0xC0DEu);
  EXPECT_TRUE(pci.remove(lpc));
  EXPECT_FALSE(pci.remove(lpc));
  EXPECT_EQ(viaEcam(lpc, 0, 2), 0xFFFFu);
  EXPECT_EQ(viaPorts(lpc, 0, 2), 0xFFFFu);

  PciConfigSpace back(0xC0DE, 0x2002, 0);
  // This overload adds a function the bus does not own, so it must be removed before `back` goes
  // out of scope.
  pci.add(lpc, back);
  // Adding at an address that is already occupied throws.
  EXPECT_THROW(pci.add(lpc, back), std::invalid_argument);
  EXPECT_EQ(viaPorts(lpc, 2, 2), 0x2002u);
  pci.remove(lpc); // `back` dies before the bus
}

TEST_F(Pci, ConfigCyclesAreTracedOnceWithTheirFunction) {
  trace.clear();
  viaPorts(lpc, 0xA0, 4);
  writeViaPorts(lpc, 0x41, 1, 0x7F);
  viaEcam(lpc, 0xA2, 2);
  // A port access traces the address-port write as io plus the data access as one pci record, with
  // no io line for the data port; an ECAM access traces only the pci record.
  EXPECT_EQ(trace.text(), "io   w4 0x0cf8 = 0x8000a3a0\n"
                          "pci  r4 00:14.3 +0xa0 = 0xfe010000\n"
                          "io   w4 0x0cf8 = 0x8000a340\n"
                          "pci  w1 00:14.3 +0x41 = 0x7f\n"
                          "pci  r2 00:14.3 +0xa2 = 0xfe01\n");
  const auto pciRecords = trace.filter({TraceKind::PciRead, TraceKind::PciWrite});
  ASSERT_EQ(pciRecords.size(), 3u);
  // Each trace record carries the function and offset, which these accessors recover.
  EXPECT_EQ(Trace::pciAddress(pciRecords[1]), lpc);
  EXPECT_EQ(Trace::pciOffset(pciRecords[1]), 0x41);
}

TEST_F(Pci, EcamWindowCoversOnlyItsBuses) {
  PciConfigSpace far(0xC0DE, 0x3333, 0);
  pci.add({0x40, 0, 0}, far);
  trace.clear();
  // Bus 0x40 is past the 64-bus window: the address is plain MMIO space,
  // leaving 0xFC000000 and up (chipset MMIO) to other devices.
  EXPECT_EQ(mmio.read(ecam + (0x40u << 20), 4), 0xFFFFFFFFu);
  // The read was traced as plain MMIO, not as a config read.
  EXPECT_EQ(trace.records().at(0).kind, TraceKind::MmioRead);
  // The same function is still reachable through the ports.
  EXPECT_EQ(viaPorts({0x40, 0, 0}, 2, 2), 0x3333u);
  pci.remove({0x40, 0, 0});
}

TEST_F(Pci, MisalignedOrWideEcamAccessesFault) {
  EXPECT_NE(runFaultOf([&] { viaEcam(lpc, 0x41, 2); }), "");
  EXPECT_NE(runFaultOf([&] { viaEcam(lpc, 0x42, 4); }), "");
  EXPECT_NE(runFaultOf([&] { viaEcam(lpc, 0x40, 8); }), "");
  // A 4-byte read at 0xFFE would run past the end of the 4 KiB config space.
  EXPECT_NE(runFaultOf([&] { pci.configRead(lpc, 0xFFE, 4); }), "");
}

} // namespace
} // namespace vp
