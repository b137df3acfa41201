/*
 * Emulates a two-port embedded-controller interface. Status reads are counted and report
 * output-full while bytes are queued or the controller is stuck. Data reads pop one byte, 0xFF
 * when the queue is empty, and log it. Command writes are logged and append any configured reply,
 * and data-port writes are ignored. Reset refills the queue with the pending bytes and clears the
 * logs.
 */
#include "VirtualPlatform/Devices/I2c/EmbeddedController.h"

#include "VirtualPlatform/Machine/Machine.h"

namespace vp {

EmbeddedController::EmbeddedController(std::string name, EmbeddedControllerConfig config)
    : Device(std::move(name)), config_(std::move(config)) {}

void EmbeddedController::attach(Machine &machine) {
  machine.io().claim(config_.commandPort, 1, *this, IoClaimOptions{name() + " command", 1, true});
  machine.io().claim(config_.dataPort, 1, *this, IoClaimOptions{name() + " data", 1, true});
}

void EmbeddedController::reset() {
  output_.assign(config_.pending.begin(), config_.pending.end());
  commands_.clear();
  dataRead_.clear();
  statusReads_ = 0;
}

uint32_t EmbeddedController::ioRead(uint16_t port, int) {
  if (port == config_.commandPort) {
    ++statusReads_;
    return (config_.stuck || !output_.empty()) ? outputFull : 0;
  }
  // Example: with pending {0x5A}, status reads 0x01 and data 0x5A, then status reads 0 and data
  // 0xFF.
  uint8_t value = 0xFF;
  if (!output_.empty()) {
    value = output_.front();
    output_.pop_front();
  }
  dataRead_.push_back(value);
  return value;
}

void EmbeddedController::ioWrite(uint16_t port, int, uint32_t value) {
  if (port != config_.commandPort) {
    return;
  }
  auto command = static_cast<uint8_t>(value);
  commands_.push_back(command);
  auto reply = config_.replies.find(command);
  if (reply != config_.replies.end()) {
    output_.insert(output_.end(), reply->second.begin(), reply->second.end());
  }
}

} // namespace vp
