/*
 * Models the updatable device. transfer takes each I2C request and either records a page select or
 * turns the request into register reads and writes on the page last selected. Main-page registers
 * drive a flash command engine whose erase, program, read and status-write commands act on flash
 * and status bytes kept in the machine's persistent blobs, so these survive reset. Each command
 * starts a busy time on the machine clock and sets a pending flag that the host clears through the
 * advance register. attach must run before reset or any access, since all of them use the machine
 * and blob pointers it sets.
 */
#include "VirtualPlatform/Devices/I2c/I2cFlashDevice.h"

#include <algorithm>
#include <cstdio>

#include "VirtualPlatform/Machine/Machine.h"

namespace vp {

namespace {

// Page bytes as the device sees them after a page select.
constexpr uint8_t pageMain = 0x01;
constexpr uint8_t pageControl = 0x31; // flags 0x30 with register bits 11:8 = 1
constexpr uint8_t pageEventEnable = 0xA0;
constexpr uint8_t pageEventAck = 0x13;

// Main page registers.
enum : uint8_t {
  // In this list, the write buffer spans 0x11..0x30 and the read buffer 0x60..0x7F, 32 bytes each.
  regStatus = 0x05,
  regAddressHigh = 0x0F,
  regAddressLow = 0x10,
  regWriteBuffer = 0x11,
  regLengthHigh = 0x31,
  regLengthLow = 0x32,
  regCommand = 0x33,
  regFlashStatus = 0x34,
  regOpcode = 0x36,
  regEraseOpcode = 0x37,
  regBusy = 0x38,
  regAdvance = 0x40,
  regOpen = 0x4B,
  regReadBuffer = 0x60,
  regUpdateMode = 0x89,
  regEvent0 = 0x90,
  regEvent1 = 0x91,
  regVersion = 0x98,
  regBuild = 0x99,
};
constexpr uint8_t regControl = 0x40;     // on pageControl
constexpr uint8_t regEventEnable = 0x44; // on pageEventEnable
constexpr uint8_t regEventAck = 0x2F;    // on pageEventAck

constexpr uint8_t statusReady = 0x80;
constexpr uint8_t advanceBit = 0x80;
constexpr uint8_t openBit = 0x01;
constexpr uint8_t updateModeBit = 0x40;
constexpr uint8_t eventBit = 0x02;
constexpr uint8_t spuriousEventBit = 0x01;
// Writing this value to the event-enable register unlocks one write pass over the event status
// registers.
constexpr uint8_t clearUnlockValue = 0x40;
constexpr uint8_t ackValue = 0x01;
constexpr uint32_t gpioEventBit = 1u << 16;
constexpr uint64_t nsPerUs = 1000;

// Values written to regCommand.
enum : uint8_t {
  commandOpcode = 0x40,
  commandErase = 0x20,
  commandProgram = 0x01,
  commandRead = 0x02,
  commandWriteStatus = 0x04,
};
enum : uint8_t {
  opcodeWriteEnable = 0x06,
  opcodeWriteDisable = 0x04,
  opcodeSectorErase = 0x20,
};

// Formats the low byte as 0x followed by two hex digits, for violation texts.
std::string hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value & 0xFFu);
  return text;
}

// Bytes outside the program region: the device's own boot code, which the
// host never touches.
uint8_t bootCodeByte(uint32_t address) {
  return static_cast<uint8_t>((address * 13u) ^ 0xA5u);
}

} // namespace

I2cFlashDevice::I2cFlashDevice(std::string name, I2cFlashDeviceConfig config)
    : Device(std::move(name)), config_(std::move(config)) {}

// Fills the program region with i*31+7 (byte 0 is 0x07, byte 1 is 0x26) and places the version at
// offset 0x100, which is flash address 0x1100.
std::vector<uint8_t> I2cFlashDevice::factoryProgram(const std::array<uint8_t, 3> &version) {
  std::vector<uint8_t> program(programEnd - programBase);
  for (size_t i = 0; i < program.size(); ++i) {
    program[i] = static_cast<uint8_t>(i * 31u + 7u);
  }
  std::copy(version.begin(), version.end(), program.begin() + (versionAddress - programBase));
  return program;
}

