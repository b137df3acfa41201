// UEFI configuration strings, as the routing protocol reads and writes them:
// a header of GUID=, NAME= and PATH= elements, then OFFSET=/WIDTH= (request)
// or OFFSET=/WIDTH=/VALUE= (response) elements, all joined by '&'. Numbers
// are hexadecimal; a VALUE lists the block's bytes last first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Uefi.h>

namespace vp::hii {

struct ConfigResult {
  EFI_STATUS status = EFI_SUCCESS;
  size_t progress = 0; // characters of the input accepted (the failing element's start on error)
  std::u16string text; // BlockToConfig: the response
};

/// The request's elements answered from `block`.
ConfigResult blockToConfig(std::u16string_view request, std::span<const uint8_t> block);

/// Writes the response's values into `block`; nothing is written unless every element is valid.
/// `needed` receives the highest offset + width seen.
ConfigResult configToBlock(std::u16string_view response, std::span<uint8_t> block, size_t *needed = nullptr);

/// Length of the header (GUID=...&NAME=...&PATH=...) at the start of `text`; 0 when malformed.
size_t headerLength(std::u16string_view text);

/// "GUID=...&NAME=...&PATH=..." for a storage, with lower-case digits.
std::u16string makeHeader(const EFI_GUID &guid, std::u16string_view name, std::span<const uint8_t> devicePath);

} // namespace vp::hii
