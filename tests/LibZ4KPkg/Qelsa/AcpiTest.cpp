// ACPI root pointer, RSDT/XSDT and table copies; the FADT walk of the SMI
// port search; the "QELS" reserved command buffer.
#include "QelsaFixture.h"

#include <cstring>

namespace qelsa_test {
namespace {

// Configuration-table GUID under which these tests install a hand-built root pointer at a page
// address, or clear the entry by installing null.
const EFI_GUID acpi10 = {0xeb9d2d30, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
// Configuration-table GUID of the second root-pointer entry; installing null under it makes the
// search fall back to the entry under acpi10.
const EFI_GUID acpi20 = {0x8868e871, 0xe4f1, 0x11d3, {0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}};

using Acpi = QelsaTest;

// Scans the context's entries in order and returns the first whose copied table starts with the
// 4-byte signature, or nullptr when none does. Table holds the address of the copy, and signature
// must have at least 4 readable bytes.
const ACPI_TABLE_ENTRY *entryNamed(const ACPI_CONTEXT *context, const char *signature) {
  for (UINTN index = 0; index < context->EntryCount; ++index)
    if (std::memcmp(reinterpret_cast<const void *>(context->Entries[index].Table), signature, 4) == 0)
      return &context->Entries[index];
  return nullptr;
}

// One port-search case: the profile text appended after the qelsa section, the expected search
// result, and the port expected in both the caller's record and the library state afterwards.
struct PortCase {
  const char *label;
  std::string acpi;
  INT32 search; // ShlFindSMICommadPortUefi
  UINT16 port;  // port record afterwards
};

TEST_F(Acpi, PortSearchFollowsTheRsdtToTheFirstFadt) {
  // Two extra RSDT tables, so that with fadt.position = 2 the FADT is the third entry and the walk
  // must step past SSDT and QELS first.
  const std::string twoTables = "[acpi.table]\nsignature = SSDT\n[acpi.table]\nsignature = QELS\nu32.40 = 0x1000\n";
  const PortCase cases[] = {
      {"both RSDPs", "[acpi]\nfadt.smi_cmd = 0xB0\n", QELSA_PORT_FOUND, 0xB0},
      {"ACPI 1.0 only", "[acpi]\nrsdp = 1.0\nfadt.smi_cmd = 0xB0\n", QELSA_PORT_FOUND, 0xB0},
      {"FADT third in the RSDT", "[acpi]\nfadt.position = 2\nfadt.smi_cmd = 0xB0\n" + twoTables, QELSA_PORT_FOUND,
       0xB0},
      {"SMI_CMD zero", "[acpi]\nfadt.smi_cmd = 0\n", QELSA_PORT_NO_SMI_CMD, 0},
  };
  // Each case boots a fresh platform, so no state carries from one case to the next.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    bootText(qelsaSection(defaultKeys()) + c.acpi);
    // The record starts at the default port, so the "SMI_CMD zero" case shows the FADT's zero
    // being written over it rather than the default being kept.
    QELSA_PORT_RECORD record = {QELSA_SIGNATURE, QELSA_DEFAULT_SMI_PORT, QELSA_COMMAND_VALUE};
    EXPECT_EQ(probe_->ShlFindSMICommadPortUefi(&record), c.search);
    EXPECT_EQ(record.SmiCommandPort, c.port);
    // Z4KSearchSMI repeats the search into the library state and reports 0 when the port was found
    // and -1 otherwise. CommandValue stays QELSA_COMMAND_VALUE in every case.
    EXPECT_EQ(probe_->Z4KSearchSMI(), c.search == QELSA_PORT_FOUND ? 0 : -1);
    EXPECT_EQ(probe_->QelsaGetState()->Port.SmiCommandPort, c.port);
    EXPECT_EQ(probe_->QelsaGetState()->Port.CommandValue, QELSA_COMMAND_VALUE);
  }
}

TEST_F(Acpi, TheAcpi20EntryWinsOverTheAcpi10Entry) {
  boot();
  // A second, hand-made 1.0 root pointer whose FADT names another port.
  EFI_PHYSICAL_ADDRESS page = 0xFFFFFFFF;
  // AllocateMaxAddress from 0xFFFFFFFF keeps the page below 4 GiB, because the RSDT address and
  // its entry are stored as 32-bit values.
  ASSERT_EQ(firmware().allocatePages(AllocateMaxAddress, EfiACPIReclaimMemory, 1, &page), EFI_SUCCESS);
  auto *bytes = firmware().machine().memory().at(page, 4096);
  std::memset(bytes, 0, 4096);
  // Layout of the 20-byte 1.0 root pointer: signature at 0, checksum at 8, RSDT address at 16.
  std::memcpy(bytes, "RSD PTR ", 8);
  uint32_t rsdt = static_cast<uint32_t>(page + 0x100), fadt = static_cast<uint32_t>(page + 0x200);
  std::memcpy(bytes + 16, &rsdt, 4);
  // Sums the 20 bytes while byte 8 is still zero. Storing 0x100 - sum at byte 8 makes the whole
  // structure add to 0 mod 256; a sum of 0x37, for example, gives 0xC9.
  uint8_t sum = 0;
  for (int i = 0; i < 20; ++i)
    sum = static_cast<uint8_t>(sum + bytes[i]);
  bytes[8] = static_cast<uint8_t>(0x100 - sum);
  // The RSDT at +0x100 has length 40: a 36-byte header plus one 4-byte entry at offset 36 that
  // points at the FADT.
  std::memcpy(bytes + 0x100, "RSDT", 4);
  uint32_t rsdtLength = 40, fadtLength = 276, port = 0x1234;
  std::memcpy(bytes + 0x104, &rsdtLength, 4);
  std::memcpy(bytes + 0x100 + 36, &fadt, 4);
  // The FADT at +0x200 is 276 bytes long, and its SMI_CMD field at offset 48 holds 0x1234.
  std::memcpy(bytes + 0x200, "FACP", 4);
  std::memcpy(bytes + 0x204, &fadtLength, 4);
  std::memcpy(bytes + 0x200 + 48, &port, 4);
  ASSERT_EQ(firmware().installConfigurationTable(&acpi10, reinterpret_cast<void *>(page)), EFI_SUCCESS);

  // With the 2.0 entry still installed, it takes precedence: the port comes from the booted tables
  // (0xB2), not from the hand-made FADT.
  EXPECT_EQ(probe_->Z4KSearchSMI(), 0);
  EXPECT_EQ(probe_->QelsaGetState()->Port.SmiCommandPort, 0xB2);

  // Clearing the 2.0 entry leaves only the hand-made 1.0 pointer, so the search now reads 0x1234
  // from its FADT.
  ASSERT_EQ(firmware().installConfigurationTable(&acpi20, nullptr), EFI_SUCCESS);
  EXPECT_EQ(probe_->Z4KSearchSMI(), 0);
  EXPECT_EQ(probe_->QelsaGetState()->Port.SmiCommandPort, 0x1234);
}

TEST_F(Acpi, PortSearchWithoutAnyRootPointerKeepsThePort) {
  boot();
  ASSERT_EQ(firmware().installConfigurationTable(&acpi10, nullptr), EFI_SUCCESS);
  ASSERT_EQ(firmware().installConfigurationTable(&acpi20, nullptr), EFI_SUCCESS);
  QELSA_PORT_RECORD record = {QELSA_SIGNATURE, QELSA_DEFAULT_SMI_PORT, QELSA_COMMAND_VALUE};
  trace();
  // With neither entry present the search returns QELSA_PORT_NO_RSDP and does not touch the
  // record.
  EXPECT_EQ(probe_->ShlFindSMICommadPortUefi(&record), QELSA_PORT_NO_RSDP);
  EXPECT_EQ(record.SmiCommandPort, QELSA_DEFAULT_SMI_PORT);
  EXPECT_TRUE(consoleHas("Error: RSDP not found")) << console();
}

struct ContextCase {
  const char *label;
  std::string acpi;
  bool xsdt;
  UINT32 rsdpLength;
};

TEST_F(Acpi, ContextCopiesEveryTableWithFacsAndDsdt) {
  const ContextCase cases[] = {
      {"both RSDPs: XSDT", "[acpi]\n", true, 36},
      {"only ACPI 1.0: RSDT", "[acpi]\nrsdp = 1.0\n", false, 20},
      {"2.0 RSDP without XSDT: RSDT", "[acpi]\nrsdp = 2.0\nrsdp2.xsdt = no\n", false, 36},
      {"FADT without X_DSDT", "[acpi]\nfadt.x_dsdt = no\n", true, 36},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    bootText(qelsaSection(defaultKeys()) + c.acpi +
             "[acpi.table]\nsignature = QELS\nu32.40 = 0x2000\nu32.48 = 0x0FA00000\n");
    ACPI_CONTEXT *context = probe_->InitACPITables();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->IsXsdt, c.xsdt);
    EXPECT_EQ(context->RsdpLength, c.rsdpLength);
    auto &tables = firmware().machine().acpi();
    const auto *dsdt = entryNamed(context, "DSDT");
    const auto *facs = entryNamed(context, "FACS");
    ASSERT_NE(dsdt, nullptr);
    ASSERT_NE(facs, nullptr);
    // The entries are packed: copy the fields out before comparing.
    uint64_t dsdtAddress = dsdt->PhysicalAddress, facsAddress = facs->PhysicalAddress;
    EXPECT_EQ(dsdtAddress, tables.dsdtAddress());
    EXPECT_EQ(facsAddress, tables.facsAddress());
    UINT32 length = 0;
    auto *qels = static_cast<uint8_t *>(probe_->GetAcpiTableRawData(context, "QELS", &length));
    ASSERT_NE(qels, nullptr);
    // 52 bytes ends at the last field the profile sets (the u32 at 48, so 48 + 4).
    EXPECT_EQ(length, 52u);
    // Copies, not the originals.
    EXPECT_NE(reinterpret_cast<uint64_t>(qels), tables.tableAddress("QELS"));
    // An unknown signature gives nullptr, and a null length pointer is accepted on that path.
    EXPECT_EQ(probe_->GetAcpiTableRawData(context, "NONE", nullptr), nullptr);
    // The context is freed before the next case boots.
    probe_->FreeACPITables(context);
  }
}

TEST_F(Acpi, LegacyRootPointerIsFoundWhenUefiHasNone) {
  bootText(qelsaSection(defaultKeys()) + "[acpi]\nlegacy_rsdp = yes\nlegacy_rsdp.address = 0xF0010\n");
  ASSERT_EQ(firmware().installConfigurationTable(&acpi10, nullptr), EFI_SUCCESS);
  ASSERT_EQ(firmware().installConfigurationTable(&acpi20, nullptr), EFI_SUCCESS);
  trace();
  // Both UEFI entries were cleared, so the root pointer comes from the legacy search at the
  // profile's address, and its tables are still walked to the FACP.
  ACPI_CONTEXT *context = probe_->InitACPITables();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->RsdpAddress, 0xF0010u);
  EXPECT_NE(entryNamed(context, "FACP"), nullptr);
  EXPECT_TRUE(consoleHas("RSDP isn't found in UEFI. Search RSDP in Legacy mode...")) << console();
  probe_->FreeACPITables(context);
}

