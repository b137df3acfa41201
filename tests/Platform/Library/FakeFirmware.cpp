/*
 * A fake UEFI firmware for tests: it builds a system table with boot services, runtime services
 * and two text outputs, whose callbacks are static functions that reach the one live instance
 * through `active`. The constructor registers the instance and then runs the boot and runtime
 * table library constructors, so library code sees this table. The destructor clears those globals
 * again. Pool blocks are kept in a pointer-keyed map and pages in an address set. Event, notify
 * and protocol calls are appended to `calls`, device paths and variables come from maps that tests
 * fill, and console text is collected per output. Assertions are recorded rather than stopping the
 * run, so only one instance may exist at a time and no callback may run without one.
 */
#include "FakeFirmware.h"

#include <gtest/gtest.h>

#include <cstring>

#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

// These are called directly in the constructor to fill in the library globals that the destructor
// clears.
EFI_STATUS EFIAPI UefiBootServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI UefiRuntimeServicesTableLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The debug library of these tests: an assertion is recorded instead of
// ending the run, so a test can check which ones fired.
VOID EFIAPI DebugAssert(IN CONST CHAR8 *FileName, IN UINTN LineNumber, IN CONST CHAR8 *Description) {
  // For example, "Driver.c(42): Index < Count".
  platform::test::raisedAssertions().push_back(std::string(FileName) + "(" + std::to_string(LineNumber) +
                                               "): " + Description);
}

namespace platform::test {

std::vector<std::string> &raisedAssertions() {
  // A function-local static exists on first use, whatever the order of static initialization.
  static std::vector<std::string> assertions;
  return assertions;
}

FakeFirmware *FakeFirmware::active = nullptr;

FakeFirmware::FakeFirmware() {
  // The check is not fatal, so a second instance still takes over `active`. Assertions are cleared
  // so each fake starts with an empty record.
  EXPECT_EQ(active, nullptr) << "one fake firmware at a time";
  active = this;
  raisedAssertions().clear();

  bootServices.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  bootServices.AllocatePool = allocatePool;
  bootServices.FreePool = freePool;
  bootServices.AllocatePages = allocatePages;
  bootServices.FreePages = freePages;
  bootServices.CreateEvent = createEvent;
  bootServices.CreateEventEx = createEventEx;
  bootServices.SignalEvent = signalEvent;
  bootServices.CloseEvent = closeEvent;
  bootServices.RegisterProtocolNotify = registerProtocolNotify;
  bootServices.InstallProtocolInterface = installProtocolInterface;
  bootServices.UninstallProtocolInterface = uninstallProtocolInterface;
  bootServices.HandleProtocol = handleProtocol;
  runtimeServices.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  runtimeServices.GetVariable = getVariable;
  // Both outputs share one callback, which tells them apart by the protocol pointer passed in.
  conOutProtocol.OutputString = outputString;
  stdErrProtocol.OutputString = outputString;

  systemTable.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  systemTable.Hdr.Revision = EFI_SYSTEM_TABLE_REVISION;
  systemTable.BootServices = &bootServices;
  systemTable.RuntimeServices = &runtimeServices;
  systemTable.ConOut = &conOutProtocol;
  systemTable.StdErr = &stdErrProtocol;

  // This must follow the table set-up, since the library constructors take their pointers from the
  // table.
  UefiBootServicesTableLibConstructor(imageHandle, &systemTable);
  UefiRuntimeServicesTableLibConstructor(imageHandle, &systemTable);
}

FakeFirmware::~FakeFirmware() {
  // Clearing the globals keeps later code from reaching a destroyed fake.
  gImageHandle = nullptr;
  gST = nullptr;
  gBS = nullptr;
  gRT = nullptr;
  active = nullptr;
}

void FakeFirmware::setConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> tables) {
  // The table pointer refers to the member vector's storage, so it stays valid until the next call
  // replaces the tables.
  configurationTables = std::move(tables);
  systemTable.NumberOfTableEntries = configurationTables.size();
  systemTable.ConfigurationTable = configurationTables.data();
}

FakeFirmware &FakeFirmware::current() {
  // The callbacks depend on this, so they may only run while a fake is alive.
  return *active;
}

EFI_EVENT FakeFirmware::newEvent() {
  // Events and handles draw from the same counter, so no value is handed out twice across both.
  return reinterpret_cast<EFI_EVENT>(nextHandle++);
}