// The flash image is built only when the blob does not exist yet, so later attaches keep whatever
// the host wrote. The status byte starts as flashProtected, which flashProtectedNow reads as
// protected because 0xFC & 0x7C = 0x7C.
void I2cFlashDevice::attach(Machine &machine) {
  machine_ = &machine;
  auto &blobs = machine.persistent().blobs;
  if (blobs.count(flashBlob) == 0) {
    std::vector<uint8_t> flash(flashSize);
    for (uint32_t address = 0; address < flashSize; ++address) {
      flash[address] = bootCodeByte(address);
    }
    if (config_.blank) {
      std::fill(flash.begin() + programBase, flash.begin() + programEnd, 0xFF);
    } else {
      auto program = factoryProgram(config_.version);
      std::copy(program.begin(), program.end(), flash.begin() + programBase);
    }
    blobs[flashBlob] = std::move(flash);
    blobs[statusBlob] = {flashProtected};
  }
  flash_ = &blobs[flashBlob];
  status_ = &blobs[statusBlob];
  // Forces the stuck byte to 0x00 in the stored image, however that image was built.
  applyStuckByte();
  // This claim covers the four bytes that mmioRead serves.
  machine.mmio().claim(config_.gpioAddress, 4, *this, MmioClaimOptions{name() + " event line", true});
}

void I2cFlashDevice::reset() {
  const auto &flash = *flash_;
  // The program counts as running when any of the 16 trailer bytes at 0x8FF0..0x8FFF is not 0xFF.
  // Erasing the last program sector therefore stops it at the next reset.
  running_ = std::any_of(flash.begin() + trailerBase, flash.begin() + programEnd, [](uint8_t b) { return b != 0xFF; });
  page_ = 0;
  registers_.clear();
  writeBuffer_.fill(0);
  readBuffer_.fill(0);
  control_ = config_.control;
  updateMode_ = false;
  writeEnabled_ = false;
  pending_ = false;
  busyUntilNs_ = 0;
  statusReads_ = 0;
  statusWrites_ = 0;
  event0_ = 0;
  // A spurious event sets bit 0 of event1 at reset, before the real event is due, and only when
  // events are enabled.
  event1_ = config_.event && config_.spuriousEvent ? spuriousEventBit : 0;
  eventRaised_ = false;
  clearUnlocked_ = false;
  acknowledgements_ = 0;
  requests_ = 0;
  log_.clear();
  violations_.clear();
}

// A device that is not running reports 0.0.0.
std::array<uint8_t, 3> I2cFlashDevice::version() const {
  if (!running_) {
    return {0, 0, 0};
  }
  const auto &flash = *flash_;
  return {flash[versionAddress], flash[versionAddress + 1], flash[versionAddress + 2]};
}

bool I2cFlashDevice::answers(uint8_t address) const {
  return address == config_.pageAddress || address == config_.registerAddress;
}

void I2cFlashDevice::violation(std::string text) {
  if (machine_->trace().wants(TraceKind::Note)) {
    machine_->trace().note(name() + ": " + text);
  }
  violations_.push_back(std::move(text));
}

// Every request is counted, dropped ones included. With dropAfter = 3, the fourth and later
// requests in a boot get no acknowledge. Malformed requests are still acknowledged and only
// recorded as violations.
bool I2cFlashDevice::transfer(uint8_t address, std::span<I2cOperation> operations) {
  ++requests_;
  if (config_.dropAfter != 0 && requests_ > config_.dropAfter) {
    return false;
  }
  if (address == config_.pageAddress) {
    // A page select is exactly one write of two bytes: 0x00, then the page.
    if (operations.size() != 1 || operations[0].read || operations[0].data.size() != 2 ||
        operations[0].data[0] != 0x00) {
      violation("malformed page select");
      return true;
    }
    page_ = operations[0].data[1];
    return true;
  }
  if (operations.empty() || operations[0].read || operations[0].data.empty()) {
    violation("register request without a register address");
    return true;
  }
  uint8_t reg = operations[0].data[0];
  // A single write holds the register and then the data, and byte i goes to register reg+i-1,
  // wrapping in 8 bits. For example, writing 0x11 AA BB fills registers 0x11 and 0x12.
  if (operations.size() == 1) {
    for (size_t i = 1; i < operations[0].data.size(); ++i) {
      writeRegister(page_, static_cast<uint8_t>(reg + i - 1), operations[0].data[i]);
    }
    return true;
  }
  // A one-byte register write followed by a read returns consecutive registers starting at reg,
  // one per read byte.
  if (operations.size() == 2 && operations[1].read && operations[0].data.size() == 1) {
    for (size_t i = 0; i < operations[1].data.size(); ++i) {
      operations[1].data[i] = readRegister(page_, static_cast<uint8_t>(reg + i));
    }
    return true;
  }
  violation("unsupported register request");
  return true;
}

