// The terminal key decoder over arbitrary bytes, fed in two reads split at
// the first byte's value, as a sequence may be cut between two reads. Every
// byte is used up once no more can come, and a key never carries a NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VirtualPlatform/Services/TerminalKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const char *bytes = reinterpret_cast<const char *>(data);
  size_t cut = 1 + data[0] % size; // 1..size
  std::string pending(bytes + 1, bytes + cut);
  auto keys = vp::decodeTerminalKeys(pending, false);
  pending.append(bytes + cut, bytes + size);
  auto rest = vp::decodeTerminalKeys(pending, true);
  keys.insert(keys.end(), rest.begin(), rest.end());
  if (!pending.empty()) {
    std::abort();
  }
  for (const auto &key : keys) {
    if (key.scanCode == 0 && key.unicode == 0) {
      std::abort();
    }
  }
  return 0;
}
