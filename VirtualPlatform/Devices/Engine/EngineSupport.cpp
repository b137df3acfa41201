/*
 * Gives the flash engine what it expects from platform firmware. On reset it writes a 7-byte
 * record into guest memory at the configured address: the six signature bytes followed by the
 * software-SMI value. On install it can publish two protocols whose entries are static ms_abi
 * functions. Those functions reach the device through the file-scope pointer live, which install
 * sets, and append each call to the device's logs, so only the most recently installed instance
 * receives calls.
 */
#include "VirtualPlatform/Devices/Engine/EngineSupport.h"

#include <array>
#include <cstring>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp {

namespace {

constexpr uint64_t legacyBase = 0xE0000;
constexpr uint64_t legacyEnd = 0x100000;
constexpr std::array<uint8_t, 6> qelsaSignature = {'$', 'Q', 'E', 'L', 'S', 'A'};
// 7 bytes: the signature plus one SMI byte.
constexpr uint64_t recordSize = qelsaSignature.size() + 1;

// Protocol GUIDs of the platform's status-report and update-display services, and the hosted display type.
EFI_GUID statusReportGuid = {0x330F7AC3, 0xAD52, 0x4095, {0x9D, 0xEC, 0xD1, 0x1E, 0x2D, 0xC5, 0xBA, 0x81}};
EFI_GUID updateDisplayGuid = {0x142B9A2A, 0x2E71, 0x486F, {0x80, 0xBD, 0x5B, 0x7B, 0xDA, 0xC1, 0xDE, 0xEC}};
constexpr std::array<uint8_t, 16> hostedDisplayType = {0x07, 0x1A, 0xAE, 0x8E, 0x6E, 0x7A, 0xD7, 0x48,
                                                       0xBE, 0x92, 0xB3, 0x2B, 0x15, 0x22, 0x37, 0xE6};
constexpr std::array<uint8_t, 16> plainDisplayType = {0x01};

// The engine calls plain functions; they reach the live device through this.
EngineSupport *live = nullptr;

} // namespace

EngineSupport::EngineSupport(Config config) : Device("engine"), config_(config) {}

EngineSupport::~EngineSupport() {
  if (live == this) {
    live = nullptr;
  }
}

void EngineSupport::attach(Machine &machine) {
  machine_ = &machine;
}

void EngineSupport::reset() {
  if (machine_ == nullptr || !config_.qelsa) {
    return;
  }
  // Example: at address 0xF0000 the signature fills 0xF0000..0xF0005 and the SMI value, 0xEF by
  // default, goes to 0xF0006.
  auto bytes = machine_->memory().bytes(config_.qelsaAddress, recordSize);
  std::copy(qelsaSignature.begin(), qelsaSignature.end(), bytes.begin());
  bytes[qelsaSignature.size()] = config_.smiValue;
}

void EngineSupport::install(Firmware &firmware) {
  live = this;
  firmware_ = &firmware;
  if (config_.statusReport) {
    // The protocol structures are members, so the installed interfaces point into this object.
    statusReport_ = {config_.statusRevision, &EngineSupport::onReport};
    EFI_HANDLE handle = nullptr;
    firmware.handles().install(&handle, &statusReportGuid, &statusReport_);
  }
  if (config_.updateDisplay) {
    updateDisplay_.showProgress = &EngineSupport::onShowProgress;
    const auto &type = config_.hosted ? hostedDisplayType : plainDisplayType;
    std::memcpy(updateDisplay_.displayType, type.data(), type.size());
    EFI_HANDLE handle = nullptr;
    firmware.handles().install(&handle, &updateDisplayGuid, &updateDisplay_);
  }
}

void EngineSupport::onReport(uint32_t code, uint8_t value) {
  // Calls that arrive before any install, or after the live device is destroyed, are dropped.
  if (live != nullptr) {
    live->reports_.emplace_back(code, value);
    // Sums the bytes of every record in the firmware's leaks() at that moment. heldAtReport_ gains
    // one entry per report, so its indices line up with reports_.
    uint64_t held = 0;
    if (live->firmware_ != nullptr) {
      for (const LeakRecord &record : live->firmware_->leaks()) {
        held += record.bytes;
      }
    }
    live->heldAtReport_.push_back(held);
  }
}

void EngineSupport::onShowProgress(uint8_t value) {
  if (live != nullptr) {
    live->progress_.push_back(value);
  }
}

void registerEngineSupport(ProfileSchema &schema, DeviceRegistry &registry) {
  schema.declare(
      {"engine",
       false,
       {KeyRule::number("qelsa.address", legacyBase, legacyEnd - recordSize), KeyRule::number("qelsa.smi", 0, 0xFF),
        KeyRule::flag("status_report"), KeyRule::number("status_report.revision"), KeyRule::flag("update_display"),
        KeyRule::flag("update_display.hosted")},
       {}});
  registry.add("engine", [](const ProfileSection &section, Machine &) {
    EngineSupport::Config config;
    // The record is written only when the qelsa.address key is present.
    config.qelsa = section.has("qelsa.address");
    config.qelsaAddress = section.number("qelsa.address");
    config.smiValue = static_cast<uint8_t>(section.number("qelsa.smi", 0xEF));
    config.statusReport = section.flag("status_report");
    config.statusRevision = section.number("status_report.revision");
    config.updateDisplay = section.flag("update_display");
    config.hosted = section.flag("update_display.hosted", true);
    return std::make_unique<EngineSupport>(config);
  });
}

} // namespace vp
