// Guards against: a driver page that ignores its 4 GiB limit.
#include "ServicesFixture.h"

#include <cstring>
#include <fstream>

#include <Protocol/LoadedImage.h>

#include "Platform/Smoke/Include/Protocol/SmokeTest.h"
#include "VirtualPlatform/Services/PeImage.h"

namespace vp::test {
namespace {

const EFI_GUID smokeGuid = SMOKE_TEST_PROTOCOL_GUID;
const EFI_GUID loadedImageGuid = EFI_LOADED_IMAGE_PROTOCOL_GUID;

using Images = ServicesTest;

// The first boot loads and starts the driver, then the application, whose cold reset ends the run.
// The second boot checks that the driver's stored variable survived.
TEST_F(Images, SmokeDriverAndApplicationRunEndToEndAcrossAReset) {
  // RAM above 4 GiB too: the driver's page must still come from below.
  bootWithRamAbove4GiB();
  auto outcome = firmware_->run([&] {
    EFI_HANDLE driver = nullptr, app = nullptr;
    ASSERT_EQ(firmware_->loadModule("SmokeDxe", &driver), EFI_SUCCESS);
    ASSERT_EQ(firmware_->startImage(driver), EFI_SUCCESS);
    ASSERT_EQ(firmware_->loadModule("SmokeApp", &app), EFI_SUCCESS);
    // The application does not return normally; its reset ends the run.
    firmware_->startImage(app);
    ADD_FAILURE() << "the application should have reset the machine";
  });
  EXPECT_EQ(outcome.kind, BootOutcome::Kind::Reset) << outcome.reason;
  EXPECT_EQ(outcome.reset, ResetType::Cold);
  const auto &transcript = firmware_->conOut().transcript();
  EXPECT_NE(transcript.find("SmokeDxe: start"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("SMOKE RESULT: PASS"), std::string::npos) << transcript;
  EXPECT_NE(firmware_->serialOutput().find("SMOKE RESULT: PASS"), std::string::npos);
  // The driver's port 0x80 write and its CPUID read reached the machine.
  EXPECT_FALSE(firmware_->machine().trace().postCodes().empty());
  // The driver keeps its page and protocol for the OS: that is what the report shows.
  auto leaks = firmware_->leaks();
  EXPECT_FALSE(leaks.empty());
  for (auto &leak : leaks) {
    EXPECT_LT(leak.address, 0x100000000ull);
  }

  // Next boot: the stored variable is read back by a fresh copy of the driver.
  reboot();
  // A fresh copy of the driver on the new boot finds the variable the first copy stored.
  outcome = firmware_->run([&] {
    EFI_HANDLE driver = nullptr;
    ASSERT_EQ(firmware_->loadModule("SmokeDxe", &driver), EFI_SUCCESS);
    ASSERT_EQ(firmware_->startImage(driver), EFI_SUCCESS);
  });
  EXPECT_EQ(outcome.kind, BootOutcome::Kind::Returned) << outcome.reason;
  // The protocol installed during the run stays installed after run returns.
  SMOKE_TEST_PROTOCOL *smoke = nullptr;
  ASSERT_EQ(bs_->LocateProtocol(const_cast<EFI_GUID *>(&smokeGuid), nullptr, reinterpret_cast<void **>(&smoke)),
            EFI_SUCCESS);
  UINT64 page = 0;
  UINT32 value = 0;
  ASSERT_EQ(smoke->GetReport(smoke, &page, &value), EFI_SUCCESS);
  EXPECT_EQ(value, SMOKE_VARIABLE_STORED);
}

TEST_F(Images, LoadedImageDescribesAPeImageInMemoryAndItsFile) {
  // Writes a built PE file and a non-image file into a temporary volume, then loads them by device
  // path.
  TempDir dir;
  std::filesystem::create_directories(dir.path / "EFI" / "Drivers");
  // One section holding "TAG\0", so its placement in memory can be checked.
  auto file = pe::build("SmokeDxe", pe::subsystemBootServiceDriver, {{".blocks", {'T', 'A', 'G', 0}, 0x40000040}});
  std::ofstream(dir.path / "EFI" / "Drivers" / "Smoke.efi", std::ios::binary)
      .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
  std::ofstream(dir.path / "junk.efi") << "not an image";
  auto &volume = firmware_->addVolume(VolumeConfig{"FS0", dir.path, false, false});

  // Gives LoadImage a parent handle to record in the loaded image.
  EFI_HANDLE parent = nullptr;
  ASSERT_EQ(firmware_->loadModule("SmokeApp", &parent), EFI_SUCCESS);
  // Copies the volume's device path without its 4-byte end node, then appends a file-path node and
  // a new end node. For "\junk.efi" (9 characters) the node length is 4 + (9 + 1) * 2 = 24.
  auto devicePath = [&](const std::u16string &name) {
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t *>(volume.devicePath()),
                               reinterpret_cast<uint8_t *>(volume.devicePath()) + volume.devicePathSize() - 4);
    // The length is stored little-endian, low byte first.
    uint16_t length = static_cast<uint16_t>(4 + (name.size() + 1) * 2);
    bytes.insert(bytes.end(), {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, static_cast<uint8_t>(length),
                               static_cast<uint8_t>(length >> 8)});
    auto *text = reinterpret_cast<const uint8_t *>(name.c_str());
    bytes.insert(bytes.end(), text, text + (name.size() + 1) * 2);
    bytes.insert(bytes.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
    return bytes;
  };

  auto path = devicePath(u"\\EFI\\Drivers\\Smoke.efi");
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(
      bs_->LoadImage(FALSE, parent, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()), nullptr, 0, &image),
      EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
  ASSERT_EQ(bs_->HandleProtocol(image, const_cast<EFI_GUID *>(&loadedImageGuid), reinterpret_cast<void **>(&loaded)),
            EFI_SUCCESS);
  // DeviceHandle is the volume's handle; ParentHandle is the one passed in.
  EXPECT_EQ(loaded->DeviceHandle, volume.handle);
  EXPECT_EQ(loaded->ParentHandle, parent);
  auto *base = static_cast<const uint8_t *>(loaded->ImageBase);
  // The image in memory starts with its DOS header.
  EXPECT_EQ(std::memcmp(base, "MZ", 2), 0);
  auto info = pe::parse(file);
  ASSERT_TRUE(info);
  // ImageSize equals SizeOfImage from the file's own headers.
  EXPECT_EQ(loaded->ImageSize, info->sizeOfImage);
  // The last section sits at its RVA, where code walking its own headers finds it.
  EXPECT_EQ(std::memcmp(base + info->sections.back().virtualAddress, "TAG", 4), 0);
  // FilePath starts with the file-path node, so its PathName reads back as the name passed in.
  ASSERT_NE(loaded->FilePath, nullptr);
  EXPECT_EQ(loaded->FilePath->Type, MEDIA_DEVICE_PATH);
  EXPECT_EQ(std::u16string(reinterpret_cast<FILEPATH_DEVICE_PATH *>(loaded->FilePath)->PathName),
            u"\\EFI\\Drivers\\Smoke.efi");

  // A file that exists but is not an image gives EFI_UNSUPPORTED; a missing file gives
  // EFI_NOT_FOUND.
  auto junk = devicePath(u"\\junk.efi");
  EXPECT_EQ(
      bs_->LoadImage(FALSE, parent, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(junk.data()), nullptr, 0, &image),
      EFI_UNSUPPORTED);
  auto missing = devicePath(u"\\nothere.efi");
  EXPECT_EQ(
      bs_->LoadImage(FALSE, parent, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(missing.data()), nullptr, 0, &image),
      EFI_NOT_FOUND);
}

// Two loads of one module install two protocol instances, each reporting its own page.
TEST_F(Images, EachLoadedCopyOfAModuleHasItsOwnState) {
  auto outcome = firmware_->run([&] {
    for (int i = 0; i < 2; ++i) {
      EFI_HANDLE driver = nullptr;
      ASSERT_EQ(firmware_->loadModule("SmokeDxe", &driver), EFI_SUCCESS);
      ASSERT_EQ(firmware_->startImage(driver), EFI_SUCCESS);
    }
  });
  ASSERT_EQ(outcome.kind, BootOutcome::Kind::Returned) << outcome.reason;
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  // The handle array is allocated from pool and freed below.
  ASSERT_EQ(bs_->LocateHandleBuffer(ByProtocol, const_cast<EFI_GUID *>(&smokeGuid), nullptr, &count, &handles),
            EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  UINT64 pages[2] = {};
  for (UINTN i = 0; i < count; ++i) {
    SMOKE_TEST_PROTOCOL *smoke = nullptr;
    ASSERT_EQ(bs_->HandleProtocol(handles[i], const_cast<EFI_GUID *>(&smokeGuid), reinterpret_cast<void **>(&smoke)),
              EFI_SUCCESS);
    UINT32 value = 0;
    ASSERT_EQ(smoke->GetReport(smoke, &pages[i], &value), EFI_SUCCESS);
  }
  // Frees the handle array that LocateHandleBuffer allocated.
  bs_->FreePool(handles);
  EXPECT_NE(pages[0], pages[1]);
}

} // namespace
} // namespace vp::test
