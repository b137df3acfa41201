// A single memory-mapped platform byte: reads return its value, writes
// replace it. Every write is kept for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/MmioBus.h"

namespace vp {

class MmioByte : public Device, public MmioDevice {
public:
  MmioByte(std::string name, uint64_t address, uint8_t value)
      : Device(std::move(name)), address_(address), initial_(value) {}
  void attach(Machine &machine) override;
  void reset() override {
    value_ = initial_;
    writes_.clear();
  }
  uint64_t mmioRead(uint64_t, int) override { return value_; }
  void mmioWrite(uint64_t, int, uint64_t value) override {
    value_ = static_cast<uint8_t>(value);
    writes_.push_back(value_);
  }

  uint64_t address() const { return address_; }
  uint8_t value() const { return value_; }
  const std::vector<uint8_t> &writes() const { return writes_; }

private:
  uint64_t address_;
  uint8_t initial_;
  uint8_t value_ = 0;
  std::vector<uint8_t> writes_;
};

} // namespace vp
