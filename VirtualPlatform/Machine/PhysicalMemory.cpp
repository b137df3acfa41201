/*
 * Maps guest RAM as anonymous memory at its own numeric addresses, so a guest physical address can
 * be used directly as a host pointer, and adds fill patterns on top of the page allocator. The
 * constructor registers both ranges with the allocator, maps the low range, then the optional high
 * range, and unmaps the low range again if the high one fails. The destructor unmaps the same
 * ranges. at() is the one bounds check that bytes, read, write and both fill steps pass through.
 */
#include "VirtualPlatform/Machine/PhysicalMemory.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "VirtualPlatform/Machine/RunEnd.h"

namespace vp {

namespace {

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

void *mapFixed(uint64_t base, uint64_t top) {
  // NORESERVE: most of RAM is never touched, so don't commit swap for it.
  void *wanted = reinterpret_cast<void *>(base);
  void *got = mmap(wanted, top - base, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE, -1, 0);
  // Built before the checks so both error messages can name the requested range.
  auto range = hex(base) + ".." + hex(top);
  if (got == MAP_FAILED)
    throw std::system_error(errno, std::generic_category(), "cannot map guest RAM at " + range);
  if (got != wanted) {
    // A kernel without MAP_FIXED_NOREPLACE treats the address as a hint.
    munmap(got, top - base);
    throw std::system_error(EEXIST, std::generic_category(), "guest RAM could not be placed at " + range);
  }
  return got;
}

} // namespace

PhysicalMemory::PhysicalMemory(uint64_t base, uint64_t top, uint64_t highBase, uint64_t highTop)
    : base_(base), top_(top), highBase_(highBase), highTop_(highTop < highBase ? highBase : highTop),
      allocator_(base, top) {
  if (highTop_ > highBase_)
    allocator_.addRange(highBase_, highTop_);
  mapFixed(base, top);
  if (highTop_ > highBase_) {
    try {
      mapFixed(highBase_, highTop_);
    } catch (...) {
      // The low range is already mapped, and the destructor will not run for a constructor that
      // throws, so it has to be released here.
      munmap(reinterpret_cast<void *>(base_), top_ - base_);
      throw;
    }
  }
}

PhysicalMemory::~PhysicalMemory() {
  munmap(reinterpret_cast<void *>(base_), top_ - base_);
  if (highTop_ > highBase_)
    munmap(reinterpret_cast<void *>(highBase_), highTop_ - highBase_);
}

bool PhysicalMemory::contains(uint64_t address, uint64_t length) const {
  auto inside = [&](uint64_t base, uint64_t top) {
    // Compares length with the room left instead of computing address + length, which cannot wrap;
    // e.g. top 0x60000000, address 0x5FFFFFF0, length 0x20 gives 0x10 < 0x20, so false.
    return address >= base && address <= top && length <= top - address;
  };
  return inside(base_, top_) || (highTop_ > highBase_ && inside(highBase_, highTop_));
}

uint8_t *PhysicalMemory::at(uint64_t address, uint64_t length) {
  if (!contains(address, length))
    throw RunFault{"memory access outside RAM: " + hex(address) + " length " + hex(length) + " (RAM is " + hex(base_) +
                   ".." + hex(top_) + (highTop_ > highBase_ ? " and " + hex(highBase_) + ".." + hex(highTop_) : "") +
                   ")"};
  // Identity conversion works only because the constructor mapped RAM at these same addresses.
  return reinterpret_cast<uint8_t *>(address);
}

AllocStatus PhysicalMemory::allocate(AllocKind kind, uint32_t memoryType, uint64_t pages, uint64_t &address,
                                     std::string_view owner) {
  // Works on a copy so the caller's address stays unchanged when the allocator fails.
  uint64_t placed = address;
  auto status = allocator_.allocate(kind, memoryType, pages, placed, owner);
  if (status == AllocStatus::Ok) {
    std::memset(at(placed, pages * pageSize), allocFill, pages * pageSize);
    address = placed;
  }
  return status;
}

AllocStatus PhysicalMemory::free(uint64_t address, uint64_t pages) {
  auto status = allocator_.free(address, pages);
  if (status == AllocStatus::Ok) {
    // The watcher runs before freeFill overwrites the pages, so it sees their last contents.
    if (freeWatch_)
      freeWatch_(address, bytes(address, pages * pageSize));
    std::memset(at(address, pages * pageSize), freeFill, pages * pageSize);
  }
  return status;
}

} // namespace vp
