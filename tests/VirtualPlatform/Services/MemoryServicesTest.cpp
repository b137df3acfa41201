// Guards against: a page allocation that ignores its address limit.
#include "ServicesFixture.h"

#include <cstring>

#include <Guid/Acpi.h>

namespace vp::test {
namespace {

using MemoryServices = ServicesTest;

TEST_F(MemoryServices, PagesHonourAllocationTypeAndStayBelow4GiB) {
  // With RAM above 4 GiB an allocation that ignored its limit would land there.
  bootWithRamAbove4GiB();
  EFI_PHYSICAL_ADDRESS any = 0;
  // Without a limit the highest free pages are taken, which lie above 4 GiB on this boot.
  ASSERT_EQ(bs_->AllocatePages(AllocateAnyPages, EfiBootServicesData, 2, &any), EFI_SUCCESS);
  EXPECT_EQ(any % EFI_PAGE_SIZE, 0u);
  EXPECT_GE(any, 0x100000000ull) << "no limit: the highest free pages";

  // With AllocateMaxAddress the whole range must end at or below the given address. With
  // 0xFFFFFFFF, both pages end below 4 GiB.
  EFI_PHYSICAL_ADDRESS below4G = 0xFFFFFFFF;
  ASSERT_EQ(bs_->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 2, &below4G), EFI_SUCCESS);
  EXPECT_LT(below4G + 2 * EFI_PAGE_SIZE, 0x100000000ull);

  // The page's last byte, at below + 4095, must not pass 0x01000000.
  EFI_PHYSICAL_ADDRESS below = 0x01000000;
  ASSERT_EQ(bs_->AllocatePages(AllocateMaxAddress, EfiBootServicesData, 1, &below), EFI_SUCCESS);
  EXPECT_LE(below + EFI_PAGE_SIZE - 1, 0x01000000ull);

  // AllocateAddress takes exactly the page asked for; asking again for it while held gives
  // EFI_NOT_FOUND.
  EFI_PHYSICAL_ADDRESS exact = 0x00200000;
  ASSERT_EQ(bs_->AllocatePages(AllocateAddress, EfiLoaderData, 1, &exact), EFI_SUCCESS);
  EXPECT_EQ(exact, 0x00200000u);
  EFI_PHYSICAL_ADDRESS again = 0x00200000;
  EXPECT_EQ(bs_->AllocatePages(AllocateAddress, EfiLoaderData, 1, &again), EFI_NOT_FOUND);

  // The memory is real at the same numeric address.
  std::memset(reinterpret_cast<void *>(exact), 0x5A, EFI_PAGE_SIZE);
  EXPECT_EQ(*reinterpret_cast<uint8_t *>(exact + 100), 0x5A);

  // Each free repeats the page count of its allocation.
  EXPECT_EQ(bs_->FreePages(any, 2), EFI_SUCCESS);
  EXPECT_EQ(bs_->FreePages(below4G, 2), EFI_SUCCESS);
  EXPECT_EQ(bs_->FreePages(below, 1), EFI_SUCCESS);
  EXPECT_EQ(bs_->FreePages(exact, 1), EFI_SUCCESS);
}

// Every call runs while the array is built, in order; the results are only compared afterwards.
TEST_F(MemoryServices, BadArgumentsAnswerAsFirmwareDoes) {
  EFI_PHYSICAL_ADDRESS address = 0;
  void *buffer = nullptr;
  struct Case {
    const char *what;
    EFI_STATUS got;
    EFI_STATUS want;
  } cases[] = {
      {"null Memory", bs_->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, nullptr), EFI_INVALID_PARAMETER},
      {"bad allocate type", bs_->AllocatePages(MaxAllocateType, EfiBootServicesData, 1, &address),
       EFI_INVALID_PARAMETER},
      {"conventional memory type", bs_->AllocatePages(AllocateAnyPages, EfiConventionalMemory, 1, &address),
       EFI_INVALID_PARAMETER},
      {"too many pages", bs_->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1ull << 30, &address),
       EFI_OUT_OF_RESOURCES},
      {"null Buffer", bs_->AllocatePool(EfiBootServicesData, 16, nullptr), EFI_INVALID_PARAMETER},
      {"bad pool type", bs_->AllocatePool(EfiMaxMemoryType, 16, &buffer), EFI_INVALID_PARAMETER},
      {"unaligned FreePages", bs_->FreePages(0x1234, 1), EFI_INVALID_PARAMETER},
      {"FreePages never allocated", bs_->FreePages(0x00300000, 1), EFI_NOT_FOUND},
      {"FreePool never allocated", bs_->FreePool(reinterpret_cast<void *>(0x00400000)), EFI_INVALID_PARAMETER},
      {"FreePool null", bs_->FreePool(nullptr), EFI_INVALID_PARAMETER},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.got, c.want) << c.what;
  }
  // Misuse that would corrupt a real pool is reported, not only answered.
  EXPECT_GE(firmware_->diagnostics().size(), 4u);
}

