// What an I2C master model hands to the targets on its bus: one request of
// read and write operations, with a repeated start between operations.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vp {

struct I2cOperation {
  bool read = false;
  std::vector<uint8_t> data; // written bytes, or (after the transfer) the bytes read
};

// A device on an I2C bus. The master finds its targets among the machine's
// devices by bus.
struct I2cTarget {
  virtual ~I2cTarget() = default;
  // Identifies the bus: the controller's memory-mapped address.
  virtual uint64_t i2cBus() const = 0;
  virtual bool answers(uint8_t address) const = 0;
  // Carries out one request; false when the target does not acknowledge.
  // Read operations arrive sized; the target fills their bytes.
  virtual bool transfer(uint8_t address, std::span<I2cOperation> operations) = 0;
};

} // namespace vp
