// UefiMemoryAllocationLib over the fake boot services: memory types, zeroing,
// reallocation, and the slack that aligned page allocations give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <Library/MemoryAllocationLib.h>
#include <Uefi.h>

#include "FakeFirmware.h"

namespace platform::test {
namespace {

using MemoryAllocationTest = FirmwareTest;

// One pool allocator, the memory type it must request, and whether its block must come back
// zeroed.
struct PoolCase {
  const char *name;
  VOID *(EFIAPI *allocate)(UINTN);
  EFI_MEMORY_TYPE type;
  bool zeroed;
};

const PoolCase poolCases[] = {
    {"AllocatePool", AllocatePool, EfiBootServicesData, false},
    {"AllocateRuntimePool", AllocateRuntimePool, EfiRuntimeServicesData, false},
    {"AllocateReservedPool", AllocateReservedPool, EfiReservedMemoryType, false},
    {"AllocateZeroPool", AllocateZeroPool, EfiBootServicesData, true},
    {"AllocateRuntimeZeroPool", AllocateRuntimeZeroPool, EfiRuntimeServicesData, true},
};

TEST_F(MemoryAllocationTest, PoolAllocatorsUseTheirMemoryType) {
  for (const auto &c : poolCases) {
    SCOPED_TRACE(c.name);
    auto *buffer = static_cast<UINT8 *>(c.allocate(33));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(firmware.lastPoolType, c.type);
    if (c.zeroed) {
      // The fake fills new blocks with 0xCC, so an all-zero buffer proves the allocator cleared
      // it; the other allocators get no content check.
      EXPECT_TRUE(std::all_of(buffer, buffer + 33, [](UINT8 b) { return b == 0; }));
    }
    // Freed on each round so that TearDown's leak check finds no live block.
    FreePool(buffer);
  }
}

TEST_F(MemoryAllocationTest, PoolFailureReturnsNull) {
  firmware.failPool = true;
  EXPECT_EQ(AllocatePool(8), nullptr);
  EXPECT_EQ(AllocateZeroPool(8), nullptr);
  const UINT8 source[4] = {1, 2, 3, 4};
  EXPECT_EQ(AllocateCopyPool(sizeof source, source), nullptr);
}

TEST_F(MemoryAllocationTest, CopyAndReallocateKeepContents) {
  const UINT8 source[4] = {1, 2, 3, 4};
  auto *copy = static_cast<UINT8 *>(AllocateCopyPool(sizeof source, source));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, source, sizeof source), 0);

