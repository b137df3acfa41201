/*
 * Maintains the protocol database. Each handle is the address of a heap HandleRecord owned by
 * handles_, which holds its installed interfaces and, for each interface, the open records of
 * agents and controllers. Installs append the handle to matching registration queues and signal
 * their events through the callback given at construction; locate with ByRegisterNotify later
 * drains those queues one handle at a time. Removing the last protocol deletes the record and
 * purges the handle from every queue.
 */
#include "VirtualPlatform/Services/HandleDatabase.h"

#include <algorithm>
#include <cstring>

#include <Protocol/DevicePath.h>

namespace vp {

namespace {
// An open carrying either the by-driver or the exclusive bit counts as a driver open. Such an open
// blocks reinstall, uninstall and further driver opens by other agents.
constexpr uint32_t driverOpen = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;

size_t nodeLength(const EFI_DEVICE_PATH_PROTOCOL *node) {
  // Length is stored little-endian in two bytes, so {0x18, 0x00} gives 24.
  return node->Length[0] | (node->Length[1] << 8);
}
bool isEnd(const EFI_DEVICE_PATH_PROTOCOL *node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
// Size of a path without its end node; stops on malformed nodes.
size_t pathBytes(const EFI_DEVICE_PATH_PROTOCOL *path) {
  size_t total = 0;
  auto *node = reinterpret_cast<const uint8_t *>(path);
  while (true) {
    auto *header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(node + total);
    // A node shorter than its four-byte header is treated as the end, so a zero length cannot loop
    // forever.
    if (isEnd(header) || header->Type == END_DEVICE_PATH_TYPE || nodeLength(header) < 4) {
      return total;
    }
    total += nodeLength(header);
  }
}
} // namespace

HandleRecord *HandleDatabase::find(EFI_HANDLE handle) const {
  for (auto &record : handles_) {
    // A handle is the record's own address, so identity is a pointer comparison and a stale or
    // foreign value simply misses.
    if (record.get() == handle) {
      return record.get();
    }
  }
  return nullptr;
}

ProtocolInstance *HandleDatabase::findProtocol(HandleRecord &record, const EFI_GUID &guid) const {
  for (auto &protocol : record.protocols) {
    if (sameGuid(protocol.guid, guid)) {
      return &protocol;
    }
  }
  return nullptr;
}

std::vector<EFI_HANDLE> HandleDatabase::handles() const {
  std::vector<EFI_HANDLE> out;
  for (auto &record : handles_) {
    out.push_back(record.get());
  }
  return out;
}

void *HandleDatabase::interfaceOf(EFI_HANDLE handle, const EFI_GUID &guid) const {
  auto *record = find(handle);
  if (record == nullptr) {
    return nullptr;
  }
  auto *protocol = findProtocol(*record, guid);
  return protocol ? protocol->interface : nullptr;
}

void HandleDatabase::notifyInstalled(EFI_HANDLE handle, const EFI_GUID &guid) {
  for (auto &registration : registrations_) {
    if (sameGuid(registration->guid, guid)) {
      // The handle is queued before the event is signalled, so it is already waiting when the
      // event fires.
      registration->fresh.push_back(handle);
      signal_(registration->event);
    }
  }
}

EFI_STATUS HandleDatabase::install(EFI_HANDLE *handle, const EFI_GUID *guid, void *interface) {
  if (handle == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *record = nullptr;
  // A non-null handle must already exist and must not carry this GUID yet. A null handle creates a
  // new record, whose address becomes the handle.
  if (*handle != nullptr) {
    record = find(*handle);
    if (record == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    if (findProtocol(*record, *guid) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  } else {
    handles_.push_back(std::make_unique<HandleRecord>());
    record = handles_.back().get();
    record->id = nextId_++;
    *handle = record;
  }
  record->protocols.push_back(ProtocolInstance{*guid, interface, {}});
  notifyInstalled(*handle, *guid);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::reinstall(EFI_HANDLE handle, const EFI_GUID *guid, void *oldInterface, void *newInterface) {
  auto *record = find(handle);
  if (record == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *protocol = findProtocol(*record, *guid);
  if (protocol == nullptr || protocol->interface != oldInterface) {
    return EFI_NOT_FOUND;
  }
  // Any driver open refuses the swap and leaves the old interface in place; non-driver opens do
  // not block it.
  for (auto &open : protocol->opens) {
    if (open.attributes & driverOpen) {
      return EFI_ACCESS_DENIED;
    }
  }
  protocol->interface = newInterface;
  // Reinstalling queues the handle again, so registrations see it as fresh once more.
  notifyInstalled(handle, *guid);
  return EFI_SUCCESS;
}

void HandleDatabase::removeIfEmpty(EFI_HANDLE handle) {
  auto it = std::find_if(handles_.begin(), handles_.end(), [&](auto &r) { return r.get() == handle; });
  // Only an emptied record is removed. Its handle is also dropped from every pending queue, so
  // ByRegisterNotify never returns it afterwards.
  if (it != handles_.end() && (*it)->protocols.empty()) {
    for (auto &registration : registrations_) {
      auto &fresh = registration->fresh;
      fresh.erase(std::remove(fresh.begin(), fresh.end(), handle), fresh.end());
    }
    handles_.erase(it);
  }
}

EFI_STATUS HandleDatabase::uninstall(EFI_HANDLE handle, const EFI_GUID *guid, void *interface) {
  auto *record = find(handle);
  if (record == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Both the GUID and the interface pointer must match; the right GUID with another interface
  // gives EFI_NOT_FOUND.
  auto it = std::find_if(record->protocols.begin(), record->protocols.end(),
                         [&](auto &p) { return sameGuid(p.guid, *guid) && p.interface == interface; });
  if (it == record->protocols.end()) {
    return EFI_NOT_FOUND;
  }
  for (auto &open : it->opens) {
    if (open.attributes & driverOpen) {
      return EFI_ACCESS_DENIED;
    }
  }
  record->protocols.erase(it);
  removeIfEmpty(handle);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::handleProtocol(EFI_HANDLE handle, const EFI_GUID *guid, void **interface) {
  return openProtocol(handle, guid, interface, nullptr, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS HandleDatabase::openProtocol(EFI_HANDLE handle, const EFI_GUID *guid, void **interface, EFI_HANDLE agent,
                                        EFI_HANDLE controller, uint32_t attributes) {
  if (guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Only TEST_PROTOCOL may pass a null interface pointer. For every other mode the output is
  // cleared first, so a failure leaves it null.
  if (attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL && interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (interface != nullptr && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    *interface = nullptr;
  }
  auto *record = find(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // BY_HANDLE_PROTOCOL, GET_PROTOCOL and TEST_PROTOCOL need no agent; every other mode requires
  // the agent to be a live handle.
  bool needsAgent = attributes != EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL &&
                    attributes != EFI_OPEN_PROTOCOL_GET_PROTOCOL && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
  if (needsAgent && !valid(agent)) {
    return EFI_INVALID_PARAMETER;
  }
  auto *protocol = findProtocol(*record, *guid);
  if (protocol == nullptr) {
    return EFI_UNSUPPORTED;
  }
  if (attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    return EFI_SUCCESS;
  }
  // When a driver open already exists, the interface is still returned and no record is added. The
  // same agent gets EFI_ALREADY_STARTED; any other agent gets EFI_ACCESS_DENIED.
  if (attributes & driverOpen) {
    for (auto &open : protocol->opens) {
      if (open.attributes & driverOpen) {
        *interface = protocol->interface;
        return open.agent == agent ? EFI_ALREADY_STARTED : EFI_ACCESS_DENIED;
      }
    }
  }
  *interface = protocol->interface;
  // A repeat open with the same agent, controller and attributes bumps that record's count instead
  // of adding a record. For example, two GET_PROTOCOL opens by one agent leave a single record
  // with count 2.
  for (auto &open : protocol->opens) {
    if (open.agent == agent && open.controller == controller && open.attributes == attributes) {
      ++open.count;
      return EFI_SUCCESS;
    }
  }
  protocol->opens.push_back(OpenRecord{agent, controller, attributes, 1});
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::closeProtocol(EFI_HANDLE handle, const EFI_GUID *guid, EFI_HANDLE agent,
                                         EFI_HANDLE controller) {
  auto *record = find(handle);
  if (record == nullptr || guid == nullptr || !valid(agent)) {
    return EFI_INVALID_PARAMETER;
  }
  auto *protocol = findProtocol(*record, *guid);
  if (protocol == nullptr) {
    return EFI_NOT_FOUND;
  }
  auto &opens = protocol->opens;
  auto before = opens.size();
  // Removes every record for this agent and controller at once, whatever its attributes or count.
  opens.erase(std::remove_if(opens.begin(), opens.end(),
                             [&](auto &o) { return o.agent == agent && o.controller == controller; }),
              opens.end());
  return opens.size() == before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::openInformation(EFI_HANDLE handle, const EFI_GUID *guid, std::vector<OpenRecord> &records) {
  auto *record = find(handle);
  if (record == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *protocol = findProtocol(*record, *guid);
  if (protocol == nullptr) {
    return EFI_NOT_FOUND;
  }
  records = protocol->opens;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::protocolsPerHandle(EFI_HANDLE handle, std::vector<EFI_GUID> &guids) {
  auto *record = find(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  guids.clear();
  for (auto &protocol : record->protocols) {
    guids.push_back(protocol.guid);
  }
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::registerNotify(const EFI_GUID *guid, EFI_EVENT event, void **registration) {
  if (guid == nullptr || event == nullptr || registration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  registrations_.push_back(std::make_unique<NotifyRegistration>());
  registrations_.back()->guid = *guid;
  registrations_.back()->event = event;
  *registration = registrations_.back().get();
  return EFI_SUCCESS;
}

void HandleDatabase::forgetEvent(EFI_EVENT event) {
  // Drops each registration bound to the event, along with its pending queue. Later
  // ByRegisterNotify lookups with those keys then fail.
  std::erase_if(registrations_, [&](auto &r) { return r->event == event; });
}

EFI_STATUS HandleDatabase::locate(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID *guid, void *key,
                                  std::vector<EFI_HANDLE> &out) {
  out.clear();
  switch (type) {
  case AllHandles:
    out = handles();
    break;
  case ByProtocol:
    if (guid == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    for (auto &record : handles_) {
      if (findProtocol(*record, *guid) != nullptr) {
        out.push_back(record.get());
      }
    }
    break;
  case ByRegisterNotify: {
    // A registration key is the NotifyRegistration's address. Each call pops at most one fresh
    // handle, oldest first.
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](auto &r) { return r.get() == key; });
    if (key == nullptr || it == registrations_.end()) {
      return EFI_INVALID_PARAMETER;
    }
    if (!(*it)->fresh.empty()) {
      out.push_back((*it)->fresh.front());
      (*it)->fresh.pop_front();
    }
    break;
  }
  default:
    return EFI_INVALID_PARAMETER;
  }
  // An empty result becomes EFI_NOT_FOUND, including AllHandles on an empty database.
  return out.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::locateProtocol(const EFI_GUID *guid, void *registration, void **interface) {
  if (guid == nullptr || interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *interface = nullptr;
  std::vector<EFI_HANDLE> found;
  // With a registration, the next fresh handle is used and the guid argument does not select it.
  // Otherwise the first handle in creation order that carries the GUID is used.
  EFI_STATUS status = registration != nullptr ? locate(ByRegisterNotify, guid, registration, found)
                                              : locate(ByProtocol, guid, nullptr, found);
  // An unknown registration key is reported as EFI_NOT_FOUND, as is any other failure of the
  // search.
  if (status == EFI_INVALID_PARAMETER && registration != nullptr) {
    return EFI_NOT_FOUND;
  }
  if (EFI_ERROR(status)) {
    return EFI_NOT_FOUND;
  }
  *interface = interfaceOf(found.front(), *guid);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::locateDevicePath(const EFI_GUID *guid, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device) {
  if (guid == nullptr || path == nullptr || *path == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  static const EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
  // Paths are compared without the end node, so a candidate matches when its nodes are a byte
  // prefix of the wanted path.
  const size_t wanted = pathBytes(*path);
  size_t best = 0;
  EFI_HANDLE bestHandle = nullptr;
  bool found = false;
  for (auto &record : handles_) {
    if (findProtocol(*record, *guid) == nullptr) {
      continue;
    }
    auto *candidate = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(interfaceOf(record.get(), devicePathGuid));
    if (candidate == nullptr) {
      continue;
    }
    size_t size = pathBytes(candidate);
    // The longest prefix wins: for a 30-byte path with matching candidates of 12 and 24 bytes, the
    // 24-byte one is chosen. A candidate that is only an end node has size 0 and matches any path.
    if (size <= wanted && std::memcmp(candidate, *path, size) == 0 && (!found || size > best)) {
      best = size;
      bestHandle = record.get();
      found = true;
    }
  }
  if (!found) {
    return EFI_NOT_FOUND;
  }
  // The device pointer is checked only after a match, so a null device with no match still yields
  // EFI_NOT_FOUND. On success *path is advanced by the matched length, for example by 24, to the
  // first node the device did not cover.
  if (device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *device = bestHandle;
  *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(reinterpret_cast<uint8_t *>(*path) + best);
  return EFI_SUCCESS;
}

} // namespace vp
