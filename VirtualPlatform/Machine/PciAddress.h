/*
 * Names a PCI function by bus, device and function, and converts it to and from its ECAM page
 * offset and the "BB:DD.F" text form.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vp {

// Bus/device/function of a PCI function, written "BB:DD.F" in hex.
struct PciAddress {
  uint8_t bus = 0;
  uint8_t device = 0;   // 0..31
  uint8_t function = 0; // 0..7

  // The defaulted comparison orders by bus, then device, then function, which lets the address key
  // an ordered map.
  auto operator<=>(const PciAddress &) const = default;

  // Offset of this function's 4 KiB page inside an ECAM window.
  uint32_t ecamOffset() const { return uint32_t{bus} << 20 | uint32_t{device} << 15 | uint32_t{function} << 12; }

  // Bits 27:20 give the bus, 19:15 the device and 14:12 the function; the low 12 register-offset
  // bits are ignored. Example: 0x1A3000 gives 01:14.3.
  static PciAddress fromEcamOffset(uint64_t offset) {
    return {static_cast<uint8_t>((offset >> 20) & 0xFF), static_cast<uint8_t>((offset >> 15) & 0x1F),
            static_cast<uint8_t>((offset >> 12) & 0x7)};
  }

  std::string toString() const {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", bus, device, function);
    return text;
  }

  // Hex digits may be either case. The bus may take any value, but a device above 0x1F or a
  // function above 7 is rejected, so "00:20.0" fails.
  static std::optional<PciAddress> parse(std::string_view text) {
    // Exactly "BB:DD.F".
    if (text.size() != 7 || text[2] != ':' || text[5] != '.')
      return std::nullopt;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9')
        return c - '0';
      if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
      return -1;
    };
    int b1 = hex(text[0]), b0 = hex(text[1]), d1 = hex(text[3]), d0 = hex(text[4]), f = hex(text[6]);
    if (b1 < 0 || b0 < 0 || d1 < 0 || d0 < 0 || f < 0)
      return std::nullopt;
    int device = d1 * 16 + d0;
    if (device > 31 || f > 7)
      return std::nullopt;
    return PciAddress{static_cast<uint8_t>(b1 * 16 + b0), static_cast<uint8_t>(device), static_cast<uint8_t>(f)};
  }
};

} // namespace vp
