/*
 * Runs one wire-level command at a time against flash contents held outside the model. State is a
 * busy flag with a deadline on the virtual clock, the write-enable latch and the 4-byte address
 * mode. settle runs on each query and command: once the clock reaches the deadline, it drops busy
 * and the latch together. Program and erase need the latch and a complete address. They change the
 * contents at once, then mark the device busy and record a lastAction_ line for the controller's
 * trace.
 */
#include "VirtualPlatform/Devices/Spi/SpiNorFlash.h"

#include <cstdio>

#include "VirtualPlatform/Machine/Clock.h"

namespace vp {

namespace {
namespace op {
constexpr uint8_t writeStatus = 0x01;
constexpr uint8_t pageProgram = 0x02;
constexpr uint8_t read = 0x03;
constexpr uint8_t writeDisable = 0x04;
constexpr uint8_t readStatus1 = 0x05;
constexpr uint8_t writeEnable = 0x06;
constexpr uint8_t pageProgram4 = 0x12;
constexpr uint8_t read4 = 0x13;
constexpr uint8_t readStatus3 = 0x15;
constexpr uint8_t erase4k = 0x20;
constexpr uint8_t erase4k4 = 0x21;
constexpr uint8_t readStatus2 = 0x35;
constexpr uint8_t erase32k = 0x52;
constexpr uint8_t readJedecId = 0x9F;
constexpr uint8_t enter4ByteMode = 0xB7;
constexpr uint8_t erase64k = 0xD8;
constexpr uint8_t erase64k4 = 0xDC;
constexpr uint8_t exit4ByteMode = 0xE9;
} // namespace op

constexpr uint8_t statusBusy = 0x01;
constexpr uint8_t statusWriteEnable = 0x02;
constexpr uint8_t status3FourByte = 0x01;
constexpr uint64_t size4k = 4 * 1024;
constexpr uint64_t size32k = 32 * 1024;
constexpr uint64_t size64k = 64 * 1024;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}
} // namespace

SpiNorFlash::SpiNorFlash(std::span<uint8_t> contents, std::vector<uint8_t> jedecId, SpiNorTiming timing,
                         const Clock &clock)
    : contents_(contents), jedecId_(std::move(jedecId)), timing_(timing), clock_(clock) {}

// lastAction_ is not cleared here. It is cleared by the next command.
void SpiNorFlash::reset() {
  busy_ = false;
  writeEnable_ = false;
  busyUntil_ = 0;
  fourByte_ = false;
}

// The flags are mutable so that const queries can apply an expired deadline.
void SpiNorFlash::settle() const {
  if (busy_ && clock_.now() >= busyUntil_) {
    busy_ = false;
    writeEnable_ = false; // a finished program or erase clears the latch
  }
}

bool SpiNorFlash::busy() const {
  settle();
  return busy_;
}

bool SpiNorFlash::writeEnabled() const {
  settle();
  return writeEnable_;
}

void SpiNorFlash::startBusy(uint64_t ns) {
  busy_ = true;
  busyUntil_ = clock_.now() + ns;
}

// Takes the address big-endian from the first `bytes` sent bytes. A short transfer returns false,
// and the command then answers all ones. The address is reduced modulo the flash size, so on a 32
// MiB part 0x02001000 becomes 0x1000.
bool SpiNorFlash::address(std::span<const uint8_t> tx, size_t bytes, uint64_t &out, size_t &used) const {
  if (tx.size() < bytes)
    return false;
  out = 0;
  for (size_t i = 0; i < bytes; ++i)
    out = out << 8 | tx[i];
  out %= contents_.size();
  used = bytes;
  return true;
}

// Reads wrap from the last byte back to 0.
std::vector<uint8_t> SpiNorFlash::read(uint64_t address, size_t count) const {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i)
    out[i] = contents_[(address + i) % contents_.size()];
  return out;
}

