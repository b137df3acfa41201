// Runs the shell update on the default board with its flash cut to 256 KiB of
// 4 KiB blocks, an EC part and the secure platform's sections as each test
// asks: the calls the reference firmware served, the flash and EC bytes, the
// console and the volume are the evidence.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"

namespace flash::test {

inline constexpr uint32_t kRomSize = 0x40000;
inline constexpr uint32_t kRomBase = 0xFFFC0000;
inline constexpr uint32_t kBvdtOffset = 0x10000;

/// A BIOS image for the small part, named by its version.
std::vector<uint8_t> smallBios(const std::string &version = "KVO.DT1.0103", uint8_t fill = 0xA5);

/// Bytes that differ from offset to offset (an EC image, a capsule payload).
std::vector<uint8_t> pattern(size_t size, uint8_t seed);

class FlashRunTest : public EngineTest {
protected:
  /// Boots the small-flash board with `extra` profile sections, writes platform.ini and the image file.
  void prepare(const std::string &extra, const std::string &platformIni, const std::vector<uint8_t> &image);
  /// Powers the same board on again (flash, EC and volume contents kept) with a fresh volume handle.
  void rebootBoard();
  vp::engine::FrontEndResult run(std::vector<std::u16string> arguments);
  void write(const std::string &relative, const std::vector<uint8_t> &data);
  std::vector<uint8_t> flash();
  std::vector<uint8_t> ec();
  std::string screen();
  bool shows(const std::string &text);
  vp::qelsa::QelsaFirmware &qelsa();
  /// Functions called, session bookkeeping (80h-84h) left out.
  std::vector<uint8_t> functions();

  /// Default-profile lines replaced before the boot: (text, replacement).
  std::vector<std::pair<std::string, std::string>> edits_;
  std::vector<uint8_t> before_;
  std::vector<uint8_t> ecBefore_;
};

} // namespace flash::test
