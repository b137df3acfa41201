// The protocol database: handles, the interfaces installed on them, who has
// them open, and the registrations that want to hear about new installs.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Uefi.h>

#include "VirtualPlatform/Services/Guid.h"

namespace vp {

struct OpenRecord {
  EFI_HANDLE agent = nullptr;
  EFI_HANDLE controller = nullptr;
  uint32_t attributes = 0;
  uint32_t count = 0;
};

struct ProtocolInstance {
  EFI_GUID guid{};
  void *interface = nullptr;
  std::vector<OpenRecord> opens;
};

struct HandleRecord {
  uint64_t id = 0;
  std::vector<ProtocolInstance> protocols;
};

struct NotifyRegistration {
  EFI_GUID guid{};
  EFI_EVENT event = nullptr;
  std::deque<EFI_HANDLE> fresh; // handles installed since the last lookup
};

class HandleDatabase {
public:
  /// Called with the event of each registration whose protocol was installed.
  explicit HandleDatabase(std::function<void(EFI_EVENT)> signal) : signal_(std::move(signal)) {}

  EFI_STATUS install(EFI_HANDLE *handle, const EFI_GUID *guid, void *interface);
  EFI_STATUS reinstall(EFI_HANDLE handle, const EFI_GUID *guid, void *oldInterface, void *newInterface);
  EFI_STATUS uninstall(EFI_HANDLE handle, const EFI_GUID *guid, void *interface);
  EFI_STATUS handleProtocol(EFI_HANDLE handle, const EFI_GUID *guid, void **interface);
  EFI_STATUS openProtocol(EFI_HANDLE handle, const EFI_GUID *guid, void **interface, EFI_HANDLE agent,
                          EFI_HANDLE controller, uint32_t attributes);
  EFI_STATUS closeProtocol(EFI_HANDLE handle, const EFI_GUID *guid, EFI_HANDLE agent, EFI_HANDLE controller);
  /// Copies of the open records (the caller converts them to firmware memory).
  EFI_STATUS openInformation(EFI_HANDLE handle, const EFI_GUID *guid, std::vector<OpenRecord> &records);
  EFI_STATUS protocolsPerHandle(EFI_HANDLE handle, std::vector<EFI_GUID> &guids);
  EFI_STATUS registerNotify(const EFI_GUID *guid, EFI_EVENT event, void **registration);
  void forgetEvent(EFI_EVENT event);
  /// Handles matching a search, in creation order; ByRegisterNotify takes one fresh handle.
  EFI_STATUS locate(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, void *key, std::vector<EFI_HANDLE> &out);
  EFI_STATUS locateProtocol(const EFI_GUID *guid, void *registration, void **interface);
  EFI_STATUS locateDevicePath(const EFI_GUID *guid, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device);

  bool valid(EFI_HANDLE handle) const { return find(handle) != nullptr; }
  HandleRecord *find(EFI_HANDLE handle) const;
  std::vector<EFI_HANDLE> handles() const;
  /// Host-side lookup without the firmware calling conventions.
  void *interfaceOf(EFI_HANDLE handle, const EFI_GUID &guid) const;

private:
  ProtocolInstance *findProtocol(HandleRecord &record, const EFI_GUID &guid) const;
  void removeIfEmpty(EFI_HANDLE handle);
  void notifyInstalled(EFI_HANDLE handle, const EFI_GUID &guid);

  std::function<void(EFI_EVENT)> signal_;
  std::vector<std::unique_ptr<HandleRecord>> handles_;
  std::vector<std::unique_ptr<NotifyRegistration>> registrations_;
  uint64_t nextId_ = 1;
};

} // namespace vp
