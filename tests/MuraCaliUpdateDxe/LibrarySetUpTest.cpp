// The calibration updater's load-time set-up: the checkpoint registry head
// and the platform support protocol, located now or when it arrives.
#include "SmallDriverFixture.h"

#include <Protocol/PlatformCheckpointRegistry.h>
#include <Protocol/PlatformSupport.h>

namespace kvo::test {
namespace {

const EFI_GUID registryGuid = PLATFORM_CHECKPOINT_REGISTRY_PROTOCOL_GUID;
const EFI_GUID supportGuid = KVO_PLATFORM_SUPPORT_PROTOCOL_GUID;

// Counts calls into countRegister. It is global and outlives a test, so a test that checks it
// resets it first.
int gRegisterCalls = 0;
EFI_STATUS EFIAPI countRegister(IN VOID **) {
  ++gRegisterCalls;
  return EFI_SUCCESS;
}

class MuraCaliSetUp : public SmallDriverTest {
protected:
  // Handles that carry guid, as the firmware's handle database locates them.
  std::vector<EFI_HANDLE> handlesWith(const EFI_GUID &guid) {
    std::vector<EFI_HANDLE> out;
    fw_->handles().locate(ByProtocol, &guid, nullptr, out);
    return out;
  }
};

TEST_F(MuraCaliSetUp, CreatesAnEmptySelfLinkedRegistryHeadOnce) {
  boot();
  start("MuraCaliUpdateDxe");
  // Even when the driver is started twice, only one registry handle exists, and its head is an
  // empty list linked to itself.
  start("MuraCaliUpdateDxe");

  auto handles = handlesWith(registryGuid);
  ASSERT_EQ(handles.size(), 1u);
  auto *head = static_cast<LIST_ENTRY *>(fw_->handles().interfaceOf(handles[0], registryGuid));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->ForwardLink, head);
  EXPECT_EQ(head->BackLink, head);
}

TEST_F(MuraCaliSetUp, ExistingRegistryIsUsedAsItIs) {
  boot();
  // A self-linked head is installed before the driver starts.
  LIST_ENTRY head{&head, &head};
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(fw_->handles().install(&handle, &registryGuid, &head), EFI_SUCCESS);
  start("MuraCaliUpdateDxe");
  // No second handle appears and the existing head stays empty.
  EXPECT_EQ(handlesWith(registryGuid), (std::vector<EFI_HANDLE>{handle}));
  EXPECT_EQ(head.ForwardLink, &head);
}

TEST_F(MuraCaliSetUp, PlatformSupportIsTakenWhenInstalledLaterAndNotCalledByABootDriver) {
  boot();
  gRegisterCalls = 0;
  start("MuraCaliUpdateDxe");
  // Only the third member is set; it counts calls.
  KVO_PLATFORM_SUPPORT_PROTOCOL support{nullptr, nullptr, countRegister};
  EFI_HANDLE handle = nullptr;
  // Installed after the driver has started, from inside a firmware run.
  inFirmware([&] { ASSERT_EQ(fw_->handles().install(&handle, &supportGuid, &support), EFI_SUCCESS); });
  // Later installations meet no listener that could misuse them.
  KVO_PLATFORM_SUPPORT_PROTOCOL other{nullptr, nullptr, countRegister};
  EFI_HANDLE second = nullptr;
  inFirmware([&] { ASSERT_EQ(fw_->handles().install(&second, &supportGuid, &other), EFI_SUCCESS); });
  // Neither installation led to a call into countRegister, and the firmware logged nothing.
  EXPECT_EQ(gRegisterCalls, 0);
  EXPECT_TRUE(fw_->diagnostics().empty());
}

} // namespace
} // namespace kvo::test