// The second free of the same buffer is refused, and it is the only diagnostic so far.
TEST_F(MemoryServices, DoubleFreeIsRefusedAndReported) {
  void *buffer = nullptr;
  ASSERT_EQ(bs_->AllocatePool(EfiBootServicesData, 100, &buffer), EFI_SUCCESS);
  ASSERT_EQ(bs_->FreePool(buffer), EFI_SUCCESS);
  EXPECT_EQ(bs_->FreePool(buffer), EFI_INVALID_PARAMETER);
  ASSERT_EQ(firmware_->diagnostics().size(), 1u);
  EXPECT_NE(firmware_->diagnostics()[0].find("double free"), std::string::npos);

  // Pages given back as pool, or pool given back as pages, are refused too.
  ASSERT_EQ(bs_->AllocatePool(EfiBootServicesData, 100, &buffer), EFI_SUCCESS);
  // A pool address passed to FreePages is not found. The pool block stays held and is freed
  // normally afterwards.
  EXPECT_EQ(bs_->FreePages(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(buffer), 1), EFI_NOT_FOUND);
  EXPECT_EQ(bs_->FreePool(buffer), EFI_SUCCESS);
}

// The freed pool block and the runtime pages are left out, so only the kept 300-byte pool block is
// reported.
TEST_F(MemoryServices, LeakReportNamesWhatIsStillHeld) {
  void *kept = nullptr;
  void *freed = nullptr;
  ASSERT_EQ(bs_->AllocatePool(EfiBootServicesData, 300, &kept), EFI_SUCCESS);
  ASSERT_EQ(bs_->AllocatePool(EfiBootServicesData, 300, &freed), EFI_SUCCESS);
  EFI_PHYSICAL_ADDRESS runtime = 0;
  ASSERT_EQ(bs_->AllocatePages(AllocateAnyPages, EfiRuntimeServicesData, 1, &runtime), EFI_SUCCESS);
  ASSERT_EQ(bs_->FreePool(freed), EFI_SUCCESS);
  auto leaks = firmware_->leaks();
  ASSERT_EQ(leaks.size(), 1u); // runtime memory is meant to outlive boot services
  EXPECT_EQ(leaks[0].address, reinterpret_cast<uint64_t>(kept));
  EXPECT_EQ(leaks[0].bytes, 300u);
  EXPECT_TRUE(leaks[0].pool);
}

