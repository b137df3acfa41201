// EFI_GUID as a host-side value: ordering, equality and text.
#pragma once

#include <cstring>
#include <string>

#include <Uefi.h>

namespace vp {

struct GuidKey {
  EFI_GUID guid{};
  GuidKey() = default;
  GuidKey(const EFI_GUID &g) : guid(g) {}
  bool operator<(const GuidKey &other) const { return std::memcmp(&guid, &other.guid, sizeof guid) < 0; }
  bool operator==(const GuidKey &other) const { return std::memcmp(&guid, &other.guid, sizeof guid) == 0; }
};

inline bool sameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string guidText(const EFI_GUID &guid);
/// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; false on any other shape.
bool parseGuid(std::string_view text, EFI_GUID &guid);

} // namespace vp
