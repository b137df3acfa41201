#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VirtualPlatform/Machine/PageAllocator.h"

namespace vp {

// Guest RAM, mapped into this process at the same numeric addresses the
// drivers use as pointers, plus the page allocator over it.
//
// Fresh allocations are filled with allocFill and freed pages with freeFill,
// so code that relies on zeroed or still-valid memory fails visibly.
// Reserved regions are not filled. Only one mapping can exist at a time
// (the addresses are fixed).
class PhysicalMemory {
public:
  static constexpr uint64_t pageSize = PageAllocator::pageSize;
  static constexpr uint8_t allocFill = 0xCC;
  static constexpr uint8_t freeFill = 0xAF;

  // Called with the bytes of pages just freed, before they are filled.
  using FreeWatch = std::function<void(uint64_t address, std::span<const uint8_t> bytes)>;

  // Throws std::system_error if a range cannot be mapped at its own
  // address (already taken, or below mmap_min_addr). [highBase, highTop) is
  // the optional RAM above 4 GiB (empty: none).
  PhysicalMemory(uint64_t base, uint64_t top, uint64_t highBase = 0, uint64_t highTop = 0);
  ~PhysicalMemory();
  PhysicalMemory(const PhysicalMemory &) = delete;
  PhysicalMemory &operator=(const PhysicalMemory &) = delete;

  uint64_t base() const { return base_; }
  uint64_t top() const { return top_; }
  uint64_t highBase() const { return highBase_; }
  uint64_t highTop() const { return highTop_; }

  bool contains(uint64_t address, uint64_t length) const;
  // Host pointer to [address, address+length); RunFault when outside RAM.
  uint8_t *at(uint64_t address, uint64_t length);
  std::span<uint8_t> bytes(uint64_t address, uint64_t length) {
    return {at(address, length), static_cast<size_t>(length)};
  }

  template <class T> T read(uint64_t address) {
    T value;
    std::memcpy(&value, at(address, sizeof value), sizeof value);
    return value;
  }
  template <class T> void write(uint64_t address, T value) {
    std::memcpy(at(address, sizeof value), &value, sizeof value);
  }

  // See PageAllocator for the rules; these add the fill patterns.
  void reserve(uint64_t base, uint64_t size, uint32_t memoryType, std::string name) {
    allocator_.reserve(base, size, memoryType, std::move(name));
  }
  AllocStatus allocate(AllocKind kind, uint32_t memoryType, uint64_t pages, uint64_t &address,
                       std::string_view owner = {});
  AllocStatus free(uint64_t address, uint64_t pages);
  void watchFrees(FreeWatch watch) { freeWatch_ = std::move(watch); }

  std::vector<Allocation> allocations() const { return allocator_.allocations(); }
  const std::vector<ReservedRegion> &reserved() const { return allocator_.reserved(); }
  std::vector<MemoryRange> map() const { return allocator_.map(); }
  uint64_t freePages() const { return allocator_.freePages(); }

private:
  uint64_t base_;
  uint64_t top_;
  uint64_t highBase_;
  uint64_t highTop_;
  PageAllocator allocator_;
  FreeWatch freeWatch_;
};

} // namespace vp
