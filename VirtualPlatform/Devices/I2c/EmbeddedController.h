// The embedded controller's command interface: a status/command port (bit 0
// of the status: output buffer full) and a data port. Commands are recorded;
// a command may queue reply bytes, and a controller can be stuck with its
// output buffer full.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/IoBus.h"

namespace vp {

struct EmbeddedControllerConfig {
  uint16_t commandPort = 0x6C;
  uint16_t dataPort = 0x68;
  std::vector<uint8_t> pending;                    // in the output buffer at power-on
  std::map<uint8_t, std::vector<uint8_t>> replies; // command -> bytes it queues
  bool stuck = false;                              // output buffer never empties
};

class EmbeddedController : public Device, public IoDevice {
public:
  static constexpr uint8_t outputFull = 0x01;

  EmbeddedController(std::string name, EmbeddedControllerConfig config);
  void attach(Machine &machine) override;
  void reset() override;
  uint32_t ioRead(uint16_t port, int width) override;
  void ioWrite(uint16_t port, int width, uint32_t value) override;

  const std::vector<uint8_t> &commands() const { return commands_; }
  const std::vector<uint8_t> &dataRead() const { return dataRead_; }
  uint64_t statusReads() const { return statusReads_; }

private:
  EmbeddedControllerConfig config_;
  std::deque<uint8_t> output_;
  std::vector<uint8_t> commands_;
  std::vector<uint8_t> dataRead_;
  uint64_t statusReads_ = 0;
};

} // namespace vp
