/*
 * Routes x86 port accesses to claimed devices. Claims are kept in a vector and searched in
 * insertion order. route returns the first claim that covers the port and accepts the width; claim
 * rejects overlaps with shared widths, so at most one claim can match. read and write route first,
 * charge AccessCost::ioNs, mask the value to the width, and trace unless the claim's device
 * records its own trace.
 */
#include "VirtualPlatform/Machine/IoBus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "VirtualPlatform/Machine/Clock.h"
#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Machine/Trace.h"

namespace vp {

namespace {

std::string port(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

uint32_t widthMask(int width) {
  // Shifting 1u by 32 is undefined, so width 4 is special-cased; widths 1 and 2 give 0xFF and
  // 0xFFFF.
  return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

} // namespace

void IoBus::claim(uint16_t first, uint32_t count, IoDevice &device, IoClaimOptions options) {
  // Computed in 32 bits so a claim reaching port 0xFFFF gets end 0x10000: first 0xFFFE with count
  // 2 passes, count 3 throws.
  const uint32_t end = uint32_t{first} + count;
  auto range = port(first) + ".." + port(end - 1);
  if (count == 0 || end > 0x10000)
    throw std::invalid_argument("io claim '" + options.label + "' " + range + " is empty or past port 0xffff");
  // Overlap counts only when the width sets share a bit, e.g. a dword-only claim at 0xCF8 and a
  // byte-only claim at 0xCF9 coexist.
  for (const auto &other : claims_)
    if (first < other.end && other.first < end && (options.widths & other.options.widths) != 0)
      throw std::invalid_argument("io claim '" + options.label + "' " + range + " overlaps '" + other.options.label +
                                  "' " + port(other.first) + ".." + port(other.end - 1));
  claims_.push_back({first, end, &device, std::move(options)});
}

void IoBus::release(const IoDevice &device) {
  std::erase_if(claims_, [&](const Claim &claim) { return claim.device == &device; });
}

const IoBus::Claim *IoBus::route(uint16_t at, int width) const {
  if (width != 1 && width != 2 && width != 4)
    throw RunFault{"io access of width " + std::to_string(width) + " at " + port(at)};
  for (const auto &claim : claims_) {
    if (at < claim.first || at >= claim.end || (claim.options.widths & static_cast<unsigned>(width)) == 0)
      continue;
    // e.g. a claim 0x80..0x83 of any width: a dword access at 0x81 would end at 0x85, past 0x84,
    // and throws.
    if (at + static_cast<uint32_t>(width) > claim.end)
      throw RunFault{"io access " + port(at) + " width " + std::to_string(width) + " runs past '" +
                     claim.options.label + "'"};
    return &claim;
  }
  return nullptr;
}

const IoDevice *IoBus::owner(uint16_t at, int width) const {
  const Claim *claim = route(at, width);
  return claim ? claim->device : nullptr;
}

uint32_t IoBus::read(uint16_t at, int width) {
  const Claim *claim = route(at, width);
  // route runs first, so a bad width or overrun throws before time is charged.
  clock_.advance(AccessCost::ioNs);
  uint32_t value = (claim ? claim->device->ioRead(at, width) : 0xFFFFFFFFu) & widthMask(width);
  if (!claim || claim->options.tracedByBus)
    trace_.access(TraceKind::IoRead, at, width, value);
  return value;
}

void IoBus::write(uint16_t at, int width, uint32_t value) {
  const Claim *claim = route(at, width);
  clock_.advance(AccessCost::ioNs);
  value &= widthMask(width);
  // Trace before the device acts: a write may end the boot.
  if (!claim || claim->options.tracedByBus)
    trace_.access(TraceKind::IoWrite, at, width, value);
  if (claim)
    claim->device->ioWrite(at, width, value);
}

} // namespace vp
