/*
 * Tracks RAM pages in three structures. unallocated_ holds coalesced free runs as start to end,
 * allocations_ records each handed-out block by address, and reserved_ lists named regions sorted
 * by base. Reserving leaves pages in unallocated_; forEachPiece splits free runs around reserved
 * regions so Any and MaxAddress searches skip them. Address allocations check only unallocated_
 * and can land inside a reserved region. allocate() picks a place and take() cuts it from its run;
 * free() hands it to give(), which merges it with its neighbours.
 */
#include "VirtualPlatform/Machine/PageAllocator.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vp {

namespace {

bool pageAligned(uint64_t value) {
  return value % PageAllocator::pageSize == 0;
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

} // namespace

PageAllocator::PageAllocator(uint64_t base, uint64_t top) : base_(base), top_(top) {
  if (!pageAligned(base) || !pageAligned(top) || base >= top)
    throw std::invalid_argument("PageAllocator: bad RAM range " + hex(base) + ".." + hex(top));
  unallocated_[base] = top;
}

void PageAllocator::addRange(uint64_t base, uint64_t top) {
  // base must be at or above the current top, and the gap between ranges never enters
  // unallocated_. Example: RAM 0..0x80000000 plus 0x100000000..0x140000000 leaves the middle
  // unused, sets top_ to 0x140000000 and leaves base_ at 0.
  if (!pageAligned(base) || !pageAligned(top) || base >= top || base < top_)
    throw std::invalid_argument("PageAllocator: bad RAM range " + hex(base) + ".." + hex(top) +
                                " (RAM so far ends at " + hex(top_) + ")");
  unallocated_[base] = top;
  top_ = top;
}

void PageAllocator::reserve(uint64_t base, uint64_t size, uint32_t memoryType, std::string name) {
  auto where = "reserved region '" + name + "' " + hex(base) + "+" + hex(size);
  if (!pageAligned(base) || !pageAligned(size) || size == 0)
    throw std::invalid_argument(where + " is not page aligned");
  if (base < base_ || base > top_ || size > top_ - base)
    throw std::invalid_argument(where + " is outside RAM");
  // Linear scan for overlap with existing regions, treating both as half-open intervals.
  for (const auto &region : reserved_)
    if (base < region.base + region.size && region.base < base + size)
      throw std::invalid_argument(where + " overlaps '" + region.name + "'");
  // The whole region must sit inside one free run, so reserving over an allocation or across the
  // gap between RAM ranges is rejected here.
  auto it = unallocated_.upper_bound(base);
  if (it == unallocated_.begin() || std::prev(it)->second < base + size)
    throw std::invalid_argument(where + " overlaps an allocation");
  ReservedRegion region{base, size, memoryType, std::move(name)};
  // Inserted after any region with the same base, which keeps reserved_ sorted.
  reserved_.insert(std::upper_bound(reserved_.begin(), reserved_.end(), base,
                                    [](uint64_t value, const auto &r) { return value < r.base; }),
                   std::move(region));
}

template <class Visit> void PageAllocator::forEachPiece(Visit visit) const {
  // Visits (start, end, region-or-null) pieces in descending address order;
  // stops when visit returns true.
  for (auto it = unallocated_.rbegin(); it != unallocated_.rend(); ++it) {
    uint64_t start = it->first;
    uint64_t upper = it->second;
    // Walks reserved regions from high to low. For each one that overlaps, it emits the free piece
    // above it and then the overlapped part, and lowers upper. Example: run [0x0, 0x10000) with a
    // region at [0x4000, 0x6000) visits (0x6000, 0x10000, null), then (0x4000, 0x6000, region),
    // then (0x0, 0x4000, null).
    for (auto r = reserved_.rbegin(); r != reserved_.rend() && upper > start; ++r) {
      uint64_t rEnd = r->base + r->size;
      if (r->base >= upper || rEnd <= start)
        continue;
      if (rEnd < upper && visit(rEnd, upper, nullptr))
        return;
      if (visit(std::max(r->base, start), std::min(rEnd, upper), &*r))
        return;
      upper = std::max(r->base, start);
    }
    if (upper > start && visit(start, upper, nullptr))
      return;
  }
}

bool PageAllocator::findTopDown(uint64_t limit, uint64_t bytes, uint64_t &address) const {
  bool found = false;
  // Pieces arrive highest first, so the first free piece that fits after clamping to limit gives
  // the highest placement, and the block goes at the top of that piece.
  forEachPiece([&](uint64_t start, uint64_t end, const ReservedRegion *region) {
    if (region != nullptr)
      return false;
    end = std::min(end, limit);
    if (end <= start || end - start < bytes)
      return false;
    // Page aligned because piece ends, limit and bytes all are.
    address = end - bytes;
    found = true;
    return true;
  });
  return found;
}

void PageAllocator::take(uint64_t address, uint64_t bytes) {
  // Requires [address, address + bytes) to lie inside one free run; that run is replaced by the
  // parts below and above the block.
  auto it = std::prev(unallocated_.upper_bound(address));
  uint64_t start = it->first;
  uint64_t end = it->second;
  unallocated_.erase(it);
  if (start < address)
    unallocated_[start] = address;
  if (address + bytes < end)
    unallocated_[address + bytes] = end;
}

// Merges the returned block with a run starting at its end and a run ending at its start, which
// keeps unallocated_ coalesced.
void PageAllocator::give(uint64_t address, uint64_t bytes) {
  uint64_t start = address;
  uint64_t end = address + bytes;
  auto next = unallocated_.find(end);
  if (next != unallocated_.end()) {
    end = next->second;
    unallocated_.erase(next);
  }
  auto after = unallocated_.upper_bound(start);
  if (after != unallocated_.begin()) {
    auto before = std::prev(after);
    if (before->second == start) {
      start = before->first;
      unallocated_.erase(before);
    }
  }
  unallocated_[start] = end;
}

AllocStatus PageAllocator::allocate(AllocKind kind, uint32_t memoryType, uint64_t pages, uint64_t &address,
                                    std::string_view owner) {
  if (pages == 0)
    return AllocStatus::InvalidParameter;
  // Checking pages against the RAM span first ensures that pages * pageSize below cannot overflow.
  if (pages > (top_ - base_) / pageSize)
    return kind == AllocKind::Address ? AllocStatus::NotFound : AllocStatus::OutOfResources;
  const uint64_t bytes = pages * pageSize;
  uint64_t placed = 0;
  switch (kind) {
  case AllocKind::Any:
    if (!findTopDown(top_, bytes, placed))
      return AllocStatus::OutOfResources;
    break;
  // Example: address 0x7FFFF gives limit 0x80000, and so does 0x80000, since 0x80001 rounds down.
  // Clamping at top_ also keeps address + 1 from overflowing.
  case AllocKind::MaxAddress: {
    // The last byte may sit at `address`; round the bound down to a page.
    uint64_t limit = address >= top_ ? top_ : (address + 1) & ~(pageSize - 1);
    if (!findTopDown(limit, bytes, placed))
      return AllocStatus::OutOfResources;
    break;
  }
  case AllocKind::Address: {
    if (!pageAligned(address))
      return AllocStatus::InvalidParameter;
    if (address < base_ || address >= top_ || bytes > top_ - address)
      return AllocStatus::NotFound;
    // Only unallocated_ is consulted, so pages of a reserved region can be taken here.
    auto it = unallocated_.upper_bound(address);
    if (it == unallocated_.begin() || std::prev(it)->second < address + bytes)
      return AllocStatus::NotFound;
    placed = address;
    break;
  }
  default:
    // Reached only by an AllocKind value outside the three named ones.
    return AllocStatus::InvalidParameter;
  }
  take(placed, bytes);
  // address is written only on success, so on failure callers keep their input value.
  allocations_[placed] = Allocation{placed, pages, memoryType, std::string(owner)};
  address = placed;
  return AllocStatus::Ok;
}

AllocStatus PageAllocator::free(uint64_t address, uint64_t pages) {
  if (!pageAligned(address) || pages == 0)
    return AllocStatus::InvalidParameter;
  auto it = allocations_.find(address);
  // Partial or mismatched frees are refused: the address must start an allocation, and the page
  // count must match exactly.
  if (it == allocations_.end() || it->second.pages != pages)
    return AllocStatus::NotFound;
  give(address, pages * pageSize);
  allocations_.erase(it);
  return AllocStatus::Ok;
}

std::vector<Allocation> PageAllocator::allocations() const {
  std::vector<Allocation> list;
  list.reserve(allocations_.size());
  for (const auto &[address, allocation] : allocations_)
    list.push_back(allocation);
  return list;
}

std::vector<MemoryRange> PageAllocator::map() const {
  std::vector<MemoryRange> ranges;
  forEachPiece([&](uint64_t start, uint64_t end, const ReservedRegion *region) {
    MemoryRange range{start, (end - start) / pageSize, RangeState::Free, 0, {}};
    if (region != nullptr) {
      range.state = RangeState::Reserved;
      range.memoryType = region->memoryType;
      range.tag = region->name;
    }
    ranges.push_back(std::move(range));
    return false;
  });
  // Allocations are listed from allocations_ and then everything is sorted by base. The gap
  // between RAM ranges has no entry, and a reserved region that is partly taken shows only its
  // untaken part as Reserved.
  for (const auto &[address, allocation] : allocations_)
    ranges.push_back({address, allocation.pages, RangeState::Allocated, allocation.memoryType, allocation.owner});
  std::sort(ranges.begin(), ranges.end(), [](const auto &a, const auto &b) { return a.base < b.base; });
  return ranges;
}

uint64_t PageAllocator::freePages() const {
  uint64_t pages = 0;
  // Reserved pieces are left out, so pages that an Address allocation could still take inside a
  // reserved region are not counted.
  forEachPiece([&](uint64_t start, uint64_t end, const ReservedRegion *region) {
    if (region == nullptr)
      pages += (end - start) / pageSize;
    return false;
  });
  return pages;
}

} // namespace vp
