// The platform firmware's HII services: the database of package lists, the
// string protocol over their string packages, configuration routing and the
// form browser's view of the storage a page is editing.
//
// Profile section [hii] (at most one): the firmware offers the HII
// protocols. Package lists live as long as the boot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <Uefi.h>
#include <Uefi/UefiHii.h>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

class DeviceRegistry;
class Firmware;
class ProfileSchema;

struct HiiPackageList {
  uint64_t handle = 0; // the EFI_HII_HANDLE value
  EFI_GUID guid{};
  EFI_HANDLE driverHandle = nullptr;
  std::vector<std::vector<uint8_t>> forms;                    // form packages, header included
  std::vector<std::string> languages;                         // in package order
  std::map<std::string, std::vector<std::u16string>> strings; // language -> ids 1..n
};

/// The storage a browser is editing: what BrowserCallback reads and writes.
struct BrowserStorage {
  EFI_GUID guid{};
  std::u16string name;
  std::vector<uint8_t> *values = nullptr;
};

class HiiServices : public Device, public FirmwareDevice {
public:
  static constexpr const char *section = "hii";

  HiiServices() : Device(section) {}
  void attach(Machine &) override {}
  void reset() override {
    lists_.clear();
    storage_.reset();
  }
  void install(Firmware &firmware) override;

  const std::vector<HiiPackageList> &packageLists() const { return lists_; }
  const HiiPackageList *find(uint64_t handle) const;
  /// The string of an id in a language; nullopt when there is none.
  std::optional<std::u16string> string(uint64_t handle, const std::string &language, uint16_t id) const;
  void setBrowserStorage(std::optional<BrowserStorage> storage) { storage_ = std::move(storage); }
  const std::optional<BrowserStorage> &browserStorage() const { return storage_; }
  /// Every RemovePackageList call, in order (handles).
  const std::vector<uint64_t> &removed() const { return removed_; }
  /// Every SetString call, in order: language and string id.
  const std::vector<std::pair<std::string, uint16_t>> &setStrings() const { return setStrings_; }
  void recordSetString(std::string language, uint16_t id) { setStrings_.emplace_back(std::move(language), id); }

  // Protocol implementations.
  EFI_STATUS add(const EFI_HII_PACKAGE_LIST_HEADER *list, EFI_HANDLE driver, uint64_t *handle);
  EFI_STATUS remove(uint64_t handle);
  HiiPackageList *findMutable(uint64_t handle);

private:
  std::vector<HiiPackageList> lists_;
  std::optional<BrowserStorage> storage_;
  std::vector<uint64_t> removed_;
  std::vector<std::pair<std::string, uint16_t>> setStrings_;
  uint64_t nextHandle_ = 0x4849490000001000; // "HII": never a valid address
};

void registerHiiServices(ProfileSchema &schema, DeviceRegistry &registry);

/// The HII services of the running boot, or nullptr.
HiiServices *hiiServices(Firmware &firmware);

} // namespace vp
