// The setup page driver on the virtual platform: a processor the page runs
// on, the platform services it calls, a platform value, and helpers to read
// the variable, the configuration block and the HII database.
#pragma once

#include <cstring>

#include "../MuraCaliUpdateDxe/SmallDriverFixture.h"
#include "VirtualPlatform/Devices/SocSetup/SocSetupServices.h"
#include "VirtualPlatform/Services/Hii/HiiServices.h"
#include "VirtualPlatform/Services/Hii/SetupBrowser.h"

namespace kvo::test {

inline const EFI_GUID setupGuid = {0x3a997502, 0x647a, 0x4c82, {0x99, 0x8e, 0x52, 0xef, 0x94, 0x86, 0xa2, 0x47}};
inline const EFI_GUID readyToBootGuid = {0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};
inline const EFI_GUID defaultsProtocolGuid = {
    0x05083736, 0xbcab, 0x4474, {0x8d, 0xb8, 0xfe, 0xea, 0x00, 0x1c, 0x0e, 0x53}};
constexpr uint32_t hashToken = 0xB331378E;
constexpr uint32_t revision = 0x0271772F;
constexpr size_t variableSize = 1460;

/// The S3 save table's shared PCD tokens, all 0 at power-on.
inline std::string s3Tokens() {
  std::string text;
  for (int token = 0x27000; token <= 0x27003; ++token)
    text += "\n[pcd]\nguid = 7788ADF0-9788-4A3F-83FA-CB512E7CF8DD\ntoken = " + std::to_string(token) +
            "\nsize = 8\nvalue = 0\n";
  return text;
}

/// A board with a processor the page runs on (family 0x17, model 0x98 unless given).
inline std::string setupProfile(uint32_t model = 0x98, const std::string &services = "") {
  std::string text = defaultProfileText();
  char cpu[64];
  std::snprintf(cpu, sizeof cpu, "cpu.family = 0x17\ncpu.model = 0x%02X\n", model);
  text = edit(text, "cpu.family = 0x1F\ncpu.model = 0x01\n", cpu);
  return text + "\n[soc_setup]\n" + services +
         "\n[pcd]\nguid = 7788ADF0-9788-4A3F-83FA-CB512E7CF8DD\ntoken = 0x0100000F\nsize = 2\nvalue = 0x5A17\n"
         // The platform simulator's own CPUID leaf: assertion reports return.
         "\n[cpuid]\nleaf = 0xBACCD00B\nsubleaf = 2\nebx = 1\n"
         // Configuration-space window: base 0xE0000000, 2^8 MB, enabled.
         "\n[msr]\naddress = 0xC0010058\nvalue = 0xE0000021\n" +
         s3Tokens();
}

inline uint32_t le(const std::vector<uint8_t> &bytes, size_t offset, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= uint32_t{bytes.at(offset + i)} << (8 * i);
  return value;
}

class SocSetupTest : public SmallDriverTest {
protected:
  vp::Firmware &bootSetup(const std::string &text = setupProfile()) {
    auto &fw = boot(text);
    return fw;
  }
  /// A later boot of the same platform: RAM and drivers start over, NV variables and the block stay.
  vp::Firmware &reboot() {
    fw_ = &platform_->boot();
    return *fw_;
  }

  void startSetup() { start("SocSetupDxe"); }

  /// Starts the driver and returns its entry status.
  EFI_STATUS startSetupStatus() {
    EFI_STATUS status = EFI_LOAD_ERROR;
    auto outcome = fw_->run([&] {
      EFI_HANDLE image = nullptr;
      ASSERT_EQ(fw_->loadModule("SocSetupDxe", &image), EFI_SUCCESS);
      fw_->startImage(image, &status);
    });
    EXPECT_EQ(outcome.kind, vp::BootOutcome::Kind::Returned) << outcome.reason;
    return status;
  }

  const vp::VariableValue *variable() { return fw_->variables().lookup(u"KvoSetup", setupGuid); }
  std::vector<uint8_t> variableBytes() {
    auto *v = variable();
    return v == nullptr ? std::vector<uint8_t>{} : v->data;
  }
  void putVariable(std::vector<uint8_t> bytes) { fw_->variables().put(u"KvoSetup", setupGuid, 7, std::move(bytes)); }

  vp::SocSetupServices &services() { return *fw_->machine().findDevice<vp::SocSetupServices>(); }
  vp::HiiServices &hii() { return *vp::hiiServices(*fw_); }

  /// Calls with their kinds, dropping reads.
  std::vector<vp::ConfigBlockCall> writes() {
    std::vector<vp::ConfigBlockCall> out;
    for (const auto &call : services().calls())
      if (call.kind != vp::ConfigBlockCall::Kind::Get32)
        out.push_back(call);
    return out;
  }

  void signalReadyToBoot() {
    inFirmware([&] { fw_->events().signalGroup(readyToBootGuid); });
  }

  std::vector<std::pair<uint16_t, uint64_t>> portWrites(uint16_t port) {
    std::vector<std::pair<uint16_t, uint64_t>> out;
    for (const auto &record : traced({vp::TraceKind::IoWrite}))
      if (record.address == port)
        out.emplace_back(static_cast<uint16_t>(record.width), record.value);
    return out;
  }
};

} // namespace kvo::test
