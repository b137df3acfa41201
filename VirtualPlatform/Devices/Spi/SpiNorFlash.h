// A serial NOR flash as seen on the wire: one command (opcode, bytes sent,
// bytes to receive) at a time. Status register 1 has the busy bit (0) and
// the write-enable latch (1); status register 3 bit 0 is set in 4-byte
// address mode. Page programs wrap inside their 256-byte page and can only
// clear bits; erases set a 4/32/64 KiB block to 0xFF. Program and erase keep
// the device busy for a while on the virtual clock, and a busy device
// answers nothing but the status reads. Contents live outside the model so
// they outlast a reset.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vp {

class Clock;

struct SpiNorTiming {
  uint64_t programNs = 20'000;
  uint64_t erase4kNs = 500'000;
  uint64_t erase32kNs = 1'000'000;
  uint64_t erase64kNs = 2'000'000;
};

class SpiNorFlash {
public:
  static constexpr size_t pageSize = 256;

  SpiNorFlash(std::span<uint8_t> contents, std::vector<uint8_t> jedecId, SpiNorTiming timing, const Clock &clock);

  /// Runs one command; returns `rxCount` bytes (all ones where the device drives nothing).
  std::vector<uint8_t> command(uint8_t opcode, std::span<const uint8_t> tx, size_t rxCount);
  /// Power-on state: 3-byte addressing, latch clear, idle. Contents stay.
  void reset();

  bool busy() const;
  bool writeEnabled() const;
  bool fourByteMode() const { return fourByte_; }
  std::span<const uint8_t> contents() const { return contents_; }
  /// What the last command did, for the controller's log ("program 68 bytes at 0xaa0000", ...); empty if nothing.
  const std::string &lastAction() const { return lastAction_; }

private:
  void settle() const;
  bool address(std::span<const uint8_t> tx, size_t bytes, uint64_t &out, size_t &used) const;
  void program(uint64_t address, std::span<const uint8_t> data);
  void erase(uint64_t address, uint64_t size, uint64_t busyNs);
  void startBusy(uint64_t ns);
  std::vector<uint8_t> read(uint64_t address, size_t count) const;

  std::span<uint8_t> contents_;
  std::vector<uint8_t> jedecId_;
  SpiNorTiming timing_;
  const Clock &clock_;
  mutable bool busy_ = false;
  mutable bool writeEnable_ = false;
  uint64_t busyUntil_ = 0;
  bool fourByte_ = false;
  std::string lastAction_;
};

} // namespace vp
