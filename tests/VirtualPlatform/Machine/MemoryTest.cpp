/*
 * Tests PhysicalMemory, which maps guest RAM at the same host addresses as its guest physical
 * addresses and hands it out in whole pages. There are three allocation kinds. Any searches down
 * from the top; MaxAddress also searches down but keeps the last byte at or below a limit passed
 * in through the address argument; Address takes exactly the start given. The chosen start is
 * returned through that same reference. Any and MaxAddress skip reserved ranges, but Address can
 * allocate inside them. map() reports RAM as an ordered, gap-free list of free, reserved and
 * allocated ranges.
 */
#include <random>
#include <system_error>
#include <vector>

#include "TestSupport.h"

namespace vp {
namespace {

using test::runFaultOf;
using test::smallProfile;

// The page size, used to express every expected address below as a count of pages.
constexpr uint64_t page = PhysicalMemory::pageSize;

TEST(PhysicalMemory, RamIsMappedAtItsOwnAddresses) {
  PersistentState state;
  Machine machine(test::defaultProfile(), state);
  auto &memory = machine.memory();

  // The legacy area, the RAM floor and the last dword, through raw
  // pointers as a driver would touch them.
  for (uint64_t address : {uint64_t{0xE0000}, uint64_t{0x10000}, memory.top() - 4}) {
    *reinterpret_cast<volatile uint32_t *>(address) = 0x12345678;
    // A guest physical address is also the host address, so a raw pointer store is visible both
    // through the typed read and through the MMIO bus.
    EXPECT_EQ(memory.read<uint32_t>(address), 0x12345678u) << address;
    EXPECT_EQ(machine.mmio().read(address, 4), 0x12345678u) << address;
  }
  // The reverse direction: an MMIO write lands directly in host memory.
  machine.mmio().write(0xE0010, 2, 0xBEEF);
  EXPECT_EQ(*reinterpret_cast<volatile uint16_t *>(0xE0010), 0xBEEF);
}

TEST(PhysicalMemory, AccessOutsideRamIsARunFaultNamingTheAddress) {
  PhysicalMemory memory(0x10000000, 0x10100000);
  EXPECT_TRUE(memory.contains(0x10000000, 0x100000));
  // One byte more fails: 0x10000000 + 0x100001 ends at 0x10100001, past top.
  EXPECT_FALSE(memory.contains(0x10000000, 0x100001));
  EXPECT_FALSE(memory.contains(0xFFFFFFF, 1));
  EXPECT_FALSE(memory.contains(0x100FFFFF, ~uint64_t{0})); // no wrap-around

  // Two bytes starting at the last byte cross top, and the fault message names the start address
  // in lowercase hex.
  EXPECT_NE(runFaultOf([&] { memory.at(0x100FFFFF, 2); }).find("0x100fffff"), std::string::npos);
  EXPECT_NE(runFaultOf([&] { memory.at(0xFFFF000, 1); }).find("0xffff000"), std::string::npos);
  // A single byte at the last address is inside RAM, so there is no fault and the message is
  // empty.
  EXPECT_EQ(runFaultOf([&] { memory.at(0x100FFFFF, 1); }), "");
}

TEST(PhysicalMemory, RangeCanBeMappedOnlyOnceAtATime) {
  {
    PhysicalMemory first(0x10000000, 0x10100000);
    // An overlapping host mapping fails while the first one still exists.
    EXPECT_THROW(PhysicalMemory(0x100F0000, 0x10200000), std::system_error);
  }
  // This succeeds only because leaving the scope above destroyed `first`.
  PhysicalMemory again(0x10000000, 0x10100000); // unmapped by the destructor
  again.write<uint8_t>(0x10000000, 1);
}

// Allocator tests use a 1 MiB RAM: 256 pages at 0x10000000.
class Allocator : public ::testing::Test {
protected:
  static constexpr uint64_t base = 0x10000000;
  static constexpr uint64_t top = 0x10100000;
  PhysicalMemory memory{base, top};

