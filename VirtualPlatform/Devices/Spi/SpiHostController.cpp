/*
 * Models the chipset's SPI controller register window and forwards each command to the flash model
 * behind it. attach finds the window base in the LPC bridge's configuration space, fits the
 * persistent flash blob to the configured size, builds the flash model over that blob's bytes and
 * claims the MMIO window. Reads and writes go byte by byte into a 256-byte register array. Writing
 * bit 7 to the trigger byte calls run, which takes the opcode, counts and FIFO bytes, holds back
 * program and erase unless writing is open, puts the reply in the FIFO and logs the command. The
 * controller then reports busy for a virtual wire time, and triggers in that time are dropped.
 */
#include "VirtualPlatform/Devices/Spi/SpiHostController.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"

namespace vp {

namespace {
const PciAddress lpcBridge{0, 0x14, 3};
constexpr uint16_t spiBaseRegister = 0xA0;
// Keeps bits 31:8 of the register, so a value of 0x12345601 gives the base 0x12345600.
constexpr uint32_t spiBaseMask = 0xFFFFFF00u;

namespace reg {
constexpr uint64_t control = 0x00;
constexpr uint64_t opcode = 0x45;
constexpr uint64_t trigger = 0x47;
constexpr uint64_t txCount = 0x48;
constexpr uint64_t rxCount = 0x4B;
constexpr uint64_t status = 0x4C;
constexpr uint64_t addressMode = 0x50;
constexpr uint64_t bank = 0x5C;
constexpr uint64_t fifo = 0x80;
} // namespace reg

constexpr uint8_t triggerGo = 0x80;
constexpr uint32_t statusBusy = 0x80000000u;
constexpr uint32_t controlWriteOpen = 0x00C00000u;

// Covers the 3- and 4-byte page programs, every erase size and write status (0x01), so all of
// these are held back while writing is not open.
bool isProgramOrErase(uint8_t opcode) {
  switch (opcode) {
  case 0x02:
  case 0x12:
  case 0x20:
  case 0x21:
  case 0x52:
  case 0xD8:
  case 0xDC:
  case 0x01:
    return true;
  default:
    return false;
  }
}
} // namespace

SpiHostController::SpiHostController(SpiConfig config) : Device(section), config_(std::move(config)) {}

// machine_ is set only as attach's last step, so only a window that was actually claimed is
// released.
SpiHostController::~SpiHostController() {
  if (machine_ != nullptr)
    machine_->mmio().release(*this);
}

// Both checks throw before anything is claimed or allocated. A blob that already has the
// configured size is left alone, so flash contents outlast the device. A blob of another size is
// cut or padded with 0xFF.
void SpiHostController::attach(Machine &machine) {
  auto *lpc = machine.pci().find(lpcBridge);
  if (lpc == nullptr)
    throw std::invalid_argument("[spi] needs the LPC bridge 00:14.3 (its register 0xA0 holds the SPI base)");
  base_ = lpc->cfgRead(spiBaseRegister, 4) & spiBaseMask;
  if (base_ == 0)
    throw std::invalid_argument("[spi] 00:14.3 register 0xA0 holds no SPI base");
  auto &blob = machine.persistent().blobs[blobName];
  if (blob.size() != config_.flashSize)
    blob.resize(config_.flashSize, 0xFF);
  contents_ = &blob;
  // The flash model writes straight into the persistent blob's storage.
  flash_ = std::make_unique<SpiNorFlash>(std::span<uint8_t>(blob), config_.jedecId, config_.timing, machine.clock());
  machine.mmio().claim(base_, windowSize, *this, {"spi controller"});
  machine_ = &machine;
}

// The read-only mode bytes are reloaded from the config because the fill clears them. The recorded
// commands and the flash contents stay.
void SpiHostController::reset() {
  registers_.fill(0);
  registers_[reg::addressMode] = config_.fourByte ? 1 : 0;
  registers_[reg::bank] = config_.bank ? 1 : 0;
  busyUntil_ = 0;
  flash_->reset();
}

// Before attach there is no clock, so the controller is never busy.
bool SpiHostController::busy() const {
  return machine_ != nullptr && machine_->clock().now() < busyUntil_;
}

// Builds a little-endian value from the highest byte down. While busy, byte 0x4F gets bit 7, which
// is bit 31 of the status word, so a 4-byte read at 0x4C gives 0x80000000 when nothing else is
// set.
uint64_t SpiHostController::mmioRead(uint64_t address, int width) {
  uint64_t offset = address - base_;
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    uint8_t byte = registers_[offset + i];
    if (offset + i == reg::status + 3 && busy())
      byte |= static_cast<uint8_t>(statusBusy >> 24);
    value = value << 8 | byte;
  }
  return value;
}