// AND can only clear bits: 0xF0 programmed with 0x3C gives 0x30. A 32-byte program at 0x1F0 puts
// its last 16 bytes at 0x100..0x10F, the start of the same page.
void SpiNorFlash::program(uint64_t address, std::span<const uint8_t> data) {
  uint64_t page = address - address % pageSize;
  for (size_t i = 0; i < data.size(); ++i) {
    // Past the end of the page the device wraps to the page's start.
    uint64_t target = page + (address - page + i) % pageSize;
    contents_[target] &= data[i];
  }
  lastAction_ = "program " + std::to_string(data.size()) + " bytes at " + hex(address);
  startBusy(timing_.programNs);
}

// The start is aligned down to the block size, so a 4K erase at 0x1234 clears 0x1000..0x1FFF. The
// loop stops at the end of the contents.
void SpiNorFlash::erase(uint64_t address, uint64_t size, uint64_t busyNs) {
  uint64_t start = address - address % size;
  for (uint64_t i = 0; i < size && start + i < contents_.size(); ++i)
    contents_[start + i] = 0xFF;
  lastAction_ = "erase " + std::to_string(size / 1024) + "K at " + hex(start);
  startBusy(busyNs);
}

// settle runs first so an expired deadline counts before the busy check. Clearing lastAction_
// makes it describe only this command. Status register 1 is answered even while busy, with its
// byte repeated rxCount times.
std::vector<uint8_t> SpiNorFlash::command(uint8_t opcode, std::span<const uint8_t> tx, size_t rxCount) {
  settle();
  lastAction_.clear();
  std::vector<uint8_t> none(rxCount, 0xFF);
  if (opcode == op::readStatus1) {
    uint8_t status = (busy_ ? statusBusy : 0) | (writeEnable_ ? statusWriteEnable : 0);
    return std::vector<uint8_t>(rxCount, status);
  }
  if (busy_)
    return none;

  // 3-byte opcodes follow the current mode, while the 4-byte opcodes always read four address
  // bytes.
  const size_t modeBytes = fourByte_ ? 4 : 3;
  uint64_t where = 0;
  size_t used = 0;
  switch (opcode) {
  case op::readStatus2:
    return std::vector<uint8_t>(rxCount, 0);
  case op::readStatus3:
    return std::vector<uint8_t>(rxCount, fourByte_ ? status3FourByte : 0);
  case op::readJedecId: {
    auto out = jedecId_;
    // The ID is cut or padded with 0xFF to exactly rxCount bytes.
    out.resize(rxCount, 0xFF);
    return out;
  }
  case op::writeEnable:
    writeEnable_ = true;
    return none;
  case op::writeDisable:
    writeEnable_ = false;
    return none;
  case op::enter4ByteMode:
    fourByte_ = true;
    lastAction_ = "enter 4-byte address mode";
    return none;
  case op::exit4ByteMode:
    fourByte_ = false;
    lastAction_ = "exit 4-byte address mode";
    return none;
  case op::read:
  case op::read4:
    if (!address(tx, opcode == op::read4 ? 4 : modeBytes, where, used))
      return none;
    return read(where, rxCount);
  case op::pageProgram:
  case op::pageProgram4:
    // Needs the latch, an address and at least one data byte. Otherwise nothing happens and the
    // latch stays set. The latch falls only when settle ends the busy time.
    if (writeEnable_ && address(tx, opcode == op::pageProgram4 ? 4 : modeBytes, where, used) && tx.size() > used)
      program(where, tx.subspan(used));
    return none;
  case op::erase4k:
  case op::erase4k4:
    if (writeEnable_ && address(tx, opcode == op::erase4k4 ? 4 : modeBytes, where, used))
      erase(where, size4k, timing_.erase4kNs);
    return none;
  case op::erase32k:
    // 32K erase has no 4-byte opcode, so its address length follows the mode.
    if (writeEnable_ && address(tx, modeBytes, where, used))
      erase(where, size32k, timing_.erase32kNs);
    return none;
  case op::erase64k:
  case op::erase64k4:
    if (writeEnable_ && address(tx, opcode == op::erase64k4 ? 4 : modeBytes, where, used))
      erase(where, size64k, timing_.erase64kNs);
    return none;
  case op::writeStatus:
    // Protection bits are not modelled; the write completes at once.
    writeEnable_ = false;
    return none;
  default:
    return none;
  }
}

} // namespace vp