TEST_F(Acpi, QelsTableGivesTheReservedCommandBuffer) {
  boot(defaultKeys(), "[acpi.table]\nsignature = QELS\nu32.40 = 0x200000\nu32.48 = 0x0FA00000\n");
  trace();
  UINT32 address = 0, size = 0;
  // Returns 0 on success. The console line shows that the field at offset 48 is the address and
  // the field at offset 40 is the size.
  EXPECT_EQ(probe_->GetReservedMemAcpi(&address, &size), 0u);
  EXPECT_EQ(address, commandBuffer);
  EXPECT_EQ(size, commandBufferSize);
  EXPECT_TRUE(consoleHas("QELS Table Found, Address:0x0FA00000, Size: 0x00200000")) << console();
}

TEST_F(Acpi, NoQelsTableOrATooShortOneIsNotFound) {
  // Either no QELS table at all, or one whose length 44 stops before the field at 48..52.
  const std::string variants[] = {"", "[acpi.table]\nsignature = QELS\nlength = 44\n"};
  for (const auto &extra : variants) {
    SCOPED_TRACE(extra);
    boot(defaultKeys(), extra);
    trace();
    // These sentinels show that a failed lookup leaves both outputs untouched.
    UINT32 address = 0x55, size = 0x66;
    EXPECT_EQ(probe_->GetReservedMemAcpi(&address, &size), 0xFFFFFFFFu);
    EXPECT_EQ(address, 0x55u);
    EXPECT_EQ(size, 0x66u);
    EXPECT_TRUE(consoleHas("QELS Table Not Found")) << console();
  }
}