  // Expects success and returns the start the allocator wrote back through its reference argument;
  // the memory type defaults to 4 and the owner to "test".
  uint64_t allocate(AllocKind kind, uint64_t pages, uint64_t address = 0, uint32_t type = 4) {
    EXPECT_EQ(memory.allocate(kind, type, pages, address, "test"), AllocStatus::Ok);
    return address;
  }
};

TEST_F(Allocator, AnyPagesComeTopDown) {
  // Top-down: the first page is the topmost one, and the next three pages sit directly below it,
  // starting at top - 4 pages.
  EXPECT_EQ(allocate(AllocKind::Any, 1), top - page);
  EXPECT_EQ(allocate(AllocKind::Any, 3), top - 4 * page);
  EXPECT_EQ(allocate(AllocKind::Any, 1), top - 5 * page);
}

TEST_F(Allocator, MaxAddressBoundsTheLastByte) {
  struct Case {
    uint64_t max;
    uint64_t pages;
    AllocStatus status;
    uint64_t address;
  };
  // In the first case the range must end by max + 1 = 0x10081000, so two pages start at 0x10081000
  // - 0x2000 = 0x1007F000. In the second case the page at 0x10080000 would end at 0x10080FFF, one
  // byte past max, so the page below it is used.
  const Case cases[] = {
      {0x10080FFF, 2, AllocStatus::Ok, 0x1007F000}, // last byte == max
      {0x10080FFE, 1, AllocStatus::Ok, 0x1007F000}, // page would pass max
      {0x10080800, 1, AllocStatus::Ok, 0x1007F000},  {~uint64_t{0}, 1, AllocStatus::Ok, top - page},
      {base + page - 1, 1, AllocStatus::Ok, base},   {base + page - 1, 2, AllocStatus::OutOfResources, 0},
      {base - 1, 1, AllocStatus::OutOfResources, 0},
  };
  for (const auto &c : cases) {
    // Each case starts from empty RAM.
    for (const auto &a : memory.allocations())
      ASSERT_EQ(memory.free(a.address, a.pages), AllocStatus::Ok);
    // MaxAddress reads its limit from the in/out address argument.
    uint64_t address = c.max;
    EXPECT_EQ(memory.allocate(AllocKind::MaxAddress, 4, c.pages, address), c.status) << std::hex << c.max;
    if (c.status == AllocStatus::Ok) {
      EXPECT_EQ(address, c.address) << std::hex << c.max;
      // The last allocated byte never passes the limit.
      EXPECT_LE(address + c.pages * page - 1, c.max);
    }
  }
}

TEST_F(Allocator, AddressAllocatesExactlyThereOrFails) {
  const uint64_t taken = allocate(AllocKind::Address, 2, 0x10040000);
  EXPECT_EQ(taken, 0x10040000u);

  struct Case {
    uint64_t address;
    uint64_t pages;
    AllocStatus status;
  };
  // Address fails with NotFound when the range overlaps the two pages at 0x10040000 or leaves RAM.
  // It fails with InvalidParameter for an unaligned start or zero pages.
  const Case cases[] = {
      {0x10040000, 1, AllocStatus::NotFound},         // same start
      {0x1003F000, 2, AllocStatus::NotFound},         // runs into it
      {0x10041000, 1, AllocStatus::NotFound},         // inside it
      {0x1003E000, 2, AllocStatus::Ok},               // just below
      {0x10042000, 1, AllocStatus::Ok},               // just above
      {top - page, 2, AllocStatus::NotFound},         // past RAM top
      {base - page, 1, AllocStatus::NotFound},        // below RAM
      {0x10050800, 1, AllocStatus::InvalidParameter}, // unaligned
      {0x10060000, 0, AllocStatus::InvalidParameter}, // nothing
  };
  for (const auto &c : cases) {
    uint64_t address = c.address;
    EXPECT_EQ(memory.allocate(AllocKind::Address, 4, c.pages, address), c.status) << std::hex << c.address;
  }
}

TEST_F(Allocator, ReservedRegionsAreOnlyHandedOutByAddress) {
  // The last 16 pages are reserved, so the first Any page lands just below them, at top - 17
  // pages.
  memory.reserve(top - 16 * page, 16 * page, 0, "tables");
  EXPECT_EQ(allocate(AllocKind::Any, 1), top - 17 * page);
  uint64_t inside = top - 8 * page;
  // An Address allocation, here with type 9, succeeds inside the reserved range.
  EXPECT_EQ(memory.allocate(AllocKind::Address, 9, 2, inside), AllocStatus::Ok);

  // Everything else fits; one more page than that does not, because the
  // reserved pages are never used for Any.
  const uint64_t rest = memory.freePages();
  // The count is 256 pages minus 16 reserved minus the one Any page; the two pages taken by
  // address inside the reservation do not lower it any further.
  EXPECT_EQ(rest, 256u - 16 - 1);
  uint64_t address = 0;
  EXPECT_EQ(memory.allocate(AllocKind::Any, 4, rest + 1, address), AllocStatus::OutOfResources);
  EXPECT_EQ(memory.allocate(AllocKind::Any, 4, rest, address), AllocStatus::Ok);
  // Pages 0 through 238 are the only free ones and are contiguous below the Any page, so the
  // allocation starts at base.
  EXPECT_EQ(address, base);

  // This range overlaps the existing reservation, which starts at top - 16 pages.
  EXPECT_THROW(memory.reserve(top - 20 * page, 8 * page, 0, "overlap"), std::invalid_argument);
  // This range starts at top, wholly outside RAM.
  EXPECT_THROW(memory.reserve(top, page, 0, "outside"), std::invalid_argument);
}

TEST_F(Allocator, ExhaustionAndRecovery) {
  const uint64_t all = memory.freePages();
  EXPECT_EQ(all, 256u);
  // All 256 pages can only start at base.
  const uint64_t address = allocate(AllocKind::Any, all);
  EXPECT_EQ(address, base);
  uint64_t more = 0;
  EXPECT_EQ(memory.allocate(AllocKind::Any, 4, 1, more), AllocStatus::OutOfResources);
  more = top;
  // With nothing free, MaxAddress fails too, even with top as its limit.
  EXPECT_EQ(memory.allocate(AllocKind::MaxAddress, 4, 1, more), AllocStatus::OutOfResources);
  EXPECT_EQ(memory.free(address, all), AllocStatus::Ok);
  // After the free, the whole of RAM is one free range again.
  EXPECT_EQ(allocate(AllocKind::Any, all), base);
}

TEST_F(Allocator, FreeAcceptsOnlyWholeLiveAllocations) {
  const uint64_t a = allocate(AllocKind::Any, 4);
  struct Case {
    uint64_t address;
    uint64_t pages;
    AllocStatus status;
  };
  // free needs the exact start and page count of a live allocation. A start that is not page
  // aligned (a + 8) is an invalid parameter rather than not found.
  const Case cases[] = {
      {a, 3, AllocStatus::NotFound},        // size mismatch
      {a + page, 3, AllocStatus::NotFound}, // not its start
      {a + 8, 4, AllocStatus::InvalidParameter},
      {base, 1, AllocStatus::NotFound}, // never allocated
      {a, 4, AllocStatus::Ok},
      {a, 4, AllocStatus::NotFound}, // double free
  };
  for (const auto &c : cases)
    EXPECT_EQ(memory.free(c.address, c.pages), c.status) << std::hex << c.address << " " << c.pages;
}

TEST_F(Allocator, KeepsTypeAndOwnerAndFillsPages) {
  uint64_t a = 0, b = 0;
  ASSERT_EQ(memory.allocate(AllocKind::Any, 2, 1, a, "loader"), AllocStatus::Ok);
  ASSERT_EQ(memory.allocate(AllocKind::Any, 6, 2, b, "runtime"), AllocStatus::Ok);
  // b was allocated second and allocation goes top-down, so b sits below a and comes first.
  auto list = memory.allocations(); // address order
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].address, b);
  EXPECT_EQ(list[0].memoryType, 6u);
  EXPECT_EQ(list[0].owner, "runtime");
  EXPECT_EQ(list[1].address, a);
  EXPECT_EQ(list[1].memoryType, 2u);
  EXPECT_EQ(list[1].owner, "loader");