// The main page goes through readDefaultPage, and the control register has its own field. Any
// other page/register pair reads the plain map, which gives 0 if the pair was never written. Every
// read is logged.
uint8_t I2cFlashDevice::readRegister(uint8_t page, uint8_t reg) {
  uint8_t value = 0;
  if (page == pageMain) {
    value = readDefaultPage(reg);
  } else if (page == pageControl && reg == regControl) {
    value = control_;
  } else {
    auto it = registers_.find(static_cast<uint16_t>(page << 8 | reg));
    value = it == registers_.end() ? 0 : it->second;
  }
  log_.push_back({false, page, reg, value});
  return value;
}

// The access is logged before it takes effect, so rejected writes still appear in the log.
void I2cFlashDevice::writeRegister(uint8_t page, uint8_t reg, uint8_t value) {
  log_.push_back({true, page, reg, value});
  if (page == pageMain) {
    writeDefaultPage(reg, value);
  } else if (page == pageControl && reg == regControl) {
    control_ = value;
  } else if (page == pageEventEnable && reg == regEventEnable) {
    clearUnlocked_ = value == clearUnlockValue;
  } else if (page == pageEventAck && reg == regEventAck) {
    // Counts an acknowledgement only for value 1 after the event has been raised; anything else is
    // recorded as a violation.
    if (value != ackValue || !eventRaised_) {
      violation("event acknowledged with " + hex2(value) + (eventRaised_ ? "" : " without an event"));
    } else {
      ++acknowledgements_;
    }
  } else {
    registers_[static_cast<uint16_t>(page << 8 | reg)] = value;
  }
}

// Brings the event up to date first, so the event registers reflect the current clock.
uint8_t I2cFlashDevice::readDefaultPage(uint8_t reg) {
  updateEvent();
  if (reg >= regReadBuffer && reg < regReadBuffer + readBuffer_.size()) {
    return readBuffer_[reg - regReadBuffer];
  }
  if (reg >= regWriteBuffer && reg < regWriteBuffer + writeBuffer_.size()) {
    return writeBuffer_[reg - regWriteBuffer];
  }
  switch (reg) {
  case regStatus:
    // Outside update mode, the first status reads return the configured early values one at a
    // time. Once they run out, status is runningStatus while running and 0 otherwise.
    if (!updateMode_ && statusReads_ < config_.earlyStatus.size()) {
      return config_.earlyStatus[statusReads_++];
    }
    if (updateMode_) {
      // In update mode, status reads 0x80 once the busy time has passed.
      return busy() ? 0x00 : statusReady;
    }
    return running_ ? config_.runningStatus : 0x00;
  case regBusy:
    return pending_ ? 0x01 : 0x00;
  case regEvent0:
    return event0_;
  case regEvent1:
    return event1_;
  case regVersion: {
    auto v = version();
    // Major goes in the high nibble and minor's low nibble in the low one. Version 1.3.5 reads
    // 0x13 here and 0x05 from regBuild.
    return static_cast<uint8_t>((v[0] << 4) | (v[1] & 0x0F));
  }
  case regBuild:
    return version()[2];
  default: {
    auto it = registers_.find(static_cast<uint16_t>(pageMain << 8 | reg));
    return it == registers_.end() ? 0 : it->second;
  }
  }
}

