// UEFI variables. Non-volatile ones live in the platform's persistent state
// and survive a reset; volatile ones die with the boot.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Uefi.h>

#include "VirtualPlatform/Services/Guid.h"

namespace vp {

struct VariableKey {
  std::u16string name;
  GuidKey guid;
  bool operator<(const VariableKey &o) const {
    if (name != o.name)
      return name < o.name;
    return guid < o.guid;
  }
};

struct VariableValue {
  uint32_t attributes = 0;
  std::vector<uint8_t> data;
};

using VariableMap = std::map<VariableKey, VariableValue>;

class Variables {
public:
  /// `nonVolatile` is owned by the platform and outlives the boot.
  explicit Variables(VariableMap &nonVolatile) : nv_(nonVolatile) {}

  EFI_STATUS get(const char16_t *name, const EFI_GUID *guid, uint32_t *attributes, UINTN *size, void *data);
  EFI_STATUS set(const char16_t *name, const EFI_GUID *guid, uint32_t attributes, UINTN size, const void *data);
  EFI_STATUS next(UINTN *nameSize, char16_t *name, EFI_GUID *guid);
  EFI_STATUS queryInfo(uint32_t attributes, UINT64 *maxStorage, UINT64 *remaining, UINT64 *maxSize);

  /// Host-side access for tests and profiles.
  const VariableValue *lookup(const std::u16string &name, const EFI_GUID &guid) const;
  void put(const std::u16string &name, const EFI_GUID &guid, uint32_t attributes, std::vector<uint8_t> data);
  std::vector<std::pair<VariableKey, VariableValue>> all() const;

  static constexpr uint64_t storageBytes = 256 * 1024;
  static constexpr uint64_t maxVariableBytes = 64 * 1024;

private:
  VariableMap &mapFor(uint32_t attributes) { return (attributes & EFI_VARIABLE_NON_VOLATILE) ? nv_ : volatile_; }
  VariableMap::iterator findAny(const VariableKey &key, VariableMap *&in);
  uint64_t usedBytes() const;

  VariableMap &nv_;
  VariableMap volatile_;
};

} // namespace vp
