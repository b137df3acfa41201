/*
 * Builds small machines whose profiles add two tables to the ACPI set, then checks the tables as
 * bytes in guest memory: the RSDP copies, the RSDT and XSDT entry lists, the FADT with its FACS
 * and DSDT, and the fields of the extra tables. The checks read memory through peek, chars and
 * byteSum, so they test the bytes as laid out rather than the builder's own records. A table's
 * checksum holds when byteSum over its length is zero. Loops over cases build a fresh Machine for
 * each case but reuse one PersistentState.
 */
#include <algorithm>
#include <vector>

#include "TestSupport.h"

namespace vp {
namespace {

using test::byteSum;
using test::chars;
using test::peek;
using test::smallProfile;

// Two extra tables; QELS carries a size at 40 and an address at 48.
constexpr const char *extraTables = R"(
[acpi.table]
signature = QELS
revision = 2
u32.40 = 0x10000
u64.48 = 0x0FE00000
[acpi.table]
signature = SSDT
body = "10 20 30"
length = 48
)";

// Addresses of both root tables and the pointers read from them; RSDT entries are widened from 4
// bytes so the two lists compare directly.
struct Layout {
  uint64_t rsdt = 0, xsdt = 0;
  std::vector<uint64_t> rsdtEntries, xsdtEntries;
};

// Walks RSDT and XSDT from their headers, checking what every table must
// satisfy.
Layout walk(uint64_t rsdt, uint64_t xsdt) {
  Layout layout{rsdt, xsdt, {}, {}};
  EXPECT_EQ(chars(rsdt, 4), "RSDT");
  const auto rsdtLength = peek(rsdt + 4, 4);
  EXPECT_EQ(byteSum(rsdt, rsdtLength), 0);
  // Entries follow the 36-byte header as 4-byte addresses, so the length minus 36 must be a
  // multiple of 4; for example, a length of 48 holds 3 entries.
  EXPECT_EQ((rsdtLength - 36) % 4, 0u);
  for (uint64_t at = rsdt + 36; at < rsdt + rsdtLength; at += 4)
    layout.rsdtEntries.push_back(peek(at, 4));

  EXPECT_EQ(chars(xsdt, 4), "XSDT");
  const auto xsdtLength = peek(xsdt + 4, 4);
  EXPECT_EQ(byteSum(xsdt, xsdtLength), 0);
  for (uint64_t at = xsdt + 36; at < xsdt + xsdtLength; at += 8)
    layout.xsdtEntries.push_back(peek(at, 8));

  // Every table the XSDT points at must checksum to zero over the length in its own header at
  // offset 4.
  for (uint64_t table : layout.xsdtEntries)
    EXPECT_EQ(byteSum(table, peek(table + 4, 4)), 0) << chars(table, 4);
  return layout;
}

std::vector<std::string> signatures(const std::vector<uint64_t> &tables) {
  std::vector<std::string> list;
  for (uint64_t table : tables)
    list.push_back(chars(table, 4));
  return list;
}

// Revision 0 at byte 15 marks an ACPI 1.0 RSDP, which has only the 20-byte checksummed part,
// ending with the RSDT address at 16.
void checkRsdp1(uint64_t rsdp, uint64_t rsdt) {
  EXPECT_EQ(chars(rsdp, 8), "RSD PTR ");
  EXPECT_EQ(byteSum(rsdp, 20), 0);
  EXPECT_EQ(peek(rsdp + 15, 1), 0u);
  EXPECT_EQ(peek(rsdp + 16, 4), rsdt);
}

// A 2.0 RSDP must pass both the 20-byte checksum and the extended checksum over all 36 bytes, give
// length 36 at offset 20 and hold the XSDT at 24; callers pass 0 as xsdt when the profile keeps
// the XSDT out of it.
void checkRsdp2(uint64_t rsdp, uint64_t rsdt, uint64_t xsdt) {
  EXPECT_EQ(chars(rsdp, 8), "RSD PTR ");
  EXPECT_EQ(byteSum(rsdp, 20), 0);
  EXPECT_EQ(byteSum(rsdp, 36), 0);
  EXPECT_EQ(peek(rsdp + 15, 1), 2u);
  EXPECT_EQ(peek(rsdp + 16, 4), rsdt);
  EXPECT_EQ(peek(rsdp + 20, 4), 36u);
  EXPECT_EQ(peek(rsdp + 24, 8), xsdt);
}

TEST(AcpiTables, OptionCombinationsProduceConsistentTables) {
  struct Case {
    const char *name;
    const char *acpi; // [acpi] keys
    bool rsdp1, rsdp2, xsdtInRsdp2, xDsdt;
    uint32_t smiCmd;
    std::vector<std::string> order;
  };
  // fadt.position is the FACP's index in the entry lists, so 1 puts it between QELS and SSDT and 2
  // puts it last; the extra tables keep their profile order.
  const Case cases[] = {
      {"defaults", "", true, true, true, true, 0xB2, {"FACP", "QELS", "SSDT"}},
      {"1.0 only", "rsdp = 1.0\n", true, false, true, true, 0xB2, {"FACP", "QELS", "SSDT"}},
      {"2.0 only, no xsdt", "rsdp = 2.0\nrsdp2.xsdt = no\n", false, true, false, true, 0xB2, {"FACP", "QELS", "SSDT"}},
      {"fadt second", "fadt.position = 1\n", true, true, true, true, 0xB2, {"QELS", "FACP", "SSDT"}},
      {"fadt last, no X_DSDT, smi 0xb0",
       "fadt.position = 2\nfadt.x_dsdt = no\nfadt.smi_cmd = 0xB0\n",
       true,
       true,
       true,
       false,
       0xB0,
       {"QELS", "SSDT", "FACP"}},
  };
  PersistentState state;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine(smallProfile(std::string("[acpi]\n") + c.acpi + extraTables), state);
    const auto &acpi = machine.acpi();
    EXPECT_EQ(acpi.rsdp1Address() != 0, c.rsdp1);
    EXPECT_EQ(acpi.rsdp2Address() != 0, c.rsdp2);
    if (c.rsdp1) {
      checkRsdp1(acpi.rsdp1Address(), acpi.rsdtAddress());
    }
    if (c.rsdp2) {
      checkRsdp2(acpi.rsdp2Address(), acpi.rsdtAddress(), c.xsdtInRsdp2 ? acpi.xsdtAddress() : 0);
    }

    // The XSDT is walked even when the 2.0 RSDP omits it, because xsdtAddress() still names a
    // valid table.
    const Layout layout = walk(acpi.rsdtAddress(), acpi.xsdtAddress());
    EXPECT_EQ(signatures(layout.xsdtEntries), c.order);
    EXPECT_EQ(layout.rsdtEntries, layout.xsdtEntries);

    const uint64_t fadt = acpi.fadtAddress();
    EXPECT_EQ(chars(fadt, 4), "FACP");
    // Length 276 and revision 6; offset 48 is SMI_CMD, which fadt.smi_cmd sets, and 56 and 64 hold
    // the PM1a event and control block ports.
    EXPECT_EQ(peek(fadt + 4, 4), 276u);
    EXPECT_EQ(peek(fadt + 8, 1), 6u);
    EXPECT_EQ(byteSum(fadt, 276), 0);
    EXPECT_EQ(peek(fadt + 48, 4), c.smiCmd);
    EXPECT_EQ(peek(fadt + 56, 4), 0x800u);
    EXPECT_EQ(peek(fadt + 64, 4), 0x804u);

    // FIRMWARE_CTRL at 36 and X_FIRMWARE_CTRL at 132 must name the same FACS, which is 64 bytes
    // long and 64-byte aligned.
    const uint64_t facs = peek(fadt + 36, 4);
    EXPECT_EQ(peek(fadt + 132, 8), facs);
    EXPECT_EQ(chars(facs, 4), "FACS");
    EXPECT_EQ(peek(facs + 4, 4), 64u);
    EXPECT_EQ(facs % 64, 0u);

    const uint64_t dsdt = peek(fadt + 40, 4);
    // X_DSDT at 140 mirrors DSDT at 40 unless fadt.x_dsdt = no leaves it 0; the DSDT here is a
    // bare 36-byte header.
    EXPECT_EQ(peek(fadt + 140, 8), c.xDsdt ? dsdt : 0);
    EXPECT_EQ(chars(dsdt, 4), "DSDT");
    EXPECT_EQ(peek(dsdt + 4, 4), 36u);
    EXPECT_EQ(byteSum(dsdt, 36), 0);
  }
}