EFI_STATUS EFIAPI FakeFirmware::allocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer) {
  auto &self = current();
  if (self.failPool)
    return EFI_OUT_OF_RESOURCES;
  // A zero-size request still gets one byte, so the pointer is non-null and distinct. Filling with
  // 0xCC makes any reliance on zeroed pool memory visible.
  auto bytes = std::make_unique<UINT8[]>(size == 0 ? 1 : size);
  std::memset(bytes.get(), 0xCC, size);
  *buffer = bytes.get();
  // The map owns the buffer and remembers its memory type until the block is freed.
  self.pool.emplace(*buffer, PoolBlock{std::move(bytes), type});
  self.lastPoolType = type;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::freePool(VOID *buffer) {
  // A pointer that is unknown or already freed erases nothing and yields EFI_INVALID_PARAMETER.
  return current().pool.erase(buffer) == 1 ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI FakeFirmware::allocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                              EFI_PHYSICAL_ADDRESS *memory) {
  auto &self = current();
  EXPECT_EQ(type, AllocateAnyPages);
  *memory = self.nextPageAddress;
  // Addresses only grow from nextPageAddress and are never reused. A failed insert would mean two
  // allocations overlap.
  for (UINTN page = 0; page < pages; ++page)
    EXPECT_TRUE(self.ownedPages.insert(*memory + page * EFI_PAGE_SIZE).second);
  self.nextPageAddress += pages * EFI_PAGE_SIZE;
  self.lastPageType = memoryType;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::freePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  auto &self = current();
  // Every page is checked before any is erased, so a request that includes an unknown page leaves
  // the set unchanged.
  for (UINTN page = 0; page < pages; ++page)
    if (self.ownedPages.count(memory + page * EFI_PAGE_SIZE) == 0)
      return EFI_NOT_FOUND;
  for (UINTN page = 0; page < pages; ++page)
    self.ownedPages.erase(memory + page * EFI_PAGE_SIZE);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::createEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, VOID *context,
                                            EFI_EVENT *event) {
  auto &self = current();
  *event = self.newEvent();
  self.calls.push_back({"CreateEvent", *event, type, tpl, function, context, {}, nullptr});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::createEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, CONST VOID *context,
                                              CONST EFI_GUID *group, EFI_EVENT *event) {
  auto &self = current();
  *event = self.newEvent();
  // A null group is logged as a value-initialized GUID.
  self.calls.push_back({"CreateEventEx", *event, type, tpl, function, context, group ? *group : EFI_GUID{}, nullptr});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::signalEvent(EFI_EVENT event) {
  current().calls.push_back({"SignalEvent", event});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::closeEvent(EFI_EVENT event) {
  current().calls.push_back({"CloseEvent", event});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::registerProtocolNotify(EFI_GUID *protocol, EFI_EVENT event, VOID **registration) {
  auto &self = current();
  // The call is logged before the status check, so failed registrations show up too. The token is
  // written only on success.
  self.calls.push_back({"RegisterProtocolNotify", event, 0, 0, nullptr, nullptr, *protocol, nullptr});
  if (EFI_ERROR(self.registerNotifyStatus))
    return self.registerNotifyStatus;
  *registration = self.registrationToken;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::installProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol,
                                                         EFI_INTERFACE_TYPE type, VOID *interface) {
  auto &self = current();
  // Only a native, null interface is expected. A null handle gets a new one from the shared
  // counter, and the log records the final handle.
  EXPECT_EQ(type, EFI_NATIVE_INTERFACE);
  EXPECT_EQ(interface, nullptr);
  if (*handle == nullptr)
    *handle = reinterpret_cast<EFI_HANDLE>(self.nextHandle++);
  self.calls.push_back({"InstallProtocolInterface", nullptr, 0, 0, nullptr, nullptr, *protocol, *handle});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::uninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol, VOID *interface) {
  EXPECT_EQ(interface, nullptr);
  current().calls.push_back({"UninstallProtocolInterface", nullptr, 0, 0, nullptr, nullptr, *protocol, handle});
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::handleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface) {
  auto &self = current();
  const EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
  auto found = self.devicePaths.find(handle);
  // Only the device path protocol is served, and only for handles placed in the map. Everything
  // else is reported as unsupported.
  if (std::memcmp(protocol, &devicePathGuid, sizeof(EFI_GUID)) != 0 || found == self.devicePaths.end())
    return EFI_UNSUPPORTED;
  *interface = found->second;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::getVariable(CHAR16 *name, EFI_GUID *guid, UINT32 *, UINTN *size, VOID *data) {
  auto &self = current();
  auto found = self.variables.find(name);
  // The name must be found and the GUID must match as well. The attributes argument is ignored.
  if (found == self.variables.end() || std::memcmp(&found->second.guid, guid, sizeof(EFI_GUID)) != 0)
    return EFI_NOT_FOUND;
  const auto &bytes = found->second.data;
  // For a 3-byte variable and a size of 2, the size becomes 3 and nothing is copied.
  if (*size < bytes.size()) {
    *size = bytes.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  *size = bytes.size();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeFirmware::outputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *self, CHAR16 *text) {
  auto &firmware = current();
  // The text is copied up to its null terminator.
  const std::u16string chunk(text);
  if (self == &firmware.conOutProtocol) {
    firmware.conOut += chunk;
    // Console output also records the length of each call, so tests can see how text was split
    // into chunks.
    firmware.conOutCalls.push_back(chunk.size());
  } else {
    firmware.stdErr += chunk;
  }
  return EFI_SUCCESS;
}

} // namespace platform::test
