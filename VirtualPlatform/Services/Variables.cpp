/*
 * Keeps UEFI variables keyed by name and GUID in two maps: the platform-owned non-volatile map,
 * held by reference, and a volatile map owned here. findAny looks in the non-volatile map first,
 * and put and set keep each key in a single map. set checks attributes and the storage quota, then
 * deletes, appends or replaces. next lists both maps together in sorted key order. Only
 * non-volatile bytes count against storageBytes, and the host-side lookup and put skip every
 * check.
 */
#include "VirtualPlatform/Services/Variables.h"

#include <algorithm>
#include <cstring>

#include "VirtualPlatform/Services/Text.h"

namespace vp {

namespace {
// Any bit outside this set makes set fail. The authenticated-write and hardware-error bits give
// EFI_UNSUPPORTED, and other unknown bits give EFI_INVALID_PARAMETER.
constexpr uint32_t supportedAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                         EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_APPEND_WRITE;
// Longest variable name accepted, in characters; a name is outside input for the store.
constexpr size_t maxNameChars = 1024;
} // namespace

// Always sets `in`, either to the map holding the key or to volatile_ on a miss, so callers must
// compare the result against in->end().
VariableMap::iterator Variables::findAny(const VariableKey &key, VariableMap *&in) {
  auto it = nv_.find(key);
  if (it != nv_.end()) {
    in = &nv_;
    return it;
  }
  in = &volatile_;
  return volatile_.find(key);
}

const VariableValue *Variables::lookup(const std::u16string &name, const EFI_GUID &guid) const {
  VariableKey key{name, GuidKey(guid)};
  if (auto it = nv_.find(key); it != nv_.end())
    return &it->second;
  if (auto it = volatile_.find(key); it != volatile_.end())
    return &it->second;
  return nullptr;
}

void Variables::put(const std::u16string &name, const EFI_GUID &guid, uint32_t attributes, std::vector<uint8_t> data) {
  VariableKey key{name, GuidKey(guid)};
  // Erasing from both maps first keeps a key in only one map, even when the new attributes move it
  // between volatile and non-volatile.
  nv_.erase(key);
  volatile_.erase(key);
  mapFor(attributes)[key] = VariableValue{attributes, std::move(data)};
}

std::vector<std::pair<VariableKey, VariableValue>> Variables::all() const {
  std::vector<std::pair<VariableKey, VariableValue>> out(nv_.begin(), nv_.end());
  out.insert(out.end(), volatile_.begin(), volatile_.end());
  return out;
}

// Counts the data plus the UTF-16 name with its NUL. For example, "Boot" with 10 data bytes uses
// 10 + 10 = 20 bytes.
uint64_t Variables::usedBytes() const {
  uint64_t total = 0;
  for (auto &[key, value] : nv_) {
    total += value.data.size() + (key.name.size() + 1) * 2;
  }
  return total;
}

EFI_STATUS Variables::get(const char16_t *name, const EFI_GUID *guid, uint32_t *attributes, UINTN *size, void *data) {
  if (name == nullptr || guid == nullptr || size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VariableMap *in = nullptr;
  auto it = findAny(VariableKey{readCString16(name, maxNameChars), GuidKey(*guid)}, in);
  if (it == in->end()) {
    return EFI_NOT_FOUND;
  }
  const auto &value = it->second;
  // The size check comes before the null-data check, so a caller passing size 0 and no buffer
  // learns the needed size. A variable with no data succeeds even when data is null.
  if (*size < value.data.size()) {
    *size = value.data.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (data == nullptr && !value.data.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  if (!value.data.empty()) {
    std::memcpy(data, value.data.data(), value.data.size());
  }
  *size = value.data.size();
  if (attributes != nullptr) {
    *attributes = value.attributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Variables::set(const char16_t *name, const EFI_GUID *guid, uint32_t attributes, UINTN size,
                          const void *data) {
  if (name == nullptr || name[0] == 0 || guid == nullptr || (size != 0 && data == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if ((attributes & ~supportedAttributes) != 0) {
    return (attributes & (EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                          EFI_VARIABLE_HARDWARE_ERROR_RECORD))
               ? EFI_UNSUPPORTED
               : EFI_INVALID_PARAMETER;
  }
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS)) {
    return EFI_INVALID_PARAMETER;
  }
  if (size > maxVariableBytes) {
    return EFI_OUT_OF_RESOURCES;
  }
  VariableKey key{readCString16(name, maxNameChars), GuidKey(*guid)};
  VariableMap *in = nullptr;
  auto it = findAny(key, in);
  bool exists = it != in->end();
  bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  uint32_t stored = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  // A write deletes the variable when it has size 0 without APPEND_WRITE, or when neither access
  // bit is set. Deleting ignores the stored attributes, and deleting an absent name returns
  // EFI_NOT_FOUND.
  bool deleting =
      (size == 0 && !append) || (stored & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
  if (deleting) {
    if (!exists) {
      return EFI_NOT_FOUND;
    }
    in->erase(it);
    return EFI_SUCCESS;
  }
  // A rewrite must repeat the stored attributes exactly, apart from the APPEND_WRITE bit.
  if (exists && it->second.attributes != stored) {
    return EFI_INVALID_PARAMETER;
  }
  const auto *bytes = static_cast<const uint8_t *>(data);
  // Only non-volatile writes are checked against the quota, and name bytes count only for a new
  // variable. For example, with 262000 bytes used, a new name "X" (4 bytes) and 200 data bytes
  // give 262204, which is over 262144 and fails.
  if ((stored & EFI_VARIABLE_NON_VOLATILE) &&
      usedBytes() + size + (exists ? 0 : (key.name.size() + 1) * 2) > storageBytes) {
    return EFI_OUT_OF_RESOURCES;
  }
  // An append to a missing variable falls through and creates it with the given bytes.
  if (exists && append) {
    it->second.data.insert(it->second.data.end(), bytes, bytes + size);
    return EFI_SUCCESS;
  }
  mapFor(stored)[key] = VariableValue{stored, std::vector<uint8_t>(bytes, bytes + size)};
  return EFI_SUCCESS;
}

EFI_STATUS Variables::next(UINTN *nameSize, char16_t *name, EFI_GUID *guid) {
  if (nameSize == nullptr || name == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The caller's buffer holds the previous name; never read past its stated size.
  size_t limit = *nameSize / 2;
  std::u16string current;
  bool terminated = false;
  // Copies the previous name up to its NUL within the buffer's stated size. If no NUL appears in
  // that range, the call is rejected.
  for (size_t i = 0; i < limit; ++i) {
    if (name[i] == 0) {
      terminated = true;
      break;
    }
    current.push_back(name[i]);
  }
  if (!terminated) {
    return EFI_INVALID_PARAMETER;
  }
  auto everything = all();
  // The merged list is rebuilt and sorted by name, then by GUID, on every call, so the order does
  // not depend on which map holds a key.
  std::sort(everything.begin(), everything.end(), [](auto &a, auto &b) { return a.first < b.first; });
  size_t start = 0;
  // An empty name starts from the first entry. Otherwise the previous key must exist, and the call
  // returns the key after it.
  if (!current.empty()) {
    VariableKey key{current, GuidKey(*guid)};
    auto it = std::find_if(everything.begin(), everything.end(),
                           [&](auto &e) { return !(e.first < key) && !(key < e.first); });
    if (it == everything.end()) {
      return EFI_INVALID_PARAMETER;
    }
    start = static_cast<size_t>(it - everything.begin()) + 1;
  }
  if (start >= everything.size()) {
    return EFI_NOT_FOUND;
  }
  const auto &found = everything[start].first;
  UINTN needed = (found.name.size() + 1) * 2;
  // The needed size includes the NUL, so "Boot" needs 10 bytes.
  if (*nameSize < needed) {
    *nameSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(name, found.name.c_str(), needed);
  *guid = found.guid.guid;
  *nameSize = needed;
  return EFI_SUCCESS;
}

// Only requires nonzero attributes and always reports the non-volatile quota. The remaining space
// is clamped at zero.
EFI_STATUS Variables::queryInfo(uint32_t attributes, UINT64 *maxStorage, UINT64 *remaining, UINT64 *maxSize) {
  if (maxStorage == nullptr || remaining == nullptr || maxSize == nullptr || attributes == 0) {
    return EFI_INVALID_PARAMETER;
  }
  *maxStorage = storageBytes;
  *remaining = storageBytes - std::min(storageBytes, usedBytes());
  *maxSize = maxVariableBytes;
  return EFI_SUCCESS;
}

} // namespace vp
