// Boot services, runtime services and consoles backed by host containers,
// installed as the module's gST/gBS/gRT through the real table-library
// constructors. Only the services the library instances call are filled in;
// the rest stay null so that an unexpected call faults at once.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <Uefi.h>

namespace platform::test {

// One call to an event or protocol service, with the arguments tests look at.
struct ServiceCall {
  std::string name;
  EFI_EVENT event = nullptr;
  UINT32 type = 0;
  EFI_TPL tpl = 0;
  EFI_EVENT_NOTIFY function = nullptr;
  const void *context = nullptr;
  EFI_GUID guid{};
  EFI_HANDLE handle = nullptr;
};

class FakeFirmware {
public:
  FakeFirmware();
  ~FakeFirmware();
  FakeFirmware(const FakeFirmware &) = delete;
  FakeFirmware &operator=(const FakeFirmware &) = delete;

  // Pool: live blocks and the type of the last allocation. New blocks are
  // filled with 0xCC so that missing initialisation shows.
  size_t livePoolBlocks() const { return pool.size(); }
  EFI_MEMORY_TYPE lastPoolType = EfiMaxMemoryType;
  bool failPool = false;

  // Pages: fake physical addresses handed out from nextPageAddress upwards;
  // they are bookkeeping only and never dereferenced.
  EFI_PHYSICAL_ADDRESS nextPageAddress = 0x10000000;
  std::set<EFI_PHYSICAL_ADDRESS> ownedPages;
  EFI_MEMORY_TYPE lastPageType = EfiMaxMemoryType;

  // Event and protocol services, in call order.
  std::vector<ServiceCall> calls;
  EFI_STATUS registerNotifyStatus = EFI_SUCCESS;
  void *registrationToken = reinterpret_cast<void *>(0xAB12);

  // Console text, and the size of every OutputString call on ConOut.
  std::u16string conOut;
  std::u16string stdErr;
  std::vector<size_t> conOutCalls;

  // Device paths answered by HandleProtocol.
  std::map<EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL *> devicePaths;

  // Variables answered by GetVariable, keyed by name; the GUID must match too.
  struct Variable {
    EFI_GUID guid;
    std::vector<UINT8> data;
  };
  std::map<std::u16string, Variable> variables;

  // Replaces the configuration table.
  void setConfigurationTables(std::vector<EFI_CONFIGURATION_TABLE> tables);

  EFI_SYSTEM_TABLE systemTable{};
  EFI_HANDLE imageHandle = reinterpret_cast<EFI_HANDLE>(0x1111);

private:
  struct PoolBlock {
    std::unique_ptr<UINT8[]> bytes;
    EFI_MEMORY_TYPE type;
  };

  static FakeFirmware &current();

  static EFI_STATUS EFIAPI allocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID **buffer);
  static EFI_STATUS EFIAPI freePool(VOID *buffer);
  static EFI_STATUS EFIAPI allocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                         EFI_PHYSICAL_ADDRESS *memory);
  static EFI_STATUS EFIAPI freePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages);
  static EFI_STATUS EFIAPI createEvent(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, VOID *context,
                                       EFI_EVENT *event);
  static EFI_STATUS EFIAPI createEventEx(UINT32 type, EFI_TPL tpl, EFI_EVENT_NOTIFY function, CONST VOID *context,
                                         CONST EFI_GUID *group, EFI_EVENT *event);
  static EFI_STATUS EFIAPI signalEvent(EFI_EVENT event);
  static EFI_STATUS EFIAPI closeEvent(EFI_EVENT event);
  static EFI_STATUS EFIAPI registerProtocolNotify(EFI_GUID *protocol, EFI_EVENT event, VOID **registration);
  static EFI_STATUS EFIAPI installProtocolInterface(EFI_HANDLE *handle, EFI_GUID *protocol, EFI_INTERFACE_TYPE type,
                                                    VOID *interface);
  static EFI_STATUS EFIAPI uninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID *protocol, VOID *interface);
  static EFI_STATUS EFIAPI handleProtocol(EFI_HANDLE handle, EFI_GUID *protocol, VOID **interface);
  static EFI_STATUS EFIAPI getVariable(CHAR16 *name, EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data);
  static EFI_STATUS EFIAPI outputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *self, CHAR16 *text);

  EFI_EVENT newEvent();

  static FakeFirmware *active;

  std::map<const void *, PoolBlock> pool;
  std::vector<EFI_CONFIGURATION_TABLE> configurationTables;
  uintptr_t nextHandle = 0x5000;
  EFI_BOOT_SERVICES bootServices{};
  EFI_RUNTIME_SERVICES runtimeServices{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL conOutProtocol{};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL stdErrProtocol{};
};

// Assertions raised by library code through DebugAssert, as "file(line):
// expression".
std::vector<std::string> &raisedAssertions();

} // namespace platform::test

#include <gtest/gtest.h>

namespace platform::test {

// A test with a fresh fake firmware that must end with no assertion raised
// and no pool block left allocated.
class FirmwareTest : public ::testing::Test {
protected:
  void TearDown() override {
    EXPECT_EQ(raisedAssertions(), std::vector<std::string>{});
    EXPECT_EQ(firmware.livePoolBlocks(), 0u) << "pool memory leaked";
  }

  FakeFirmware firmware;
};

} // namespace platform::test
