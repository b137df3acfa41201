// What the platform firmware offers the flash engine: the "$QELSA" record
// with the software-SMI value in the legacy area, and the optional
// status-report and update-display protocols, which record what the engine
// sends them. Profile section [engine]:
//
//   qelsa.address   where the 7-byte record goes (0xE0000..0xFFFF8; absent: none)
//   qelsa.smi       the software-SMI value after the signature (default 0xEF)
//   status_report   install the status-report protocol (default no)
//   status_report.revision   its revision member (default 0)
//   update_display  install the update-display protocol (default no)
//   update_display.hosted    its type is the hosted-display GUID (default yes)
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"

namespace vp {

class ProfileSchema;

class EngineSupport : public Device, public FirmwareDevice {
public:
  struct Config {
    bool qelsa = false;
    uint64_t qelsaAddress = 0;
    uint8_t smiValue = 0xEF;
    bool statusReport = false;
    uint64_t statusRevision = 0;
    bool updateDisplay = false;
    bool hosted = true;
  };

  explicit EngineSupport(Config config);
  ~EngineSupport() override;
  void attach(Machine &machine) override;
  void reset() override;
  void install(Firmware &firmware) override;

  /// Report(code, value) calls in order.
  const std::vector<std::pair<uint32_t, uint8_t>> &reports() const { return reports_; }
  /// Bytes of boot-service memory the drivers held at each Report call, in order.
  const std::vector<uint64_t> &heldAtReport() const { return heldAtReport_; }
  /// ShowProgress(value) calls in order.
  const std::vector<uint8_t> &progress() const { return progress_; }

  // Protocol layouts the engine reads (from the platform's contract).
  struct StatusReportProtocol {
    uint64_t revision;
    void(__attribute__((ms_abi)) * report)(uint32_t code, uint8_t value);
  };
  struct UpdateDisplayProtocol {
    void(__attribute__((ms_abi)) * showProgress)(uint8_t value);
    uint8_t displayType[16];
  };
  static_assert(sizeof(StatusReportProtocol) == 16);
  static_assert(sizeof(UpdateDisplayProtocol) == 24);

private:
  static void __attribute__((ms_abi)) onReport(uint32_t code, uint8_t value);
  static void __attribute__((ms_abi)) onShowProgress(uint8_t value);

  Config config_;
  Machine *machine_ = nullptr;
  Firmware *firmware_ = nullptr;
  StatusReportProtocol statusReport_{};
  UpdateDisplayProtocol updateDisplay_{};
  std::vector<std::pair<uint32_t, uint8_t>> reports_;
  std::vector<uint64_t> heldAtReport_;
  std::vector<uint8_t> progress_;
};

void registerEngineSupport(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp
