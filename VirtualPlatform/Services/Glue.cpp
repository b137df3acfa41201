/*
 * Implements every UEFI boot and runtime service as a free EFIAPI function and writes them into
 * the service tables. Each function looks up the running boot with Firmware::current() and hands
 * the call to that Firmware or to its handle database, events or variables, so the tables
 * themselves hold no per-boot state. Some services check arguments first, copy results into pool
 * buffers the caller frees, or undo partial work on failure. A few only return a fixed status.
 * waitForKeyNotify is the one function here that relies on an event context, and it expects that
 * context to be the Firmware.
 */
#include "VirtualPlatform/Services/Glue.h"

#include <cstring>
#include <vector>

#include "VirtualPlatform/Services/Checksum.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp {

namespace {
// The Firmware is looked up again on every call instead of being cached, so the same function
// pointers serve whichever boot Firmware::current() returns at that moment.
Firmware &fw() {
  return Firmware::current();
}

// Buffers the services hand back to the caller come from pool, as on firmware.
template <class T> T *poolCopy(const std::vector<T> &items) {
  // At least one byte is always requested, so an empty list still gives a non-null buffer the
  // caller can pass to FreePool. The result is null only when the allocation fails. For example,
  // three 8-byte handles on a 64-bit host give a 24-byte block.
  void *buffer = nullptr;
  if (fw().allocatePool(EfiBootServicesData, std::max<size_t>(1, items.size() * sizeof(T)), &buffer) != EFI_SUCCESS) {
    return nullptr;
  }
  // The copy is skipped for an empty vector because data() may be null then.
  if (!items.empty()) {
    std::memcpy(buffer, items.data(), items.size() * sizeof(T));
  }
  return static_cast<T *>(buffer);
}

EFI_TPL EFIAPI RaiseTpl(EFI_TPL tpl) {
  return fw().events().raiseTpl(tpl);
}
VOID EFIAPI RestoreTpl(EFI_TPL tpl) {
  fw().events().restoreTpl(tpl);
}

EFI_STATUS EFIAPI AllocatePagesService(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                       EFI_PHYSICAL_ADDRESS *memory) {
  return fw().allocatePages(type, memoryType, pages, memory);
}
EFI_STATUS EFIAPI FreePagesService(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  return fw().freePages(memory, pages);
}
EFI_STATUS EFIAPI GetMemoryMapService(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key, UINTN *descriptorSize,
                                      UINT32 *version) {
  return fw().getMemoryMap(size, map, key, descriptorSize, version);
}
EFI_STATUS EFIAPI AllocatePoolService(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  return fw().allocatePool(type, size, buffer);
}
EFI_STATUS EFIAPI FreePoolService(VOID *buffer) {
  return fw().freePool(buffer);
}

EFI_STATUS EFIAPI CreateEventService(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, VOID *context,
                                     EFI_EVENT *event) {
  // Passes a null group, which is the only difference from CreateEventEx below. Both tag the event
  // with the name of the image whose code is running.
  return fw().events().create(type, tpl, notify, context, nullptr, event, fw().currentOwner());
}
EFI_STATUS EFIAPI CreateEventExService(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY notify, CONST VOID *context,
                                       CONST EFI_GUID *group, EFI_EVENT *event) {
  return fw().events().create(type, tpl, notify, context, group, event, fw().currentOwner());
}
EFI_STATUS EFIAPI SetTimerService(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 trigger) {
  return fw().events().setTimer(event, type, trigger);
}
EFI_STATUS EFIAPI WaitForEventService(UINTN count, EFI_EVENT *events, UINTN *index) {
  return fw().events().wait(count, events, index);
}
EFI_STATUS EFIAPI SignalEventService(EFI_EVENT event) {
  return fw().events().signal(event);
}
EFI_STATUS EFIAPI CloseEventService(EFI_EVENT event) {
  return fw().events().close(event);
}
EFI_STATUS EFIAPI CheckEventService(EFI_EVENT event) {
  return fw().events().check(event);
}

EFI_STATUS EFIAPI InstallProtocolInterfaceService(EFI_HANDLE *handle, EFI_GUID *guid, EFI_INTERFACE_TYPE type,
                                                  VOID *interface) {
  // Only native interfaces are accepted, and any other type is rejected before the handle database
  // is touched.
  if (type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  return fw().handles().install(handle, guid, interface);
}
EFI_STATUS EFIAPI ReinstallProtocolInterfaceService(EFI_HANDLE handle, EFI_GUID *guid, VOID *oldInterface,
                                                    VOID *newInterface) {
  return fw().handles().reinstall(handle, guid, oldInterface, newInterface);
}
EFI_STATUS EFIAPI UninstallProtocolInterfaceService(EFI_HANDLE handle, EFI_GUID *guid, VOID *interface) {
  return fw().handles().uninstall(handle, guid, interface);
}
EFI_STATUS EFIAPI HandleProtocolService(EFI_HANDLE handle, EFI_GUID *guid, VOID **interface) {
  return fw().handles().handleProtocol(handle, guid, interface);
}
EFI_STATUS EFIAPI RegisterProtocolNotifyService(EFI_GUID *guid, EFI_EVENT event, VOID **registration) {
  // The event is checked against Events here, so the handle database never records a registration
  // for an unknown event.
  if (!fw().events().valid(event)) {
    return EFI_INVALID_PARAMETER;
  }
  return fw().handles().registerNotify(guid, event, registration);
}
EFI_STATUS EFIAPI LocateHandleService(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *guid, VOID *key, UINTN *size,
                                      EFI_HANDLE *buffer) {
  if (size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> found;
  EFI_STATUS status = fw().handles().locate(type, guid, key, found);
  if (EFI_ERROR(status)) {
    return status;
  }
  UINTN needed = found.size() * sizeof(EFI_HANDLE);
  // The size check comes before the buffer check, so a caller probing with *size 0 and a null
  // buffer learns the required size. For example, three handles found gives *size = 24 and
  // EFI_BUFFER_TOO_SMALL on a 64-bit host.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(buffer, found.data(), needed);
  *size = needed;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI LocateDevicePathService(EFI_GUID *guid, EFI_DEVICE_PATH_PROTOCOL **path, EFI_HANDLE *device) {
  return fw().handles().locateDevicePath(guid, path, device);
}
EFI_STATUS EFIAPI InstallConfigurationTableService(EFI_GUID *guid, VOID *table) {
  return fw().installConfigurationTable(guid, table);
}

// The boot-policy flag is ignored; only the parent, path and buffer decide what is loaded.
EFI_STATUS EFIAPI LoadImageService(BOOLEAN, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL *path, VOID *buffer, UINTN size,
                                   EFI_HANDLE *image) {
  return fw().loadImage(parent, path, buffer, size, image);
}
EFI_STATUS EFIAPI StartImageService(EFI_HANDLE image, UINTN *exitDataSize, CHAR16 **exitData) {
  // Exit data outputs are cleared first because this firmware never produces exit data.
  if (exitDataSize != nullptr) {
    *exitDataSize = 0;
  }
  if (exitData != nullptr) {
    *exitData = nullptr;
  }
  EFI_STATUS exitStatus = EFI_SUCCESS;
  EFI_STATUS status = fw().startImage(image, &exitStatus);
  // A failure of startImage itself wins when it differs from the exit status. Otherwise the
  // image's own exit status is returned. For example, an unknown handle gives some error with
  // exitStatus still EFI_SUCCESS, so that error is returned. A started image that exits with
  // EFI_ABORTED yields EFI_ABORTED.
  return EFI_ERROR(status) && status != exitStatus ? status : exitStatus;
}
// Exit data size and text are accepted and dropped.
EFI_STATUS EFIAPI ExitService(EFI_HANDLE image, EFI_STATUS status, UINTN, CHAR16 *) {
  return fw().exitImage(image, status);
}
EFI_STATUS EFIAPI UnloadImageService(EFI_HANDLE image) {
  return fw().unloadImage(image);
}
EFI_STATUS EFIAPI ExitBootServicesService(EFI_HANDLE image, UINTN key) {
  return fw().exitBootServices(image, key);
}

EFI_STATUS EFIAPI GetNextMonotonicCountService(UINT64 *count) {
  if (count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The counter is a function-local static, so it is shared by every boot in the process and keeps
  // rising across resets. The first call in the process yields 1.
  static UINT64 counter = 0;
  *count = ++counter;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI StallService(UINTN microseconds) {
  fw().stall(microseconds);
  return EFI_SUCCESS;
}
// Every watchdog request succeeds and nothing is armed, so a watchdog never fires.
EFI_STATUS EFIAPI SetWatchdogTimerService(UINTN, UINT64, UINTN, CHAR16 *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ConnectControllerService(EFI_HANDLE controller, EFI_HANDLE *, EFI_DEVICE_PATH_PROTOCOL *, BOOLEAN) {
  // No driver binding is attempted. A known handle gets EFI_NOT_FOUND (nothing was connected) and
  // an unknown one gets EFI_INVALID_PARAMETER.
  return fw().handles().valid(controller) ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI DisconnectControllerService(EFI_HANDLE controller, EFI_HANDLE, EFI_HANDLE) {
  // Succeeds for any known handle without changing anything in the handle database.
  return fw().handles().valid(controller) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI OpenProtocolService(EFI_HANDLE handle, EFI_GUID *guid, VOID **interface, EFI_HANDLE agent,
                                      EFI_HANDLE controller, UINT32 attributes) {
  return fw().handles().openProtocol(handle, guid, interface, agent, controller, attributes);
}
EFI_STATUS EFIAPI CloseProtocolService(EFI_HANDLE handle, EFI_GUID *guid, EFI_HANDLE agent, EFI_HANDLE controller) {
  return fw().handles().closeProtocol(handle, guid, agent, controller);
}
EFI_STATUS EFIAPI OpenProtocolInformationService(EFI_HANDLE handle, EFI_GUID *guid,
                                                 EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entries, UINTN *count) {
  if (entries == nullptr || count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<OpenRecord> records;
  EFI_STATUS status = fw().handles().openInformation(handle, guid, records);
  if (EFI_ERROR(status)) {
    return status;
  }
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> out;
  // Entries keep the order openInformation returned the records in. The result array is pool
  // memory that belongs to the caller.
  for (auto &r : records) {
    out.push_back(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{r.agent, r.controller, r.attributes, r.count});
  }
  *entries = poolCopy(out);
  *count = out.size();
  return *entries != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI ProtocolsPerHandleService(EFI_HANDLE handle, EFI_GUID ***buffer, UINTN *count) {
  if (buffer == nullptr || count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_GUID> guids;
  EFI_STATUS status = fw().handles().protocolsPerHandle(handle, guids);
  if (EFI_ERROR(status)) {
    return status;
  }
  // The array points at GUIDs the firmware keeps; copy them next to it in one pool block.
  void *block = nullptr;
  // Layout example: two GUIDs on a 64-bit host give 16 bytes of pointers followed by 32 bytes of
  // GUID copies, 48 bytes in all. Because everything sits in one block, a single FreePool of the
  // array releases it. With no GUIDs, a one-byte block comes back with *count 0.
  size_t pointers = guids.size() * sizeof(EFI_GUID *);
  if (fw().allocatePool(EfiBootServicesData, std::max<size_t>(1, pointers + guids.size() * sizeof(EFI_GUID)), &block) !=
      EFI_SUCCESS) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto **array = static_cast<EFI_GUID **>(block);
  auto *copies = reinterpret_cast<EFI_GUID *>(static_cast<uint8_t *>(block) + pointers);
  for (size_t i = 0; i < guids.size(); ++i) {
    copies[i] = guids[i];
    array[i] = &copies[i];
  }
  *buffer = array;
  *count = guids.size();
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI LocateHandleBufferService(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID *guid, VOID *key, UINTN *count,
                                            EFI_HANDLE **buffer) {
  if (count == nullptr || buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *count = 0;
  *buffer = nullptr;
  std::vector<EFI_HANDLE> found;
  EFI_STATUS status = fw().handles().locate(type, guid, key, found);
  if (EFI_ERROR(status)) {
    return status;
  }
  *buffer = poolCopy(found);
  *count = found.size();
  return *buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI LocateProtocolService(EFI_GUID *guid, VOID *registration, VOID **interface) {
  return fw().handles().locateProtocol(guid, registration, interface);
}

EFI_STATUS EFIAPI InstallMultipleProtocolInterfacesService(EFI_HANDLE *handle, ...) {
  if (handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<std::pair<EFI_GUID *, VOID *>> pairs;
  VA_LIST args;
  VA_START(args, handle);
  // Reads GUID and interface pairs until a null GUID ends the list.
  while (true) {
    auto *guid = VA_ARG(args, EFI_GUID *);
    if (guid == nullptr) {
      break;
    }
    pairs.emplace_back(guid, VA_ARG(args, VOID *));
  }
  VA_END(args);
  const EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
  for (auto &[guid, interface] : pairs) {
    // A device path interface is refused with EFI_ALREADY_STARTED, before anything is installed,
    // when LocateDevicePath consumes the whole path up to its end node. That means some handle
    // already carries an identical device path.
    if (sameGuid(*guid, devicePathGuid)) {
      auto *path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(interface);
      EFI_HANDLE existing = nullptr;
      if (fw().handles().locateDevicePath(guid, &path, &existing) == EFI_SUCCESS && path != nullptr &&
          path->Type == END_DEVICE_PATH_TYPE) {
        return EFI_ALREADY_STARTED;
      }
    }
  }
  // The caller's handle value is kept because the first install may create a handle and write it
  // through the pointer.
  EFI_HANDLE original = *handle;
  size_t done = 0;
  EFI_STATUS status = EFI_SUCCESS;
  for (; done < pairs.size(); ++done) {
    status = fw().handles().install(handle, pairs[done].first, pairs[done].second);
    if (EFI_ERROR(status)) {
      break;
    }
  }
  if (EFI_ERROR(status)) {
    // On failure, the interfaces installed so far are removed in the same order and *handle is put
    // back, so the call has no visible effect.
    for (size_t i = 0; i < done; ++i) {
      fw().handles().uninstall(*handle, pairs[i].first, pairs[i].second);
    }
    *handle = original;
  }
  return status;
}

EFI_STATUS EFIAPI UninstallMultipleProtocolInterfacesService(EFI_HANDLE handle, ...) {
  std::vector<std::pair<EFI_GUID *, VOID *>> pairs;
  VA_LIST args;
  VA_START(args, handle);
  while (true) {
    auto *guid = VA_ARG(args, EFI_GUID *);
    if (guid == nullptr) {
      break;
    }
    pairs.emplace_back(guid, VA_ARG(args, VOID *));
  }
  VA_END(args);
  size_t done = 0;
  for (; done < pairs.size(); ++done) {
    // Stops at the first pair that cannot be removed.
    if (EFI_ERROR(fw().handles().uninstall(handle, pairs[done].first, pairs[done].second))) {
      break;
    }
  }
  if (done < pairs.size()) {
    for (size_t i = 0; i < done; ++i) {
      // A local copy is used because install takes a pointer it may write through, and the
      // caller's handle argument must stay fixed while each earlier pair is put back.
      EFI_HANDLE h = handle;
      fw().handles().install(&h, pairs[i].first, pairs[i].second);
    }
    // Every rollback reports EFI_INVALID_PARAMETER, whatever status the failing uninstall gave.
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CalculateCrc32Service(VOID *data, UINTN size, UINT32 *crc) {
  // A zero size is rejected along with null pointers, so no CRC is ever computed over an empty
  // range.
  if (data == nullptr || size == 0 || crc == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *crc = crc32(static_cast<const uint8_t *>(data), size);
  return EFI_SUCCESS;
}
VOID EFIAPI CopyMemService(VOID *destination, VOID *source, UINTN length) {
  if (length != 0) {
    // memmove handles overlapping ranges. The zero-length guard keeps possibly null pointers away
    // from memmove, which has undefined behaviour on null even for zero bytes.
    std::memmove(destination, source, length);
  }
}
VOID EFIAPI SetMemService(VOID *buffer, UINTN size, UINT8 value) {
  if (size != 0) {
    std::memset(buffer, value, size);
  }
}

// Runtime services.
EFI_STATUS EFIAPI GetTimeService(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities) {
  return fw().getTime(time, capabilities);
}
EFI_STATUS EFIAPI SetTimeService(EFI_TIME *time) {
  return fw().setTime(time);
}
EFI_STATUS EFIAPI GetWakeupTimeService(BOOLEAN *, BOOLEAN *, EFI_TIME *) {
  // The wakeup, address-map, pointer-conversion and capsule services return EFI_UNSUPPORTED
  // without touching their arguments.
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetWakeupTimeService(BOOLEAN, EFI_TIME *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI SetVirtualAddressMapService(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ConvertPointerService(UINTN, VOID **) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetVariableService(CHAR16 *name, EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data) {
  return fw().variables().get(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI GetNextVariableNameService(UINTN *size, CHAR16 *name, EFI_GUID *guid) {
  return fw().variables().next(size, name, guid);
}
EFI_STATUS EFIAPI SetVariableService(CHAR16 *name, EFI_GUID *guid, UINT32 attributes, UINTN size, VOID *data) {
  return fw().variables().set(name, guid, attributes, size, data);
}
EFI_STATUS EFIAPI GetNextHighMonotonicCountService(UINT32 *count) {
  if (count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *count = 1;
  return EFI_SUCCESS;
}
VOID EFIAPI ResetSystemService(EFI_RESET_TYPE type, EFI_STATUS status, UINTN, VOID *) {
  // Firmware::resetSystem is declared noreturn, so this service never returns to its caller. The
  // reset data size and data are ignored.
  fw().resetSystem(type, status);
}
EFI_STATUS EFIAPI UpdateCapsuleService(EFI_CAPSULE_HEADER **, UINTN, EFI_PHYSICAL_ADDRESS) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryCapsuleCapabilitiesService(EFI_CAPSULE_HEADER **, UINTN, UINT64 *, EFI_RESET_TYPE *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryVariableInfoService(UINT32 attributes, UINT64 *maxStorage, UINT64 *remaining, UINT64 *maxSize) {
  return fw().variables().queryInfo(attributes, maxStorage, remaining, maxSize);
}
} // namespace

// Only signals the event while ConIn reports a key ready, so a wait on this event ends only once a
// key has arrived. The context must be the Firmware, because it is cast without a check.
VOID EFIAPI waitForKeyNotify(EFI_EVENT event, VOID *context) {
  auto *firmware = static_cast<Firmware *>(context);
  if (firmware->conIn().keyReady()) {
    firmware->events().signal(event);
  }
}

// Writes every boot service pointer and clears Reserved. The table header is not touched here and
// is left to the caller.
void fillBootServices(EFI_BOOT_SERVICES &bs) {
  bs.RaiseTPL = &RaiseTpl;
  bs.RestoreTPL = &RestoreTpl;
  bs.AllocatePages = &AllocatePagesService;
  bs.FreePages = &FreePagesService;
  bs.GetMemoryMap = &GetMemoryMapService;
  bs.AllocatePool = &AllocatePoolService;
  bs.FreePool = &FreePoolService;
  bs.CreateEvent = &CreateEventService;
  bs.SetTimer = &SetTimerService;
  bs.WaitForEvent = &WaitForEventService;
  bs.SignalEvent = &SignalEventService;
  bs.CloseEvent = &CloseEventService;
  bs.CheckEvent = &CheckEventService;
  bs.InstallProtocolInterface = &InstallProtocolInterfaceService;
  bs.ReinstallProtocolInterface = &ReinstallProtocolInterfaceService;
  bs.UninstallProtocolInterface = &UninstallProtocolInterfaceService;
  bs.HandleProtocol = &HandleProtocolService;
  bs.Reserved = nullptr;
  bs.RegisterProtocolNotify = &RegisterProtocolNotifyService;
  bs.LocateHandle = &LocateHandleService;
  bs.LocateDevicePath = &LocateDevicePathService;
  bs.InstallConfigurationTable = &InstallConfigurationTableService;
  bs.LoadImage = &LoadImageService;
  bs.StartImage = &StartImageService;
  bs.Exit = &ExitService;
  bs.UnloadImage = &UnloadImageService;
  bs.ExitBootServices = &ExitBootServicesService;
  bs.GetNextMonotonicCount = &GetNextMonotonicCountService;
  bs.Stall = &StallService;
  bs.SetWatchdogTimer = &SetWatchdogTimerService;
  bs.ConnectController = &ConnectControllerService;
  bs.DisconnectController = &DisconnectControllerService;
  bs.OpenProtocol = &OpenProtocolService;
  bs.CloseProtocol = &CloseProtocolService;
  bs.OpenProtocolInformation = &OpenProtocolInformationService;
  bs.ProtocolsPerHandle = &ProtocolsPerHandleService;
  bs.LocateHandleBuffer = &LocateHandleBufferService;
  bs.LocateProtocol = &LocateProtocolService;
  bs.InstallMultipleProtocolInterfaces = &InstallMultipleProtocolInterfacesService;
  bs.UninstallMultipleProtocolInterfaces = &UninstallMultipleProtocolInterfacesService;
  bs.CalculateCrc32 = &CalculateCrc32Service;
  bs.CopyMem = &CopyMemService;
  bs.SetMem = &SetMemService;
  bs.CreateEventEx = &CreateEventExService;
}

// Writes every runtime service pointer and, as with the boot table, leaves the header to the
// caller.
void fillRuntimeServices(EFI_RUNTIME_SERVICES &rt) {
  rt.GetTime = &GetTimeService;
  rt.SetTime = &SetTimeService;
  rt.GetWakeupTime = &GetWakeupTimeService;
  rt.SetWakeupTime = &SetWakeupTimeService;
  rt.SetVirtualAddressMap = &SetVirtualAddressMapService;
  rt.ConvertPointer = &ConvertPointerService;
  rt.GetVariable = &GetVariableService;
  rt.GetNextVariableName = &GetNextVariableNameService;
  rt.SetVariable = &SetVariableService;
  rt.GetNextHighMonotonicCount = &GetNextHighMonotonicCountService;
  rt.ResetSystem = &ResetSystemService;
  rt.UpdateCapsule = &UpdateCapsuleService;
  rt.QueryCapsuleCapabilities = &QueryCapsuleCapabilitiesService;
  rt.QueryVariableInfo = &QueryVariableInfoService;
}

} // namespace vp
