/*
 * Checks that Trace turns each record kind into one fixed text line, stamps records with the
 * Clock's virtual time, drops records whose kind is not enabled or that arrive while tracing is
 * off, and keeps only the newest records once a limit is set. Each test builds its own Clock and a
 * Trace bound to it. Records go in through access, note, smi and postCode. They come back through
 * records, filter, text or the static format.
 */
#include "TestSupport.h"

namespace vp {
namespace {

TEST(Trace, EachKindHasItsLineFormat) {
  // Builds a record for a plain access kind; width is narrowed to uint8_t, which holds the widths
  // used here (1, 2, 4, 8).
  auto record = [](TraceKind kind, uint64_t address, int width, uint64_t value) {
    TraceRecord r;
    r.kind = kind;
    r.address = address;
    r.width = static_cast<uint8_t>(width);
    r.value = value;
    return r;
  };
  TraceRecord smi;
  smi.kind = TraceKind::Smi;
  // Six in and six out values; format prints them as eax, ebx, ecx, edx, esi, edi in that order,
  // eight hex digits each.
  smi.smi.in = {0x5A, 1, 2, 0xB2, 4, 5};
  smi.smi.out = {0, 0, 0, 0, 0, 0xFFFFFFFF};
  TraceRecord note;
  note.kind = TraceKind::Note;
  note.note = "entering DXE";

  struct Case {
    TraceRecord record;
    const char *line;
  };
  // Value digits follow the width: width 1 prints 0x12, width 8 prints sixteen digits. An MMIO
  // address prints 8 digits below 4 GiB and 16 above. A PCI address is an ECAM offset ORed with
  // the register and prints as bus:dev.fn +register.
  const Case cases[] = {
      {record(TraceKind::IoWrite, 0x80, 1, 0x12), "io   w1 0x0080 = 0x12"},
      {record(TraceKind::IoRead, 0xCFC, 2, 0x8086), "io   r2 0x0cfc = 0x8086"},
      {record(TraceKind::MmioRead, 0xF8000000, 4, 0x12348086), "mmio r4 0xf8000000 = 0x12348086"},
      {record(TraceKind::MmioWrite, 0x100000000, 8, 1), "mmio w8 0x0000000100000000 = 0x0000000000000001"},
      {record(TraceKind::PciRead, PciAddress{0, 0x14, 3}.ecamOffset() | 0xA0, 4, 0xFE010000),
       "pci  r4 00:14.3 +0xa0 = 0xfe010000"},
      {record(TraceKind::PciWrite, PciAddress{0x12, 1, 0}.ecamOffset() | 0x104, 1, 0), "pci  w1 12:01.0 +0x104 = 0x00"},
      {record(TraceKind::MsrRead, 0xC0010063, 8, 2), "msr  r8 0xc0010063 = 0x0000000000000002"},
      {smi, "smi  in eax=0x0000005a ebx=0x00000001 ecx=0x00000002 edx=0x000000b2 "
            "esi=0x00000004 edi=0x00000005 out eax=0x00000000 ebx=0x00000000 "
            "ecx=0x00000000 edx=0x00000000 esi=0x00000000 edi=0xffffffff"},
      {note, "note entering DXE"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Trace::format(c.record), c.line);

  // Time counts nanoseconds: 1'500'000'123 prints as 1.500000123 seconds in the optional prefix.
  TraceRecord timed = cases[0].record;
  timed.time = 1'500'000'123;
  EXPECT_EQ(Trace::format(timed, true), "[1.500000123] io   w1 0x0080 = 0x12");
}

TEST(Trace, RecordsInOrderWithVirtualTime) {
  Clock clock;
  Trace trace(clock);
  trace.access(TraceKind::IoWrite, 0x70, 1, 0x0E);
  // The write before the advance is stamped 0; the note after it is stamped 250.
  clock.advance(250);
  trace.note("mark");
  trace.smi({});
  ASSERT_EQ(trace.records().size(), 3u);
  EXPECT_EQ(trace.records()[0].time, 0u);
  EXPECT_EQ(trace.records()[1].time, 250u);
  EXPECT_EQ(trace.records()[2].kind, TraceKind::Smi);
}

TEST(Trace, EnablingKindsAndFiltering) {
  Clock clock;
  Trace trace(clock);
  // Only IoWrite and Note are kept, so the IoRead and MmioRead below leave nothing.
  trace.setKinds({TraceKind::IoWrite, TraceKind::Note});
  trace.access(TraceKind::IoRead, 0x71, 1, 0);
  trace.access(TraceKind::IoWrite, 0x70, 1, 0);
  trace.access(TraceKind::MmioRead, 0x1000, 4, 0);
  trace.note("kept");
  // Switching off is a separate gate from the kind set: "dropped" is a Note and is still lost.
  trace.setEnabled(false);
  trace.note("dropped");
  EXPECT_EQ(trace.text(), "io   w1 0x0070 = 0x00\nnote kept\n");

  trace.setEnabled(true);
  trace.setKinds(TraceKinds::all());
  trace.access(TraceKind::MmioRead, 0x1000, 4, 7);
  const auto mmio = trace.filter({TraceKind::MmioRead, TraceKind::MmioWrite});
  ASSERT_EQ(mmio.size(), 1u);
  EXPECT_EQ(mmio[0].value, 7u);
  EXPECT_EQ(trace.text({TraceKind::Note}), "note kept\n");
}

TEST(Trace, LimitKeepsTheNewestRecords) {
  Clock clock;
  Trace trace(clock);
  // A limit of 3 with five writes of 0..4 evicts 0 and 1, so the front holds 2 and dropped()
  // counts 2.
  trace.setLimit(3);
  for (uint32_t i = 0; i < 5; ++i)
    trace.access(TraceKind::IoWrite, 0x80, 1, i);
  ASSERT_EQ(trace.records().size(), 3u);
  EXPECT_EQ(trace.records().front().value, 2u);
  EXPECT_EQ(trace.dropped(), 2u);
  // The post code is kept apart from records; clear empties both and resets the dropped count.
  trace.postCode(9);
  trace.clear();
  EXPECT_TRUE(trace.records().empty());
  EXPECT_TRUE(trace.postCodes().empty());
  EXPECT_EQ(trace.dropped(), 0u);
}

} // namespace
} // namespace vp
