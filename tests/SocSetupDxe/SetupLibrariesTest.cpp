// The setup page's load-time libraries with observable effects: the debug
// print level behind the debug mask protocol on the page's image (seeded from
// the "EFIDebug" variable), and the clean-up when the entry fails: the mask
// protocol gone, the S3 save table's events closed and its shared state given
// back, so nothing fires into an image that failed.
#include "SocSetupFixture.h"

#include <Protocol/DebugMask.h>

#include "VirtualPlatform/Devices/I2c/PcdModel.h"

namespace kvo::test {
namespace {

const EFI_GUID debugMaskGuid = {0x4c8a2451, 0xc207, 0x405b, {0x96, 0x94, 0x99, 0xea, 0x13, 0x25, 0x13, 0x41}};
const EFI_GUID genericVariableGuid = {0x59d1c24f, 0x50f1, 0x401a, {0xb1, 0x01, 0xf3, 0x3e, 0x0d, 0xae, 0xd4, 0x43}};

using DebugMask = EFI_DEBUG_MASK_PROTOCOL;

class SetupLibraries : public SocSetupTest {
protected:
  /// Loads and starts the page; returns the entry status, the image in *image.
  EFI_STATUS startPage(EFI_HANDLE *image) {
    EFI_STATUS status = EFI_LOAD_ERROR;
    inFirmware([&] {
      ASSERT_EQ(fw_->loadModule("SocSetupDxe", image), EFI_SUCCESS);
      fw_->startImage(*image, &status);
    });
    return status;
  }
  DebugMask *mask(EFI_HANDLE image) {
    void *interface = nullptr;
    if (fw_->handles().handleProtocol(image, &debugMaskGuid, &interface) != EFI_SUCCESS)
      return nullptr;
    return static_cast<DebugMask *>(interface);
  }
  UINTN current(DebugMask *protocol) {
    UINTN value = 0;
    inFirmware([&] { EXPECT_EQ(protocol->GetDebugMask(protocol, &value), EFI_SUCCESS); });
    return value;
  }
  vp::PcdEntry &token(uint64_t number) {
    for (auto *entry : fw_->machine().findDevices<vp::PcdEntry>())
      if (entry->config().token == number)
        return *entry;
    throw std::logic_error("no PCD token");
  }
};

TEST_F(SetupLibraries, TheDebugMaskStartsFromEfiDebugOrTheDefault) {
  struct Case {
    const char *name;
    std::vector<uint8_t> variable; // empty: no variable
    UINTN expected;
  };
  const Case cases[] = {
      {"no variable", {}, 0x8000004F},
      {"a level of the variable's width", {0x42, 0x00, 0x40, 0x80, 0, 0, 0, 0}, 0x80400042},
      {"a level of another width", {0x42, 0x00, 0x40, 0x80}, 0x8000004F},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bootSetup();
    if (!c.variable.empty())
      fw_->variables().put(u"EFIDebug", genericVariableGuid, 7, c.variable);
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(startPage(&image), EFI_SUCCESS);
    DebugMask *protocol = mask(image);
    ASSERT_NE(protocol, nullptr) << "on the page's image handle";
    EXPECT_EQ(protocol->Revision, 0x00010000);
    EXPECT_EQ(current(protocol), c.expected);
    inFirmware([&] { EXPECT_EQ(protocol->SetDebugMask(protocol, 0x40), EFI_SUCCESS); });
    EXPECT_EQ(current(protocol), UINTN{0x40});
  }
}

TEST_F(SetupLibraries, AFailedEntryLeavesNoMaskNoEventsAndNoSharedState) {
  bootSetup(setupProfile(0x98, "defaults_request = absent\n"));
  void *buffer = nullptr;
  ASSERT_EQ(fw_->allocatePool(EfiRuntimeServicesData, 64, &buffer), EFI_SUCCESS);
  token(0x27001).set(reinterpret_cast<uint64_t>(buffer));
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(startPage(&image), EFI_NOT_FOUND);
  EXPECT_EQ(mask(image), nullptr);
  EXPECT_EQ(token(0x27000).value(), 0u);
  EXPECT_EQ(token(0x27002).value(), 0u);

  size_t lines = services().debugLines().size();
  services().installReadyToLock(*fw_);
  signalReadyToBoot();
  EXPECT_TRUE(services().smmMessages().empty());
  EXPECT_EQ(services().debugLines().size(), lines) << "no close step ran";
}

} // namespace
} // namespace kvo::test
