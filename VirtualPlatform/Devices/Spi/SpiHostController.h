// The chipset's SPI host controller and the system flash behind it.
//
// The register block sits at the base held in bits 31:8 of configuration
// register 0xA0 of the LPC bridge 00:14.3 (read when the machine is built):
//   0x00  u32 control register 0; program and erase commands reach the flash
//         only while bits 22 and 23 are both set (writing open)
//   0x45  u8 opcode            0x47  u8 trigger: writing bit 7 runs the command
//   0x48  u8 bytes to send     0x4B  u8 bytes to receive
//   0x4C  u32 status: bit 31 set while a command is on the wire
//   0x50  u8 bit 0: the flash is used with 4-byte addresses (read-only)
//   0x5C  u8 bit 0: address bit 24 in 4-byte mode (read-only)
//   0x80..0xC7  72-byte FIFO: bytes sent first, received bytes after them
// A command never carries more than 72 bytes: the receive count is cut to
// what the FIFO has left after the bytes sent.
//
// Profile section [spi] (at most one):
//   flash.size = 32M       flash size (64K..256M, a power of two)
//   four_byte = no         register 0x50 bit 0
//   bank = 0               register 0x5C bit 0
//   jedec = "4b 40 19"     answer to 0x9F
//   program.ns, erase4k.ns, erase32k.ns, erase64k.ns   busy times (virtual)
// The flash contents persist across resets as blob "spi.flash".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VirtualPlatform/Devices/Spi/SpiNorFlash.h"
#include "VirtualPlatform/Machine/Device.h"
#include "VirtualPlatform/Machine/MmioBus.h"

namespace vp {

class ProfileSchema;

struct SpiConfig {
  uint64_t flashSize = 32ull << 20;
  bool fourByte = false;
  bool bank = false;
  std::vector<uint8_t> jedecId{0x4B, 0x40, 0x19};
  SpiNorTiming timing;
};

/// One command as it went over the wire.
struct SpiCommandRecord {
  uint64_t time = 0; // virtual ns at the trigger
  uint8_t opcode = 0;
  std::vector<uint8_t> tx;
  std::vector<uint8_t> rx;
  uint8_t rxRequested = 0; // the count written to 0x4B
  bool blocked = false;    // a program or erase while writing was not open
};

class SpiHostController : public Device, public MmioDevice {
public:
  static constexpr const char *section = "spi";
  static constexpr const char *blobName = "spi.flash";
  static constexpr uint64_t windowSize = 0x100;
  static constexpr size_t fifoSize = 72;

  explicit SpiHostController(SpiConfig config);
  ~SpiHostController() override;

  void attach(Machine &machine) override;
  void reset() override;

  uint64_t mmioRead(uint64_t address, int width) override;
  void mmioWrite(uint64_t address, int width, uint64_t value) override;

  uint64_t base() const { return base_; }
  const SpiConfig &config() const { return config_; }
  SpiNorFlash &flash() { return *flash_; }
  std::span<uint8_t> contents() { return {contents_->data(), contents_->size()}; }
  const std::vector<SpiCommandRecord> &commands() const { return commands_; }
  void clearCommands() { commands_.clear(); }

private:
  static constexpr uint64_t byteTimeNs = 160; // one byte at 50 MHz
  bool busy() const;
  void run();

  SpiConfig config_;
  Machine *machine_ = nullptr;
  uint64_t base_ = 0;
  std::vector<uint8_t> *contents_ = nullptr;
  std::unique_ptr<SpiNorFlash> flash_;
  std::array<uint8_t, windowSize> registers_{};
  uint64_t busyUntil_ = 0;
  std::vector<SpiCommandRecord> commands_;
};

void registerSpi(ProfileSchema &schema, DeviceRegistry &registry);

} // namespace vp