  auto *grown = static_cast<UINT8 *>(ReallocatePool(4, 8, copy));
  ASSERT_NE(grown, nullptr);
  // Bytes 4..7 must read 0 even though fresh blocks are 0xCC, so ReallocatePool copies the old 4
  // bytes and zeroes the added tail.
  EXPECT_EQ(std::vector<UINT8>(grown, grown + 8), (std::vector<UINT8>{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(firmware.livePoolBlocks(), 1u) << "old buffer not freed";

  firmware.failPool = true;
  // The failed call leaves grown allocated; it is released later through the shrinking
  // reallocation, which keeps the leak count at zero.
  EXPECT_EQ(ReallocatePool(8, 16, grown), nullptr);
  EXPECT_EQ(firmware.livePoolBlocks(), 1u) << "old buffer must survive a failed reallocation";
  firmware.failPool = false;

  auto *shrunk = static_cast<UINT8 *>(ReallocatePool(8, 2, grown));
  ASSERT_NE(shrunk, nullptr);
  // Shrinking copies only the first 2 of the 8 old bytes.
  EXPECT_EQ(std::vector<UINT8>(shrunk, shrunk + 2), (std::vector<UINT8>{1, 2}));
  FreePool(shrunk);
}

TEST_F(MemoryAllocationTest, FreeingUnknownMemoryAsserts) {
  UINT8 notFromPool[4];
  // Neither the stack buffer nor page address 0x7000, which lies below the fake's first page at
  // 0x10000000, was ever handed out, so each free raises one assertion.
  FreePool(notFromPool);
  FreePages(reinterpret_cast<VOID *>(0x7000), 1);
  EXPECT_EQ(raisedAssertions().size(), 2u);
  // Cleared because TearDown fails on any raised assertion.
  raisedAssertions().clear();
}

TEST_F(MemoryAllocationTest, PageAllocatorsUseTheirMemoryType) {
  const std::pair<VOID *(EFIAPI *)(UINTN), EFI_MEMORY_TYPE> allocators[] = {
      {AllocatePages, EfiBootServicesData},
      {AllocateRuntimePages, EfiRuntimeServicesData},
      {AllocateReservedPages, EfiReservedMemoryType},
  };
  for (const auto &[allocate, type] : allocators) {
    VOID *pages = allocate(2);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(firmware.lastPageType, type);
    FreePages(pages, 2);
  }
  EXPECT_TRUE(firmware.ownedPages.empty());
  EXPECT_EQ(AllocatePages(0), nullptr);
}

struct AlignedCase {
  UINTN pages;
  UINTN alignment;
  EFI_PHYSICAL_ADDRESS
  firstFreePage; // where the fake services place the next allocation
};

// Each case sets where the fake's page cursor starts. For 3 pages at 0x2000 from 0x10003000, the
// buffer can start no earlier than 0x10004000, so the page taken below it must be given back. For
// 2 pages at 0x10000 from 0x10000000, the cursor is already aligned and there is no leading slack.
const AlignedCase alignedCases[] = {
    {1, 0, 0x10003000},       {2, EFI_PAGE_SIZE, 0x10003000}, {3, 0x2000, 0x10003000}, {2, 0x10000, 0x10003000},
    {2, 0x10000, 0x10000000}, {1, 0x200000, 0x1000F000},      {4, 0x4000, 0x1000C000}, {5, 0x8000, 0x10001000},
};

TEST_F(MemoryAllocationTest, AlignedPagesKeepExactlyTheAlignedRange) {
  for (const auto &c : alignedCases) {
    SCOPED_TRACE(testing::Message() << c.pages << " pages at alignment 0x" << std::hex << c.alignment << " from 0x"
                                    << c.firstFreePage);
    firmware.nextPageAddress = c.firstFreePage;
    auto *buffer = AllocateAlignedPages(c.pages, c.alignment);
    ASSERT_NE(buffer, nullptr);
    const auto address = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(buffer);
    // An alignment of 0 or of one page asks only for page alignment, hence the max with
    // EFI_PAGE_SIZE.
    EXPECT_EQ(address % std::max<UINTN>(c.alignment, EFI_PAGE_SIZE), 0u);

    std::set<EFI_PHYSICAL_ADDRESS> expected;
    for (UINTN page = 0; page < c.pages; ++page)
      expected.insert(address + page * EFI_PAGE_SIZE);
    // Any leading or trailing pages taken to reach the alignment must already be freed, so only
    // the returned range is left.
    EXPECT_EQ(firmware.ownedPages, expected) << "slack pages must be given back";

    FreeAlignedPages(buffer, c.pages);
    // Empty again, so the next case starts with no pages owned.
    EXPECT_TRUE(firmware.ownedPages.empty());
  }
}

// Each request is refused: zero pages, an alignment of 0x3000, which is not a power of two, and a
// page count so large that adding alignment slack would overflow. Each gives null and leaves no
// page owned.
TEST_F(MemoryAllocationTest, AlignedPagesRejectBadRequests) {
  EXPECT_EQ(AllocateAlignedPages(0, EFI_PAGE_SIZE), nullptr);
  EXPECT_EQ(AllocateAlignedPages(1, 0x3000), nullptr);
  EXPECT_EQ(AllocateAlignedPages(MAX_UINTN, 0x10000), nullptr);
  EXPECT_TRUE(firmware.ownedPages.empty());
}

} // namespace
} // namespace platform::test