TEST_F(MemoryServices, MemoryMapReportsSizeFirstAndDescribesAllocations) {
  // Three ACPI reclaim pages at 2 MiB must appear as one descriptor.
  EFI_PHYSICAL_ADDRESS exact = 0x00200000;
  ASSERT_EQ(bs_->AllocatePages(AllocateAddress, EfiACPIReclaimMemory, 3, &exact), EFI_SUCCESS);
  UINTN size = 0, key = 0, descriptorSize = 0;
  UINT32 version = 0;
  // With no buffer, the call fails but sets size to the bytes needed; the second call passes a
  // buffer of that size.
  ASSERT_EQ(bs_->GetMemoryMap(&size, nullptr, &key, &descriptorSize, &version), EFI_BUFFER_TOO_SMALL);
  ASSERT_GT(size, 0u);
  EXPECT_GE(descriptorSize, sizeof(EFI_MEMORY_DESCRIPTOR));
  std::vector<uint8_t> map(size);
  ASSERT_EQ(
      bs_->GetMemoryMap(&size, reinterpret_cast<EFI_MEMORY_DESCRIPTOR *>(map.data()), &key, &descriptorSize, &version),
      EFI_SUCCESS);
  bool found = false;
  // Steps by descriptorSize, which may exceed sizeof the struct; memcpy avoids relying on
  // alignment in the byte buffer.
  for (size_t offset = 0; offset < size; offset += descriptorSize) {
    EFI_MEMORY_DESCRIPTOR d;
    std::memcpy(&d, map.data() + offset, sizeof d);
    if (d.PhysicalStart == 0x00200000 && d.NumberOfPages == 3 && d.Type == EfiACPIReclaimMemory) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(MemoryServices, TablesCarryValidHeadersAndAcpiEntries) {
  EXPECT_EQ(st_->Hdr.Signature, EFI_SYSTEM_TABLE_SIGNATURE);
  EXPECT_EQ(bs_->Hdr.Signature, EFI_BOOT_SERVICES_SIGNATURE);
  EXPECT_EQ(rt_->Hdr.Signature, EFI_RUNTIME_SERVICES_SIGNATURE);
  UINT32 stored = st_->Hdr.CRC32;
  // The header CRC is computed with its own field zeroed, then the stored value is put back.
  st_->Hdr.CRC32 = 0;
  UINT32 computed = 0;
  ASSERT_EQ(bs_->CalculateCrc32(st_, st_->Hdr.HeaderSize, &computed), EFI_SUCCESS);
  st_->Hdr.CRC32 = stored;
  EXPECT_EQ(stored, computed);
  // Both ACPI root pointers of the default profile are published.
  const EFI_GUID acpi10 = ACPI_10_TABLE_GUID;
  const EFI_GUID acpi20 = EFI_ACPI_20_TABLE_GUID;
  int seen = 0;
  for (UINTN i = 0; i < st_->NumberOfTableEntries; ++i) {
    if (sameGuid(st_->ConfigurationTable[i].VendorGuid, acpi10) ||
        sameGuid(st_->ConfigurationTable[i].VendorGuid, acpi20)) {
      // Each ACPI entry points at a structure that starts with the RSDP signature.
      EXPECT_EQ(std::memcmp(st_->ConfigurationTable[i].VendorTable, "RSD PTR ", 8), 0);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 2);

  EFI_GUID mine = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
  int table = 42;
  UINTN before = st_->NumberOfTableEntries;
  // Installing adds an entry; installing null for the same GUID removes it; removing it again
  // gives EFI_NOT_FOUND.
  ASSERT_EQ(bs_->InstallConfigurationTable(&mine, &table), EFI_SUCCESS);
  EXPECT_EQ(st_->NumberOfTableEntries, before + 1);
  ASSERT_EQ(bs_->InstallConfigurationTable(&mine, nullptr), EFI_SUCCESS);
  EXPECT_EQ(st_->NumberOfTableEntries, before);
  EXPECT_EQ(bs_->InstallConfigurationTable(&mine, nullptr), EFI_NOT_FOUND);
}

TEST_F(MemoryServices, StallRunsOnTheVirtualClockAndTimeFollowsIt) {
  uint64_t before = firmware_->machine().clock().now();
  EFI_TIME start{}, later{};
  ASSERT_EQ(rt_->GetTime(&start, nullptr), EFI_SUCCESS);
  // 90,000,000 microseconds is 90 s, and the clock counts 90 * 10^9 nanoseconds.
  ASSERT_EQ(bs_->Stall(90 * 1000 * 1000), EFI_SUCCESS); // 90 s, instantly
  EXPECT_EQ(firmware_->machine().clock().now() - before, 90ull * 1000 * 1000 * 1000);
  ASSERT_EQ(rt_->GetTime(&later, nullptr), EFI_SUCCESS);
  // GetTime follows the virtual clock, so the two times, as seconds of the day, differ by the 90 s
  // stalled.
  int startSeconds = start.Hour * 3600 + start.Minute * 60 + start.Second;
  int laterSeconds = later.Hour * 3600 + later.Minute * 60 + later.Second;
  EXPECT_EQ(laterSeconds - startSeconds, 90);
  EFI_TIME bad = start;
  // Month 13 is out of range, so SetTime refuses it.
  bad.Month = 13;
  EXPECT_EQ(rt_->SetTime(&bad), EFI_INVALID_PARAMETER);
}

} // namespace
} // namespace vp::test