TEST(AcpiTables, ExtraTablesCarryTheirFields) {
  PersistentState state;
  Machine machine(smallProfile(extraTables), state);
  const uint64_t qels = machine.acpi().tableAddress("QELS");
  ASSERT_NE(qels, 0u);
  // QELS sets no length, and its length is expected to be 56, where the u64 written at 48 ends.
  EXPECT_EQ(peek(qels + 4, 4), 56u); // ends with the u64 at 48
  EXPECT_EQ(peek(qels + 8, 1), 2u);
  EXPECT_EQ(peek(qels + 40, 4), 0x10000u);
  EXPECT_EQ(peek(qels + 48, 8), 0x0FE00000u);
  EXPECT_EQ(chars(qels + 10, 6), "KVOPLT");

  const uint64_t ssdt = machine.acpi().tableAddress("SSDT");
  EXPECT_EQ(peek(ssdt + 4, 4), 48u);
  // The body starts after the 36-byte header, and its bytes 10 20 30 read little-endian as
  // 0x302010, with the fourth byte zero.
  EXPECT_EQ(peek(ssdt + 36, 4), 0x302010u);
  EXPECT_EQ(peek(ssdt + 44, 4), 0u); // padding
  // The second argument picks among tables that share a signature; with one SSDT, index 1 gives 0,
  // as does a signature no table has.
  EXPECT_EQ(machine.acpi().tableAddress("SSDT", 1), 0u);
  EXPECT_EQ(machine.acpi().tableAddress("APIC"), 0u);
}

