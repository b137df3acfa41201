// A fresh virtual platform per test with the Qelsa reference firmware, the
// call layer loaded in a test driver, and helpers to read what the firmware
// model saw.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QelsaProbe.h"
#include "VirtualPlatform/Devices/Qelsa/QelsaFirmware.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace qelsa_test {

/// Keys of the [qelsa] section, one per line in the profile.
using Keys = std::map<std::string, std::string>;

/// A session-capable firmware with 83h buffers and a 16 MiB part.
Keys defaultKeys();

inline constexpr uint32_t commandBuffer = 0x0FA00000;
inline constexpr uint32_t commandBufferSize = 0x200000;
inline constexpr uint32_t imageBuffer = 0x0FC00000;
inline constexpr uint32_t paramBlock = 0x0FE00000;

/// A [machine] section that adds RAM above 4 GiB.
inline const std::string ramAbove4GiB = "[machine]\nram.high.size = 16M\n";

class QelsaTest : public ::testing::Test {
protected:
  void TearDown() override;

  /// Boots a profile made of [qelsa] with these keys, a 16 MiB [qelsa.flash] and `extra` sections.
  void boot(const Keys &keys = defaultKeys(), const std::string &extra = "");
  /// Boots profile text as is.
  void bootText(const std::string &text);
  /// The next boot of the same platform (NV state and flash contents stay), with a fresh probe.
  void reboot();

  vp::qelsa::QelsaFirmware &model();
  vp::Firmware &firmware() { return *firmware_; }
  /// Function codes of the calls the model served since the last clear, in order.
  std::vector<uint8_t> functions() const;
  /// Turns the layer's diagnostic trace on at this level.
  void trace(INT32 level = 5);
  std::string console() const { return firmware_->conOut().transcript(); }
  bool consoleHas(const std::string &text) const { return console().find(text) != std::string::npos; }
  template <class T> T *at(uint64_t address) {
    return reinterpret_cast<T *>(firmware_->machine().memory().at(address, sizeof(T)));
  }

  QELSA_PROBE_PROTOCOL *probe_ = nullptr;

private:
  std::unique_ptr<vp::Platform> platform_;
  vp::Firmware *firmware_ = nullptr;
};

/// Profile text of `keys` as a [qelsa] section.
std::string qelsaSection(const Keys &keys);

} // namespace qelsa_test
