/*
 * Builds the platform for the flash write tests and the probe they drive. boot assembles a profile
 * from the session section, the caller's main keys with the image buffer, a 256K flash of 64 4K
 * blocks and any extra sections, then calls reboot. reboot boots the platform, starts
 * FlashProbeDxe, locates its probe, applies default settings, runs QelsaInit and loads the block
 * table. It then copies the current flash into a pool buffer that becomes the new image. Calls are
 * cleared last, so calls() and the model's counts show only what a test does. calls() drops
 * functions 0x80 and above.
 */
#include "FlashFixture.h"

#include <cstdio>
#include <cstring>

namespace flash_write_test {

namespace {
const EFI_GUID probeGuid = FLASH_PROBE_PROTOCOL_GUID;

const char *qelsaMain = "[qelsa]\n"
                        "session = yes\n"
                        "levels = 0x14\n"
                        "cmdbuf.address = 0x0FA00000\n"
                        "cmdbuf.size = 2M\n";
} // namespace

// Added after the main keys unless main is "-", which drops both.
const char *imageBufferKeys = "imgbuf.address = 0x0FC00000\n"
                              "imgbuf.size = 2M\n";

std::string region(uint8_t type, uint32_t start, uint32_t size, bool isPrivate) {
  char text[160];
  // The type prints as two hex digits and the start as eight.
  std::snprintf(text, sizeof text, "[qelsa.region]\ntype = 0x%02x\nstart = 0x%08x\nsize = 0x%x\nprivate = %s\n", type,
                start, size, isPrivate ? "yes" : "no");
  return text;
}

void FlashTest::boot(const std::string &extra, const std::string &main) {
  // The old probe and platform are dropped before the new profile is loaded.
  probe_ = nullptr;
  platform_.reset();
  std::string text = std::string(qelsaMain) + (main == "-" ? "" : main + imageBufferKeys) +
                     "[qelsa.flash]\nsize = 256K\nblocks = 4K*64\n" + extra;
  platform_ = std::make_unique<vp::Platform>(vp::loadPlatformProfileText("flash-test", text));
  reboot();
}

void FlashTest::reboot() {
  firmware_ = &platform_->boot();
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(firmware_->loadModule("FlashProbeDxe", &handle), EFI_SUCCESS);
  ASSERT_EQ(firmware_->startImage(handle), EFI_SUCCESS);
  auto *bs = firmware_->systemTable()->BootServices;
  ASSERT_EQ(bs->LocateProtocol(const_cast<EFI_GUID *>(&probeGuid), nullptr, reinterpret_cast<void **>(&probe_)),
            EFI_SUCCESS);
  // Default settings are applied before QelsaInit and the block table load, and tests change them
  // only afterwards.
  probe_->SetDefaultSettings(&probe_->Global->Settings);
  ASSERT_EQ(probe_->QelsaInit(), 0u);
  ASSERT_TRUE(probe_->LoadFlashBlockTable());
  ASSERT_EQ(rom().RomBase, romBase);
  ASSERT_EQ(rom().Blocks.Count, blockCount);
  void *buffer = nullptr;
  // The new image starts as a copy of the flash, so changeBlock and markBvdt change only chosen
  // blocks.
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, romSize, &buffer), EFI_SUCCESS);
  auto current = flash();
  std::memcpy(buffer, current.data(), romSize);
  probe_->Global->m_pbyNewBiosImage = static_cast<UINT8 *>(buffer);
  // Calls made during setup are cleared so tests count only their own.
  model().clearCalls();
}

void FlashTest::TearDown() {
  probe_ = nullptr;
  platform_.reset();
}

vp::qelsa::QelsaFirmware &FlashTest::model() {
  return *firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>();
}

std::vector<uint8_t> FlashTest::flash() {
  auto bytes = model().flash().contents();
  return {bytes.begin(), bytes.end()};
}

void FlashTest::changeBlock(uint32_t index, uint8_t value) {
  // Fills all of block index with one value.
  std::memset(image() + index * blockSize, value, blockSize);
}

void FlashTest::markBvdt(uint32_t index) {
  // Writes only the five signature bytes at the block's start, with no terminator.
  std::memcpy(image() + index * blockSize, "$BVDT", 5);
}

std::vector<Call> FlashTest::calls() const {
  std::vector<Call> out;
  for (const auto &record : firmware_->machine().findDevice<vp::qelsa::QelsaFirmware>()->calls()) {
    // Functions 0x80 and above are left out.
    if (record.function >= 0x80)
      continue;
    // For function 0x1F the input kept is in[2]; for every other function it is in[5].
    out.push_back({record.function, record.function == 0x1F ? record.in[2] : record.in[5]});
  }
  return out;
}

} // namespace flash_write_test
