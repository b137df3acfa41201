#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vp {

enum class AllocKind { Any, MaxAddress, Address };
enum class AllocStatus { Ok, OutOfResources, NotFound, InvalidParameter };

struct Allocation {
  uint64_t address = 0;
  uint64_t pages = 0;
  uint32_t memoryType = 0;
  std::string owner;
};

// A part of RAM kept away from Any/MaxAddress allocations; only an Address
// allocation placed inside it can take its pages.
struct ReservedRegion {
  uint64_t base = 0;
  uint64_t size = 0;
  uint32_t memoryType = 0;
  std::string name;
};

enum class RangeState { Free, Reserved, Allocated };

// One piece of the RAM map: free, reserved-but-unallocated, or allocated.
struct MemoryRange {
  uint64_t base = 0;
  uint64_t pages = 0;
  RangeState state = RangeState::Free;
  uint32_t memoryType = 0; // meaningless for Free
  std::string tag;         // region name or allocation owner
};

// Page bookkeeping over [base, top), held in host memory. Hands out the
// highest fitting pages first, as firmware does.
class PageAllocator {
public:
  static constexpr uint64_t pageSize = 4096;

  PageAllocator(uint64_t base, uint64_t top);

  // A second RAM range above the first (RAM above 4 GiB); the gap between
  // them is never handed out. Throws std::invalid_argument when unaligned,
  // empty or not above the RAM so far.
  void addRange(uint64_t base, uint64_t top);

  // Throws std::invalid_argument when the region is unaligned, outside RAM,
  // overlaps another reserved region or an allocation.
  void reserve(uint64_t base, uint64_t size, uint32_t memoryType, std::string name);

  // Any: highest fitting range. MaxAddress: highest range whose last byte is
  // <= `address`. Address: exactly at `address` (NotFound if any page is not
  // free). Zero pages or an unaligned address give InvalidParameter.
  AllocStatus allocate(AllocKind kind, uint32_t memoryType, uint64_t pages, uint64_t &address,
                       std::string_view owner = {});
  // Only whole allocations are freed: NotFound unless `address` starts an
  // allocation of exactly `pages` pages.
  AllocStatus free(uint64_t address, uint64_t pages);

  std::vector<Allocation> allocations() const;
  const std::vector<ReservedRegion> &reserved() const { return reserved_; }
  // The whole RAM, in address order.
  std::vector<MemoryRange> map() const;
  // Pages an Any allocation could still get (not allocated, not reserved).
  uint64_t freePages() const;

private:
  // Unallocated parts of [free range) split by the reserved regions.
  template <class Visit> void forEachPiece(Visit visit) const;
  bool findTopDown(uint64_t limit, uint64_t bytes, uint64_t &address) const;
  void take(uint64_t address, uint64_t bytes);
  void give(uint64_t address, uint64_t bytes);

  uint64_t base_;
  uint64_t top_;
  std::map<uint64_t, uint64_t> unallocated_; // start -> end, coalesced
  std::map<uint64_t, Allocation> allocations_;
  std::vector<ReservedRegion> reserved_; // sorted by base
};

} // namespace vp