// Write-buffer bytes are stored as given, and read-only registers reject writes with a violation.
// Other writes either trigger an action or land in the plain map.
void I2cFlashDevice::writeDefaultPage(uint8_t reg, uint8_t value) {
  if (reg >= regWriteBuffer && reg < regWriteBuffer + writeBuffer_.size()) {
    writeBuffer_[reg - regWriteBuffer] = value;
    return;
  }
  if ((reg >= regReadBuffer && reg < regReadBuffer + readBuffer_.size()) || reg == regStatus || reg == regBusy ||
      reg == regVersion || reg == regBuild) {
    violation("write of " + hex2(value) + " to read-only register " + hex2(reg));
    return;
  }
  switch (reg) {
  case regCommand:
    command(value);
    return;
  case regAdvance:
    // The device takes the advance request and clears the bit itself.
    if ((value & advanceBit) != 0 && !busy()) {
      pending_ = false;
    }
    // Bit 7 is never stored, so reading back shows it clear even when the request was ignored
    // while busy.
    registers_[pageMain << 8 | reg] = static_cast<uint8_t>(value & ~advanceBit);
    return;
  // After setting the mode, the break also stores the byte in the plain map, so reads return the
  // written value.
  case regUpdateMode:
    updateMode_ = (value & updateModeBit) != 0;
    break;
  case regEvent0:
  case regEvent1:
    updateEvent();
    // Event writes need the unlock, and writing event1 locks again. The host's order is therefore:
    // unlock, then event0, then event1.
    if (!clearUnlocked_) {
      violation("event status written without unlocking");
      return;
    }
    (reg == regEvent0 ? event0_ : event1_) = value;
    if (reg == regEvent1) {
      clearUnlocked_ = false;
    }
    return;
  default:
    break;
  }
  registers_[pageMain << 8 | reg] = value;
}

// Registers 0x0F and 0x10 are the high and low bytes, with unwritten ones counting as 0. For
// example, 0x12 and 0x34 give 0x1234.
uint32_t I2cFlashDevice::flashAddress() const {
  auto get = [&](uint8_t reg) {
    auto it = registers_.find(static_cast<uint16_t>(pageMain << 8 | reg));
    return it == registers_.end() ? 0u : it->second;
  };
  return get(regAddressHigh) << 8 | get(regAddressLow);
}

// The registers hold the length minus one, so 0x00 and 0x1F give 32 bytes, the whole write buffer.
uint32_t I2cFlashDevice::transferLength() const {
  auto get = [&](uint8_t reg) {
    auto it = registers_.find(static_cast<uint16_t>(pageMain << 8 | reg));
    return it == registers_.end() ? 0u : it->second;
  };
  return (get(regLengthHigh) << 8 | get(regLengthLow)) + 1;
}

bool I2cFlashDevice::busy() const {
  return machine_->clock().now() < busyUntilNs_;
}

// Also sets pending_, which only an advance write after the busy time clears. startBusy(0) leaves
// busy() false at once while pending_ stays set.
void I2cFlashDevice::startBusy(uint64_t us) {
  busyUntilNs_ = machine_->clock().now() + us * nsPerUs;
  pending_ = true;
}

// Commands are refused while busy or while bit 0 of the open register is clear, and a refused
// command changes nothing else.
void I2cFlashDevice::command(uint8_t value) {
  if (busy()) {
    violation("command " + hex2(value) + " while the flash is busy");
    return;
  }
  if ((readDefaultPage(regOpen) & openBit) == 0) {
    violation("command " + hex2(value) + " while the flash is closed to the host");
    return;
  }
  switch (value) {
  // The opcode command only switches write enable. Erase, program and status write each clear it
  // again, so each needs its own write-enable opcode first.
  case commandOpcode: {
    uint8_t opcode = readDefaultPage(regOpcode);
    if (opcode == opcodeWriteEnable) {
      writeEnabled_ = true;
    } else if (opcode == opcodeWriteDisable) {
      writeEnabled_ = false;
    } else {
      violation("unknown flash opcode " + hex2(opcode));
    }
    startBusy(0);
    return;
  }
  case commandErase:
    erase();
    return;
  case commandProgram:
    program();
    return;
  case commandRead:
    readBack();
    return;
  case commandWriteStatus:
    if (!writeEnabled_) {
      violation("flash status written without write enable");
    } else {
      (*status_)[0] = readDefaultPage(regFlashStatus);
    }
    writeEnabled_ = false;
    // The status write whose number in this boot equals slowStatusWrite takes slowStatusUs
    // instead. The count is at least 1 after the increment, so a setting of 0 never matches.
    startBusy(++statusWrites_ == config_.slowStatusWrite ? config_.slowStatusUs : config_.statusUs);
    return;
  default:
    violation("unknown command " + hex2(value));
  }
}