TEST(AcpiTables, TablesStayInsideTheReservedRegion) {
  PersistentState state;
  Machine machine(smallProfile(extraTables), state);
  const auto &acpi = machine.acpi();
  const uint64_t base = 0x0FF00000, top = base + 0x10000;
  for (uint64_t address : {acpi.rsdp1Address(), acpi.rsdp2Address(), acpi.rsdtAddress(), acpi.xsdtAddress(),
                           acpi.fadtAddress(), acpi.facsAddress(), acpi.dsdtAddress(), acpi.tableAddress("QELS")}) {
    EXPECT_GE(address, base);
    EXPECT_LT(address, top);
  }
  // Handing out all other memory never touches the tables.
  auto &memory = machine.memory();
  // Ask first for every free page at once, halving the request on each failure down to one page,
  // until no free pages remain; each block granted must lie wholly below base or at or above top.
  for (uint64_t pages = memory.freePages(); memory.freePages() > 0;) {
    uint64_t address = 0;
    if (memory.allocate(AllocKind::Any, 4, pages, address) != AllocStatus::Ok) {
      pages = std::max<uint64_t>(pages / 2, 1);
      continue;
    }
    EXPECT_TRUE(address + pages * PhysicalMemory::pageSize <= base || address >= top) << std::hex << address;
  }
  // The RSDP still checks after all memory is handed out, so no allocation overwrote it.
  checkRsdp2(acpi.rsdp2Address(), acpi.rsdtAddress(), acpi.xsdtAddress());
}

TEST(AcpiTables, LegacyCopyOfTheRsdpIsFoundByScanning) {
  struct Case {
    const char *acpi;
    uint8_t revision;
  };
  const Case cases[] = {
      {"legacy_rsdp = yes\n", 2},
      {"legacy_rsdp = yes\nrsdp = 1.0\nlegacy_rsdp.address = 0xF0010\n", 0},
  };
  PersistentState state;
  for (const auto &c : cases) {
    Machine machine(smallProfile(std::string("[acpi]\n") + c.acpi), state);
    uint64_t found = 0;
    // Scan 0xE0000 up to 0x100000 on 16-byte boundaries for the RSDP signature with a valid
    // 20-byte checksum.
    for (uint64_t at = 0xE0000; at < 0x100000 && !found; at += 16)
      if (chars(at, 8) == "RSD PTR " && byteSum(at, 20) == 0)
        found = at;
    ASSERT_NE(found, 0u) << c.acpi;
    EXPECT_EQ(found, machine.acpi().legacyRsdpAddress());
    // The first case keeps revision 2; the second asks for 1.0 at a fixed address and gets
    // revision 0, and only a revision 2 copy carries the 36-byte extended checksum.
    EXPECT_EQ(peek(found + 15, 1), c.revision);
    EXPECT_EQ(peek(found + 16, 4), machine.acpi().rsdtAddress());
    if (c.revision == 2) {
      EXPECT_EQ(byteSum(found, 36), 0);
    }
  }
}

TEST(AcpiTables, RegionTooSmallIsAProfileError) {
  PersistentState state;
  // The 8000-byte table plus the required tables cannot fit in 8K, so building must throw a
  // ProfileError naming region.size.
  const auto profile = smallProfile("[acpi]\nregion.size = 8K\n[acpi.table]\nsignature = BIGT\n"
                                    "length = 8000\n");
  try {
    Machine machine(profile, state);
    FAIL() << "tables did not fit, yet the machine was built";
  } catch (const ProfileError &error) {
    EXPECT_EQ(error.key(), "region.size");
    EXPECT_EQ(error.file(), "test.profile");
  }
  // A constructor that throws must leave no machine registered as current.
  EXPECT_EQ(Machine::currentOrNull(), nullptr);
}

} // namespace
} // namespace vp
