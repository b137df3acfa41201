/*
 * Tests the boot services' protocol database through the fixture's bs_ table on a fresh platform
 * per test. Each test installs addresses of local ints as interfaces and checks lookups by
 * comparing the returned pointers with those addresses. A handle variable set to nullptr makes an
 * install create a new handle and write it back. Within a test the calls build on one another, so
 * later checks depend on what earlier calls left in the database.
 */
#include "ServicesFixture.h"

#include <vector>

namespace vp::test {
namespace {

// The two GUIDs differ only in their first field, which is enough to make them distinct protocols.
EFI_GUID guidA = {0xa0a0a0a0, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
EFI_GUID guidB = {0xb0b0b0b0, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};

using ProtocolDatabase = ServicesTest;

TEST_F(ProtocolDatabase, InstallLocateReinstallUninstall) {
  int first = 1, second = 2, third = 3;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs_->InstallProtocolInterface(&handle, &guidA, EFI_NATIVE_INTERFACE, &first), EFI_SUCCESS);
  ASSERT_NE(handle, nullptr);
  // A second interface on the same handle, and the same GUID twice refused.
  ASSERT_EQ(bs_->InstallProtocolInterface(&handle, &guidB, EFI_NATIVE_INTERFACE, &second), EFI_SUCCESS);
  EXPECT_EQ(bs_->InstallProtocolInterface(&handle, &guidA, EFI_NATIVE_INTERFACE, &third), EFI_INVALID_PARAMETER);

  void *found = nullptr;
  // With a null registration, LocateProtocol returns an interface from a handle carrying the GUID.
  // Only this handle carries guidB, so the result must be &second.
  ASSERT_EQ(bs_->LocateProtocol(&guidB, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &second);
  ASSERT_EQ(bs_->HandleProtocol(handle, &guidA, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &first);

  // Reinstall matches the old interface pointer. &third is not installed under guidA, so the call
  // fails and &first stays.
  EXPECT_EQ(bs_->ReinstallProtocolInterface(handle, &guidA, &third, &first), EFI_NOT_FOUND);
  ASSERT_EQ(bs_->ReinstallProtocolInterface(handle, &guidA, &first, &third), EFI_SUCCESS);
  ASSERT_EQ(bs_->HandleProtocol(handle, &guidA, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &third);

  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // The handle array is allocated from pool and must go back through FreePool. The count is 1
  // because only this handle carries guidA.
  ASSERT_EQ(bs_->LocateHandleBuffer(ByProtocol, &guidA, nullptr, &count, &handles), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(handles[0], handle);
  EXPECT_EQ(bs_->FreePool(handles), EFI_SUCCESS);

  // Uninstall also matches the interface pointer, and &first was replaced by &third at the
  // reinstall.
  EXPECT_EQ(bs_->UninstallProtocolInterface(handle, &guidA, &first), EFI_NOT_FOUND);
  ASSERT_EQ(bs_->UninstallProtocolInterface(handle, &guidA, &third), EFI_SUCCESS);
  ASSERT_EQ(bs_->UninstallProtocolInterface(handle, &guidB, &second), EFI_SUCCESS);
  // The handle went away with its last protocol.
  EXPECT_EQ(bs_->HandleProtocol(handle, &guidB, &found), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->LocateProtocol(&guidA, nullptr, &found), EFI_NOT_FOUND);
}

TEST_F(ProtocolDatabase, MultipleInterfacesInstallAtomically) {
  int a = 1, b = 2;
  EFI_HANDLE handle = nullptr;
  // The arguments are GUID/interface pairs, ended by a nullptr.
  ASSERT_EQ(bs_->InstallMultipleProtocolInterfaces(&handle, &guidA, &a, &guidB, &b, nullptr), EFI_SUCCESS);
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs_->ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 2u);
  bs_->FreePool(guids);
  // Installing A again on the same handle fails and leaves nothing half-done.
  EFI_GUID guidC = {0xc0c0c0c0, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  int c = 3;
  // guidC is new, but guidA is already on the handle, so the whole call fails.
  EXPECT_NE(bs_->InstallMultipleProtocolInterfaces(&handle, &guidC, &c, &guidA, &a, nullptr), EFI_SUCCESS);
  void *found = nullptr;
  // EFI_UNSUPPORTED, not EFI_INVALID_PARAMETER, shows the handle still exists but lacks guidC, so
  // the failed call left no part of its install behind.
  EXPECT_EQ(bs_->HandleProtocol(handle, &guidC, &found), EFI_UNSUPPORTED);
  ASSERT_EQ(bs_->UninstallMultipleProtocolInterfaces(handle, &guidA, &a, &guidB, &b, nullptr), EFI_SUCCESS);
}

// Passed as the event context. registration is filled by RegisterProtocolNotify, and bs lets the
// callback reach the services.
struct NotifyLog {
  std::vector<std::string> calls;
  void *registration = nullptr;
  EFI_BOOT_SERVICES *bs = nullptr;
};

// Each successful LocateProtocol with the registration key yields one interface installed since
// the key last returned one. The loop ends at the first failure, once no new install is left.
VOID EFIAPI RecordNotify(EFI_EVENT, VOID *context) {
  auto *log = static_cast<NotifyLog *>(context);
  // Drain every handle installed since the last call, as drivers do.
  while (true) {
    void *interface = nullptr;
    if (log->bs->LocateProtocol(&guidA, log->registration, &interface) != EFI_SUCCESS) {
      break;
    }
    log->calls.push_back(std::to_string(*static_cast<int *>(interface)));
  }
}

TEST_F(ProtocolDatabase, ProtocolNotifyDeliversEachNewInstallOnce) {
  NotifyLog log;
  log.bs = bs_;
  EFI_EVENT event = nullptr;
  // Signal event at TPL_CALLBACK: its function runs only while the current TPL is below
  // TPL_CALLBACK.
  ASSERT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &RecordNotify, &log, &event), EFI_SUCCESS);
  ASSERT_EQ(bs_->RegisterProtocolNotify(&guidA, event, &log.registration), EFI_SUCCESS);
  int one = 1, two = 2;
  EFI_HANDLE h1 = nullptr, h2 = nullptr;
  // Installed at the test's TPL, so the notification runs at once and logs "1".
  ASSERT_EQ(bs_->InstallProtocolInterface(&h1, &guidA, EFI_NATIVE_INTERFACE, &one), EFI_SUCCESS);
  // Raised TPL holds the notification back until it drops again.
  EFI_TPL old = bs_->RaiseTPL(TPL_NOTIFY);
  ASSERT_EQ(bs_->InstallProtocolInterface(&h2, &guidA, EFI_NATIVE_INTERFACE, &two), EFI_SUCCESS);
  EXPECT_EQ(log.calls, std::vector<std::string>{"1"});
  // Lowering the TPL runs the held notification. It logs only "2", because "1" was already drained
  // by the earlier call.
  bs_->RestoreTPL(old);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(bs_->CloseEvent(event), EFI_SUCCESS);
}

TEST_F(ProtocolDatabase, OpenByDriverIsExclusiveAndBlocksUninstall) {
  int value = 7;
  EFI_HANDLE controller = nullptr, driverA = nullptr, driverB = nullptr;
  ASSERT_EQ(bs_->InstallProtocolInterface(&controller, &guidA, EFI_NATIVE_INTERFACE, &value), EFI_SUCCESS);
  // driverA and driverB serve only as agent handles, so their interfaces can be null.
  ASSERT_EQ(bs_->InstallProtocolInterface(&driverA, &guidB, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  ASSERT_EQ(bs_->InstallProtocolInterface(&driverB, &guidB, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
  void *interface = nullptr;
  ASSERT_EQ(bs_->OpenProtocol(controller, &guidA, &interface, driverA, controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_SUCCESS);
  // A repeat BY_DRIVER open from the same agent reports EFI_ALREADY_STARTED. From another agent it
  // is refused, since BY_DRIVER is exclusive.
  EXPECT_EQ(bs_->OpenProtocol(controller, &guidA, &interface, driverA, controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(bs_->OpenProtocol(controller, &guidA, &interface, driverB, controller, EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_ACCESS_DENIED);
  EXPECT_EQ(bs_->UninstallProtocolInterface(controller, &guidA, &value), EFI_ACCESS_DENIED);
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
  UINTN count = 0;
  // Only driverA's successful open is recorded; the refused opens add no entries.
  ASSERT_EQ(bs_->OpenProtocolInformation(controller, &guidA, &entries, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].AgentHandle, driverA);
  bs_->FreePool(entries);
  // Closing with the same agent and controller releases the lock, so the uninstall below can
  // succeed.
  ASSERT_EQ(bs_->CloseProtocol(controller, &guidA, driverA, controller), EFI_SUCCESS);
  EXPECT_EQ(bs_->UninstallProtocolInterface(controller, &guidA, &value), EFI_SUCCESS);
  EXPECT_EQ(bs_->OpenProtocol(controller, &guidA, nullptr, driverA, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL),
            EFI_INVALID_PARAMETER);
}

} // namespace
} // namespace vp::test