void I2cFlashDevice::erase() {
  uint8_t opcode = readDefaultPage(regEraseOpcode);
  // Aligns down to the sector start, so address 0x1234 erases 0x1000..0x1FFF.
  uint32_t address = flashAddress() & ~(sectorSize - 1);
  if (opcode != opcodeSectorErase) {
    violation("unknown erase opcode " + hex2(opcode));
  } else if (!writeEnabled_) {
    violation("erase without write enable");
  } else if (flashProtectedNow()) {
    violation("erase while the flash is protected");
  } else {
    std::fill(flash_->begin() + address, flash_->begin() + address + sectorSize, 0xFF);
    // Erasing sets bytes to 0xFF, so the stuck byte is forced back to 0x00.
    applyStuckByte();
  }
  writeEnabled_ = false;
  startBusy(config_.eraseUs);
}

void I2cFlashDevice::program() {
  uint32_t address = flashAddress();
  uint32_t length = transferLength();
  // A length above the 32-byte buffer is refused without touching the flash.
  if (length > writeBuffer_.size()) {
    violation("program of " + std::to_string(length) + " bytes");
  } else if (!writeEnabled_) {
    violation("program without write enable");
  } else if (flashProtectedNow()) {
    violation("program while the flash is protected");
  } else {
    auto &flash = *flash_;
    bool overwrote = false;
    // For example, address 0x10F0 with 32 bytes writes 0x10F0..0x10FF and then 0x1000..0x100F.
    for (uint32_t i = 0; i < length; ++i) {
      // Page programming wraps at the end of the 256-byte page.
      uint32_t target = (address & ~(pageSize - 1)) | ((address + i) & (pageSize - 1));
      // Programming over the stuck byte does not count as an overwrite.
      bool stuck = config_.stuckByte && *config_.stuckByte == target;
      // 0xFF leaves a byte alone; anything else needs an erased byte.
      if (writeBuffer_[i] != 0xFF && flash[target] != 0xFF && !stuck) {
        overwrote = true;
      }
      // The AND lets bits only go from 1 to 0, as in flash.
      flash[target] &= writeBuffer_[i];
    }
    applyStuckByte();
    if (overwrote) {
      char where[16];
      std::snprintf(where, sizeof where, "0x%04x", address);
      violation(std::string("program over bytes that were not erased at ") + where);
    }
  }
  writeEnabled_ = false;
  startBusy(config_.programUs);
}

void I2cFlashDevice::readBack() {
  uint32_t address = flashAddress();
  // Copies at most 32 bytes, wrapping at the end of the flash.
  uint32_t length = std::min<uint32_t>(transferLength(), readBuffer_.size());
  for (uint32_t i = 0; i < length; ++i) {
    readBuffer_[i] = (*flash_)[(address + i) % flashSize];
  }
  startBusy(config_.readUs);
}

// The bound check stops a stuck address outside the flash from writing.
void I2cFlashDevice::applyStuckByte() {
  if (config_.stuckByte && *config_.stuckByte < flashSize) {
    (*flash_)[*config_.stuckByte] = 0x00;
  }
}

void I2cFlashDevice::updateEvent() {
  if (!config_.event || eventRaised_) {
    return;
  }
  // The delay counts from clock time zero, so a delay of 0 raises the event at the first check.
  // Once raised, it is not raised again until reset.
  if (machine_->clock().now() >= config_.eventDelayUs * nsPerUs) {
    eventRaised_ = true;
    event0_ |= eventBit;
  }
}

// The line is low while any bit of either event register is set, a spurious one included. Clearing
// both registers after the unlock releases it.
bool I2cFlashDevice::eventLineLow() {
  updateEvent();
  return (event0_ | event1_) != 0;
}

// Other bits come from gpioOtherBits, and bit 16 is 1 while the event line is high. The shift
// picks the byte where the access starts, so a 1-byte read at gpioAddress+2 returns bits 16..23.
uint64_t I2cFlashDevice::mmioRead(uint64_t address, int width) {
  uint32_t value = config_.gpioOtherBits & ~gpioEventBit;
  if (!eventLineLow()) {
    value |= gpioEventBit;
  }
  unsigned shift = static_cast<unsigned>(address - config_.gpioAddress) * 8;
  uint64_t mask = width >= 4 ? 0xFFFFFFFFull : ((1ull << (width * 8)) - 1);
  return (value >> shift) & mask;
}

void I2cFlashDevice::mmioWrite(uint64_t, int, uint64_t) {
  // An input register: writes change nothing.
}

} // namespace vp