  // Fresh pages are not zeroed, freed ones are poisoned.
  EXPECT_EQ(memory.read<uint64_t>(b + page + 8), 0xCCCCCCCCCCCCCCCCu);
  ASSERT_EQ(memory.free(b, 2), AllocStatus::Ok);
  EXPECT_EQ(memory.read<uint64_t>(b + page + 8), 0xAFAFAFAFAFAFAFAFu);
}

// Random allocate/free sequences checked against a page-by-page model.
TEST_F(Allocator, AgreesWithAPageModel) {
  // Reserves pages 64 through 95, matching reservedPage.
  memory.reserve(base + 64 * page, 32 * page, 0, "hole");
  std::vector<int> owner(256, -1); // allocation id per page, -1 free
  auto reservedPage = [](size_t i) { return i >= 64 && i < 96; };
  // A fixed seed makes the sequence reproducible, so a reported failing step repeats on every run.
  std::mt19937 random(7);
  std::vector<std::pair<uint64_t, uint64_t>> live;

  for (int step = 0; step < 3000; ++step) {
    // op 0 frees a random live allocation when there is one; otherwise 1 is Any, 2 is MaxAddress,
    // and any other value is Address.
    const int op = static_cast<int>(random() % 4);
    if (op == 0 && !live.empty()) {
      const size_t pick = random() % live.size();
      auto [address, pages] = live[pick];
      ASSERT_EQ(memory.free(address, pages), AllocStatus::Ok);
      for (uint64_t p = 0; p < pages; ++p)
        owner[(address - base) / page + p] = -1;
      live.erase(live.begin() + static_cast<long>(pick));
      continue;
    }
    const uint64_t pages = 1 + random() % 12;
    // Only op 3 picks a page-aligned start; for the other kinds the address is any byte within
    // RAM.
    uint64_t address = op == 3 ? base + (random() % 256) * page : base + random() % (top - base);
    const auto kind = op == 1 ? AllocKind::Any : op == 2 ? AllocKind::MaxAddress : AllocKind::Address;
    // What the model says should happen.
    auto fits = [&](size_t first) {
      // A run fits when it stays inside the 256 pages and every page is unowned; for every kind
      // except Address, no page may be reserved either.
      if (first + pages > 256)
        return false;
      for (size_t p = first; p < first + pages; ++p)
        if (owner[p] != -1 || (kind != AllocKind::Address && reservedPage(p)))
          return false;
      return true;
    };
    long expected = -1;
    if (kind == AllocKind::Address) {
      if (fits((address - base) / page))
        expected = static_cast<long>((address - base) / page);
    } else {
      // For MaxAddress the limit counts the whole pages that end at or below the max: with address
      // = base + 0x1800, 0x1801 / 0x1000 = 1, so only page 0 qualifies.
      const uint64_t limit = kind == AllocKind::Any ? 256 : (address + 1 - base) / page;
      // The search goes down from the highest possible start, matching the allocator's top-down
      // choice.
      for (long first = static_cast<long>(limit) - static_cast<long>(pages); first >= 0; --first)
        if (fits(static_cast<size_t>(first))) {
          expected = first;
          break;
        }
    }
    // When the model finds no room, any failing status is accepted; only a success is checked
    // exactly.
    const auto status = memory.allocate(kind, 4, pages, address);
    if (expected < 0) {
      ASSERT_NE(status, AllocStatus::Ok) << "step " << step;
      continue;
    }
    ASSERT_EQ(status, AllocStatus::Ok) << "step " << step;
    ASSERT_EQ(address, base + static_cast<uint64_t>(expected) * page) << "step " << step;
    // Records the step as the owner of each page, so the final map check can compare against it.
    for (uint64_t p = 0; p < pages; ++p)
      owner[static_cast<size_t>(expected) + p] = step;
    live.emplace_back(address, pages);
  }

  // The map covers RAM exactly, in order, and agrees with the model.
  uint64_t next = base;
  // The ranges must tile RAM with no gap or overlap, each starting where the previous one ended.
  for (const auto &range : memory.map()) {
    ASSERT_EQ(range.base, next);
    for (uint64_t p = 0; p < range.pages; ++p) {
      const size_t i = (range.base - base) / page + p;
      // Each page is allocated in the map exactly when the model owns it, and a page that is not
      // allocated is reserved exactly when it lies in the hole.
      EXPECT_EQ(range.state == RangeState::Allocated, owner[i] != -1) << i;
      if (range.state != RangeState::Allocated) {
        EXPECT_EQ(range.state == RangeState::Reserved, reservedPage(i)) << i;
      }
    }
    next = range.base + range.pages * page;
  }
  EXPECT_EQ(next, top);
}

