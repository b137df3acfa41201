// A device on the I2C bus that runs its program from an SPI flash of its own
// and lets the host reprogram that flash through a small register interface:
// a page-select address and a register address. Registers are named by the
// page byte last selected and the low address byte of the request.
//
// The flash (64 KiB, 4 KiB sectors, 256-byte pages) and its status register
// survive resets; at power-on the device runs its program when the region's
// last 16 bytes have been written, and then reports the version kept in the
// program at 0x1100..0x1102. The device also raises an event (status
// registers 0x90/0x91, event line on a general-purpose input register) that
// the host acknowledges.
//
// Everything the host does is logged register by register, and every use
// the device would not accept (a command while busy, programming without
// write enable or while protected, ...) is recorded as a violation.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VirtualPlatform/Devices/I2c/I2cBus.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/MmioBus.h"

namespace vp {

class Machine;

struct I2cFlashDeviceConfig {
  uint64_t bus = 0xFEDC4000;
  uint8_t pageAddress = 0x47;
  uint8_t registerAddress = 0x43;
  // Program the flash holds on the very first power-on: one with this
  // version, or none at all (blank).
  std::array<uint8_t, 3> version{1, 3, 5};
  bool blank = false;
  // Status register value while the program runs (0xF0 or 0xF2), and the
  // values read before the device has settled after power-on.
  uint8_t runningStatus = 0xF0;
  std::vector<uint8_t> earlyStatus;
  // The event: raised this long after power-on when enabled; a spurious one
  // (status 0x91 only) may come first.
  bool event = false;
  uint64_t eventDelayUs = 0;
  bool spuriousEvent = false;
  // Stops answering after this many requests in a boot (0: never).
  uint64_t dropAfter = 0;
  // A flash byte stuck at 0x00.
  std::optional<uint32_t> stuckByte;
  // Busy times of the flash operations.
  uint64_t eraseUs = 25000;
  uint64_t programUs = 600;
  uint64_t statusUs = 5000;
  uint64_t readUs = 40;
  // The flash status write with this number in a boot (1 = the first; 0: none) takes slowStatusUs instead.
  uint64_t slowStatusWrite = 0;
  uint64_t slowStatusUs = 0;
  // The general-purpose input register that carries the event line (bit 16).
  uint64_t gpioAddress = 0xFED81668;
  uint32_t gpioOtherBits = 0;
  // Power-on value of the control register (page 0x31, register 0x40).
  uint8_t control = 0x3F;
};

struct I2cRegisterAccess {
  bool write = false;
  uint8_t page = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
  bool operator==(const I2cRegisterAccess &) const = default;
};

class I2cFlashDevice : public Device, public I2cTarget, public MmioDevice {
public:
  static constexpr uint32_t flashSize = 0x10000;
  static constexpr uint32_t sectorSize = 0x1000;
  static constexpr uint32_t pageSize = 0x100;
  static constexpr uint32_t programBase = 0x1000;
  static constexpr uint32_t programEnd = 0x9000;
  static constexpr uint32_t trailerBase = 0x8FF0;
  static constexpr uint32_t versionAddress = 0x1100;
  static constexpr uint8_t flashProtected = 0xFC;
  static constexpr const char *flashBlob = "i2cdev.flash";
  static constexpr const char *statusBlob = "i2cdev.flash-status";

  I2cFlashDevice(std::string name, I2cFlashDeviceConfig config);

  void attach(Machine &machine) override;
  void reset() override;

  uint64_t i2cBus() const override { return config_.bus; }
  bool answers(uint8_t address) const override;
  bool transfer(uint8_t address, std::span<I2cOperation> operations) override;

  uint64_t mmioRead(uint64_t address, int width) override;
  void mmioWrite(uint64_t address, int width, uint64_t value) override;

  // Host-side view.
  std::span<const uint8_t> flash() const { return *flash_; }
  uint8_t flashStatus() const { return (*status_)[0]; }
  bool running() const { return running_; }
  std::array<uint8_t, 3> version() const;
  const std::vector<I2cRegisterAccess> &registerLog() const { return log_; }
  const std::vector<std::string> &violations() const { return violations_; }
  unsigned acknowledgements() const { return acknowledgements_; }
  bool updateMode() const { return updateMode_; }
  uint8_t controlRegister() const { return control_; }
  uint64_t requestCount() const { return requests_; }

  // The program a fresh device holds: `version` at 0x100..0x102 of a fixed pattern.
  static std::vector<uint8_t> factoryProgram(const std::array<uint8_t, 3> &version);

private:
  uint8_t readRegister(uint8_t page, uint8_t reg);
  void writeRegister(uint8_t page, uint8_t reg, uint8_t value);
  uint8_t readDefaultPage(uint8_t reg);
  void writeDefaultPage(uint8_t reg, uint8_t value);
  void command(uint8_t value);
  void erase();
  void program();
  void readBack();
  uint32_t flashAddress() const;
  uint32_t transferLength() const;
  bool flashProtectedNow() const { return ((*status_)[0] & 0x7C) != 0; }
  bool busy() const;
  void startBusy(uint64_t us);
  void updateEvent();
  bool eventLineLow();
  void violation(std::string text);
  void applyStuckByte();

  I2cFlashDeviceConfig config_;
  Machine *machine_ = nullptr;
  std::vector<uint8_t> *flash_ = nullptr;
  std::vector<uint8_t> *status_ = nullptr;

  bool running_ = false;
  uint8_t page_ = 0;
  std::map<uint16_t, uint8_t> registers_; // page << 8 | register, for the plain ones
  std::array<uint8_t, 32> writeBuffer_{};
  std::array<uint8_t, 32> readBuffer_{};
  uint8_t control_ = 0;
  bool updateMode_ = false;
  bool writeEnabled_ = false;
  bool pending_ = false;
  uint64_t busyUntilNs_ = 0;
  size_t statusReads_ = 0;
  uint64_t statusWrites_ = 0;
  uint8_t event0_ = 0;
  uint8_t event1_ = 0;
  bool eventRaised_ = false;
  bool clearUnlocked_ = false;
  unsigned acknowledgements_ = 0;
  uint64_t requests_ = 0;
  std::vector<I2cRegisterAccess> log_;
  std::vector<std::string> violations_;
};

} // namespace vp