// The lowest byte of `value` goes to `offset`. Read-only bytes are skipped without notice. The
// trigger byte is never stored and so always reads 0. In a 4-byte write at 0x44, the opcode at
// 0x45 is stored before the trigger at 0x47 runs the command.
void SpiHostController::mmioWrite(uint64_t address, int width, uint64_t value) {
  uint64_t offset = address - base_;
  for (int i = 0; i < width; ++i) {
    uint64_t at = offset + i;
    auto byte = static_cast<uint8_t>(value >> (8 * i));
    if (at == reg::addressMode || at == reg::bank || (at >= reg::status && at < reg::status + 4))
      continue; // read-only
    if (at == reg::trigger) {
      if ((byte & triggerGo) != 0 && !busy())
        run();
      continue;
    }
    registers_[at] = byte;
  }
}

void SpiHostController::run() {
  auto &clock = machine_->clock();
  SpiCommandRecord record;
  record.time = clock.now();
  record.opcode = registers_[reg::opcode];
  // Both counts are clamped so the sent and received bytes together fit the 72-byte FIFO. For
  // example, 68 bytes sent with 10 asked for gives 4 received, while rxRequested keeps the 10.
  size_t tx = std::min<size_t>(registers_[reg::txCount], fifoSize);
  record.rxRequested = registers_[reg::rxCount];
  size_t rx = std::min<size_t>(record.rxRequested, fifoSize - tx);
  record.tx.assign(registers_.begin() + reg::fifo, registers_.begin() + reg::fifo + tx);

  // The top byte is widened before the shift so that its bit 7 lands in bit 31 without overflowing
  // int.
  uint32_t control = registers_[reg::control] | registers_[reg::control + 1] << 8 | registers_[reg::control + 2] << 16 |
                     uint32_t{registers_[reg::control + 3]} << 24;
  // Both bits 22 and 23 must be set. A control value of 0x00400000 still blocks a program or
  // erase.
  record.blocked = isProgramOrErase(record.opcode) && (control & controlWriteOpen) != controlWriteOpen;
  if (record.blocked) {
    // A blocked command answers all ones and never reaches the flash.
    record.rx.assign(rx, 0xFF);
    char text[64];
    std::snprintf(text, sizeof text, "spi: opcode 0x%02x blocked, writing not open", record.opcode);
    machine_->trace().note(text);
  } else {
    record.rx = flash_->command(record.opcode, record.tx, rx);
    // lastAction is empty for reads and status commands, so only commands that change the flash or
    // its mode are traced.
    if (!flash_->lastAction().empty())
      machine_->trace().note("spi: " + flash_->lastAction());
  }
  // Received bytes start right after the sent ones at 0x80+tx. The clamp keeps them below 0xC8.
  std::copy(record.rx.begin(), record.rx.end(), registers_.begin() + reg::fifo + tx);
  // Counts one opcode byte plus all bytes sent and received at 160 ns each, blocked commands
  // included. For example, 4 sent and 64 received gives 69 × 160 = 11040 ns.
  busyUntil_ = clock.now() + byteTimeNs * (1 + tx + rx);
  commands_.push_back(std::move(record));
}

void registerSpi(ProfileSchema &schema, DeviceRegistry &registry) {
  schema.declare({SpiHostController::section,
                  false,
                  {KeyRule::number("flash.size", 64 * 1024, 256ull << 20), KeyRule::flag("four_byte"),
                   KeyRule::number("bank", 0, 1), KeyRule::bytes("jedec", 8), KeyRule::number("program.ns"),
                   KeyRule::number("erase4k.ns"), KeyRule::number("erase32k.ns"), KeyRule::number("erase64k.ns")},
                  {}});
  registry.add(SpiHostController::section, [](const ProfileSection &s, Machine &) {
    SpiConfig config;
    config.flashSize = s.number("flash.size", config.flashSize);
    // The schema limits only the range, so this check turns down a value such as 96K.
    if (!std::has_single_bit(config.flashSize))
      s.fail("flash.size", "must be a power of two");
    config.fourByte = s.flag("four_byte", false);
    // The schema limits bank to 0 or 1, so only 1 sets the flag.
    config.bank = s.number("bank", 0) != 0;
    // Without a jedec key, the default ID is kept.
    if (s.has("jedec"))
      config.jedecId = s.bytes("jedec");
    config.timing.programNs = s.number("program.ns", config.timing.programNs);
    config.timing.erase4kNs = s.number("erase4k.ns", config.timing.erase4kNs);
    config.timing.erase32kNs = s.number("erase32k.ns", config.timing.erase32kNs);
    config.timing.erase64kNs = s.number("erase64k.ns", config.timing.erase64kNs);
    return std::make_unique<SpiHostController>(std::move(config));
  });
}

} // namespace vp
