// Bytes read back from "FlashINISettings": the check of the stored form, and
// the store's own filter over the same bytes taken as a run's text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FlashVariablesText.h"

namespace {

/// Comments out, run-only sections out: what the store writes.
std::vector<char> storedForm(const std::vector<char> &text) {
  auto length = static_cast<UINT32>(text.size());
  std::vector<char> filtered(text.size() + 1), out(text.size() + 1);
  UINT32 kept = FilterIniComments(text.data(), length, filtered.data());
  UINT32 written = KeepStoredIniSections(filtered.data(), kept, out.data());
  if (kept > length || written > kept)
    __builtin_trap();
  out.resize(written);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  INI_VARIABLE_CHECK check = CheckStoredIniText(bytes.data(), bytes.size());
  if (check == IniVariableOk && (size == 0 || size > WFLASH_INI_VARIABLE_MAX_SIZE || bytes[0] != '['))
    __builtin_trap();
  if (size > WFLASH_INI_VARIABLE_MAX_SIZE)
    return 0;
  std::vector<char> text(bytes.begin(), bytes.end());
  // What is stored is made of whole sections: it starts with a header.
  auto stored = storedForm(text);
  if (!stored.empty() && stored[0] != '[')
    __builtin_trap();
  return 0;
}