// The table at the page gets the unknown signature "XXXX", so only its length decides whether a
// copy is made.
TEST_F(Acpi, TableCopiesRefuseImpossibleLengths) {
  boot();
  EFI_PHYSICAL_ADDRESS page = 0xFFFFFFFF;
  ASSERT_EQ(firmware().allocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &page), EFI_SUCCESS);
  auto *bytes = firmware().machine().memory().at(page, 4096);
  std::memset(bytes, 0, 4096);
  std::memcpy(bytes, "XXXX", 4);
  // 0 and 35 are below the 36-byte header; 0x80000000 is far larger than any table.
  const uint32_t lengths[] = {0, 35, 0x80000000u};
  for (uint32_t length : lengths) {
    std::memcpy(bytes + 4, &length, 4);
    EXPECT_EQ(probe_->GetTableByAddr(page), nullptr) << length;
  }
  EXPECT_EQ(probe_->GetTableByAddr(0), nullptr);
  uint32_t length = 64;
  std::memcpy(bytes + 4, &length, 4);
  // A 64-byte length is accepted, and the copy matches the source bytes. It is released with
  // Z4KFree.
  void *copy = probe_->GetTableByAddr(page);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, bytes, 64), 0);
  probe_->Z4KFree(copy);
}

} // namespace
} // namespace qelsa_test
