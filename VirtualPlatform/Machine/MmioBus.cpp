/*
 * Routes memory-mapped reads and writes. Each access is checked for width, charged mmioNs of
 * virtual time, and sent to the claimed window holding it; failing that it goes to RAM, and
 * failing that it reads all ones or is dropped. The value is masked to the access width and traced
 * unless the window's device traces itself. Windows are keyed by base and never overlap each other
 * or RAM, so route() only needs the nearest window at or below the address.
 */
#include "VirtualPlatform/Machine/MmioBus.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "VirtualPlatform/Machine/Clock.h"
#include "VirtualPlatform/Machine/PhysicalMemory.h"
#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Machine/Trace.h"

namespace vp {

namespace {

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

uint64_t widthMask(int width) {
  // Width 8 is special-cased because shifting a 64-bit value by 64 is undefined; width 2 gives
  // 0xFFFF.
  return width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * width)) - 1;
}

} // namespace

void MmioBus::claim(uint64_t base, uint64_t size, MmioDevice &device, MmioClaimOptions options) {
  auto where = "mmio window '" + options.label + "' " + hex(base) + "+" + hex(size);
  // base + size < base catches overflow: base 0xFFFFFFFFFFFFF000 with size 0x2000 wraps.
  if (size == 0 || base + size < base)
    throw std::invalid_argument(where + " is empty or wraps");
  const uint64_t end = base + size;
  if (ram_ != nullptr && base < ram_->top() && ram_->base() < end)
    throw std::invalid_argument(where + " overlaps RAM");
  // Windows never overlap, so checking the first window at or above base and the one just before
  // it is enough.
  auto next = windows_.lower_bound(base);
  if (next != windows_.end() && next->first < end)
    throw std::invalid_argument(where + " overlaps '" + next->second.options.label + "'");
  if (next != windows_.begin() && std::prev(next)->second.end > base)
    throw std::invalid_argument(where + " overlaps '" + std::prev(next)->second.options.label + "'");
  windows_.emplace(base, Window{end, &device, std::move(options)});
}

void MmioBus::release(const MmioDevice &device) {
  std::erase_if(windows_, [&](const auto &entry) { return entry.second.device == &device; });
}

const MmioBus::Window *MmioBus::route(uint64_t address, int width) const {
  if (width != 1 && width != 2 && width != 4 && width != 8)
    throw RunFault{"mmio access of width " + std::to_string(width) + " at " + hex(address)};
  // upper_bound finds the first window starting above address, so the one before it is the only
  // candidate.
  auto it = windows_.upper_bound(address);
  if (it == windows_.begin())
    return nullptr;
  --it;
  if (address >= it->second.end)
    return nullptr;
  // An access that starts inside a window but spills past its end is rejected, not split: with end
  // 0x1010, a 4-byte access at 0x100E throws.
  if (static_cast<uint64_t>(width) > it->second.end - address)
    throw RunFault{"mmio access " + hex(address) + " width " + std::to_string(width) + " runs past '" +
                   it->second.options.label + "'"};
  return &it->second;
}

const MmioDevice *MmioBus::owner(uint64_t address) const {
  // A 1-byte access cannot spill past a window, so this lookup never throws for running past an
  // end.
  const Window *window = route(address, 1);
  return window ? window->device : nullptr;
}

uint64_t MmioBus::read(uint64_t address, int width) {
  const Window *window = route(address, width);
  clock_.advance(AccessCost::mmioNs);
  // Unclaimed addresses outside RAM keep this all-ones value, cut to the width below.
  uint64_t value = ~uint64_t{0};
  if (window != nullptr)
    value = window->device->mmioRead(address, width);
  else if (ram_ != nullptr && ram_->contains(address, width)) {
    value = 0;
    std::memcpy(&value, ram_->at(address, width), width);
  }
  value &= widthMask(width);
  if (window == nullptr || window->options.tracedByBus)
    trace_.access(TraceKind::MmioRead, address, width, value);
  return value;
}

void MmioBus::write(uint64_t address, int width, uint64_t value) {
  const Window *window = route(address, width);
  clock_.advance(AccessCost::mmioNs);
  value &= widthMask(width);
  // The masked value is traced before delivery, so a device that throws still leaves the write in
  // the trace.
  if (window == nullptr || window->options.tracedByBus)
    trace_.access(TraceKind::MmioWrite, address, width, value);
  if (window != nullptr)
    window->device->mmioWrite(address, width, value);
  else if (ram_ != nullptr && ram_->contains(address, width))
    std::memcpy(ram_->at(address, width), &value, width);
}

} // namespace vp
