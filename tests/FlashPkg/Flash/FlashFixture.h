// A fresh virtual platform per test with the reference Qelsa firmware on a
// small NOR part (256 KiB of 4 KiB blocks), the engine's write operations in
// a test driver, an image buffer that starts as a copy of the ROM, and
// helpers that read the flash and the calls the firmware served.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FlashProbe.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace flash_write_test {

inline constexpr uint32_t romSize = 0x40000;
inline constexpr uint32_t romBase = 0xFFFC0000;
inline constexpr uint32_t blockSize = 0x1000;
inline constexpr uint32_t blockCount = romSize / blockSize;

/// One call the firmware served: function and the address register (EDI or ECX for 1Fh).
struct Call {
  uint8_t function;
  uint32_t address;
  bool operator==(const Call &) const = default;
};

class FlashTest : public ::testing::Test {
protected:
  void TearDown() override;

  /// Boots [qelsa] (session, buffers) with `main` appended to it, the small part and `extra` sections.
  /// A `main` of "-" leaves out the reserved image buffer.
  void boot(const std::string &extra = "", const std::string &main = "");
  /// The next boot of the same machine: the flash keeps its contents, the engine state starts afresh.
  void reboot();

  vp::qelsa::QelsaFirmware &model();
  vp::Machine &machine() { return firmware_->machine(); }
  vp::Firmware &firmware() { return *firmware_; }
  WFLASH_SETTINGS &settings() { return probe_->Global->Settings; }
  WFLASH_ROM_STATE &rom() { return *probe_->Rom; }
  /// Current flash contents.
  std::vector<uint8_t> flash();
  /// The engine's image buffer (romSize bytes).
  uint8_t *image() { return probe_->Global->m_pbyNewBiosImage; }
  /// Fills block `index` of the image with `value`.
  void changeBlock(uint32_t index, uint8_t value);
  /// Puts "$BVDT" at the start of block `index` of the image.
  void markBvdt(uint32_t index);
  /// Calls since the last clear, without session and hook bookkeeping.
  std::vector<Call> calls() const;
  std::string console() const { return firmware_->conOut().transcript(); }
  bool consoleHas(const std::string &text) const { return console().find(text) != std::string::npos; }

  FLASH_PROBE_PROTOCOL *probe_ = nullptr;

private:
  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

/// Keys of the firmware-reserved image buffer.
extern const char *imageBufferKeys;

/// "[qelsa.region]" text.
std::string region(uint8_t type, uint32_t start, uint32_t size, bool isPrivate = false);

} // namespace flash_write_test