TEST(MachineMemory, BuiltInRegionsAreReservedWithTheirTypes) {
  PersistentState state;
  Machine machine(smallProfile("[memory.reserved]\nbase = 0x8000000\nsize = 64K\n"
                               "type = 11\nname = mmio-shadow\n"),
                  state);
  // Returns the map range containing the address, or a default MemoryRange when no range contains
  // it.
  auto find = [&](uint64_t address) {
    for (const auto &range : machine.memory().map())
      if (address >= range.base && address < range.base + range.pages * page)
        return range;
    return MemoryRange{};
  };
  // 0xE0000 and 0xFFFFF fall in a range the machine reserves with no profile section asking for
  // it.
  EXPECT_EQ(find(0xE0000).state, RangeState::Reserved);
  EXPECT_EQ(find(0xFFFFF).memoryType, layout::memoryTypeReserved);
  // The two adjacent pages at 0x0FF00000 and 0x0FF01000 carry different ACPI memory types.
  EXPECT_EQ(find(0x0FF00000).memoryType, layout::memoryTypeAcpiNvs);
  EXPECT_EQ(find(0x0FF01000).memoryType, layout::memoryTypeAcpiReclaim);
  // The [memory.reserved] section above supplies type 11, and its name becomes the range's tag.
  EXPECT_EQ(find(0x8000000).memoryType, 11u);
  EXPECT_EQ(find(0x8000000).tag, "mmio-shadow");
  // 0x100000 is ordinary free RAM.
  EXPECT_EQ(find(0x100000).state, RangeState::Free);
}

} // namespace
} // namespace vp
