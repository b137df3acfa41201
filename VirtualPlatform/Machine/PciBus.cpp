/*
 * Models PCI configuration space and two ways to reach it. Through the I/O port pair, a latched
 * address-port value selects the function and register; through the ECAM MMIO window, the address
 * offset does. Both paths end in configRead/configWrite, which validate the access, look the
 * function up, answer all ones for an empty slot and trace the access. PciConfigSpace keeps raw
 * bytes plus a per-byte write mask, so guest writes change only writable bits, while set() and the
 * constructor bypass the mask.
 */
#include "VirtualPlatform/Machine/PciBus.h"

#include <cstdio>
#include <stdexcept>

#include "VirtualPlatform/Machine/RunEnd.h"
#include "VirtualPlatform/Machine/Trace.h"

namespace vp {

namespace {

// Bit 31 of the address-port value; while it is clear, data-port accesses do not reach
// configuration space.
constexpr uint32_t cf8Enable = 0x80000000u;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

uint32_t allOnes(int width) {
  // Width 4 is special-cased because shifting a 32-bit value by 32 is undefined.
  return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

std::string describe(PciAddress address, uint16_t offset, int width) {
  char text[64];
  std::snprintf(text, sizeof text, "%s +0x%03x width %d", address.toString().c_str(), offset, width);
  return text;
}

void checkAccess(PciAddress address, uint16_t offset, int width) {
  // Accesses must be 1, 2 or 4 bytes, naturally aligned and inside the space; offset 0x3E with
  // width 4 fails, since 0x3E % 4 is 2.
  if ((width != 1 && width != 2 && width != 4) || offset % static_cast<uint16_t>(width) != 0 ||
      offset + width > static_cast<int>(PciConfigSpace::size))
    throw RunFault{"bad PCI configuration access " + describe(address, offset, width)};
}

} // namespace

PciConfigSpace::PciConfigSpace(uint16_t vendor, uint16_t device, uint32_t classCode, uint8_t revision,
                               uint8_t headerType) {
  // Every byte starts writable, then the listed bytes are locked; the set calls below bypass the
  // mask anyway.
  writable_.fill(0xFF);
  // Identification and capability-discovery registers are fixed.
  for (uint16_t offset : {0x00, 0x01, 0x02, 0x03, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0E, 0x34, 0x3D})
    writable_[offset] = 0;
  set16(0x00, vendor);
  set16(0x02, device);
  set8(0x08, revision);
  // classCode is split: its low byte goes to 0x09 and its next two bytes to 0x0A..0x0B, so
  // 0x010601 stores 0x01, 0x06, 0x01.
  set8(0x09, static_cast<uint8_t>(classCode));
  set16(0x0A, static_cast<uint16_t>(classCode >> 8));
  set8(0x0E, headerType);
}

uint32_t PciConfigSpace::get(uint16_t offset, int width) const {
  uint32_t value = 0;
  // Assembled little-endian, so bytes 0x34, 0x12 at offset 0 read back as 0x1234 at width 2; at()
  // throws on offsets past the space.
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | bytes_.at(offset + i);
  return value;
}

void PciConfigSpace::set(uint16_t offset, int width, uint32_t value) {
  for (int i = 0; i < width; ++i)
    bytes_.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void PciConfigSpace::setWriteMask(uint16_t offset, int width, uint32_t mask) {
  for (int i = 0; i < width; ++i)
    writable_.at(offset + i) = static_cast<uint8_t>(mask >> (8 * i));
}

uint32_t PciConfigSpace::cfgRead(uint16_t offset, int width) {
  return get(offset, width);
}

void PciConfigSpace::cfgWrite(uint16_t offset, int width, uint32_t value) {
  for (int i = 0; i < width; ++i) {
    auto &byte = bytes_.at(offset + i);
    const uint8_t mask = writable_[offset + i];
    const auto incoming = static_cast<uint8_t>(value >> (8 * i));
    // Only mask bits change: byte 0xA5 with mask 0x0F and incoming 0x3C gives 0xAC.
    byte = static_cast<uint8_t>((byte & ~mask) | (incoming & mask));
  }
}

PciBus::PciBus(Trace &trace) : trace_(trace) {}

void PciBus::attach(IoBus &io, MmioBus &mmio, uint64_t ecamBase, unsigned buses) {
  // The bus count is checked before any port or window is claimed.
  if (buses == 0 || buses > layout::maxEcamBuses)
    throw std::invalid_argument("PCI ECAM window of " + std::to_string(buses) + " buses");
  ecamBase_ = ecamBase;
  // Only dword accesses hit the address register; byte accesses around it
  // belong to other decoders (0xCF9 is the reset register).
  io.claim(layout::pciAddressPort, 4, addressPort_, {"pci address", 4, true});
  io.claim(layout::pciDataPort, 4, dataPort_, {"pci data", anyIoWidth, false});
  // ECAM is claimed with bus tracing off because configRead and configWrite record each access
  // themselves.
  mmio.claim(ecamBase, buses * layout::ecamBytesPerBus, ecam_, {"pci ecam", false});
}

void PciBus::add(PciAddress address, PciFunction &function) {
  // The bus does not own a function added by reference, so the caller keeps it alive until
  // remove(); duplicate addresses throw.
  if (!functions_.emplace(address, Slot{&function, nullptr}).second)
    throw std::invalid_argument("PCI function " + address.toString() + " already present");
}

// The bus owns this function, and remove() destroys it along with its slot.
void PciBus::add(PciAddress address, std::unique_ptr<PciFunction> function) {
  PciFunction *raw = function.get();
  if (!functions_.emplace(address, Slot{raw, std::move(function)}).second)
    throw std::invalid_argument("PCI function " + address.toString() + " already present");
}

bool PciBus::remove(PciAddress address) {
  return functions_.erase(address) != 0;
}

PciFunction *PciBus::find(PciAddress address) const {
  auto it = functions_.find(address);
  return it == functions_.end() ? nullptr : it->second.function;
}

uint32_t PciBus::configRead(PciAddress address, uint16_t offset, int width) {
  checkAccess(address, offset, width);
  PciFunction *function = find(address);
  // An absent function reads all ones, and a present function's value is cut to the access width.
  uint32_t value = function ? function->cfgRead(offset, width) & allOnes(width) : allOnes(width);
  trace_.pci(false, address, offset, width, value);
  return value;
}

void PciBus::configWrite(PciAddress address, uint16_t offset, int width, uint32_t value) {
  checkAccess(address, offset, width);
  value &= allOnes(width);
  // Traced even when no function is present; a write to an empty slot is then dropped.
  trace_.pci(true, address, offset, width, value);
  if (PciFunction *function = find(address))
    function->cfgWrite(offset, width, value);
}

// Returns the latched value, whose low two bits are already cleared.
uint32_t PciBus::AddressPort::ioRead(uint16_t, int) {
  return bus.cf8_;
}

void PciBus::AddressPort::ioWrite(uint16_t, int, uint32_t value) {
  // Bits 1:0 are hard-wired to zero.
  bus.cf8_ = value & ~3u;
}

namespace {

// Bits 23:16 give the bus, 15:11 the device and 10:8 the function. Example: 0x8001A0C4 selects
// 01:14.0.
PciAddress fromCf8(uint32_t cf8) {
  return {static_cast<uint8_t>(cf8 >> 16), static_cast<uint8_t>((cf8 >> 11) & 0x1F),
          static_cast<uint8_t>((cf8 >> 8) & 0x7)};
}

// The dword register from bits 7:2, plus the byte lane of the data port used: with 0x8001A0C4, an
// access at the data port + 2 reaches offset 0xC6.
uint16_t offsetFromCf8(uint32_t cf8, uint16_t port) {
  return static_cast<uint16_t>((cf8 & 0xFC) + (port - layout::pciDataPort));
}

} // namespace

uint32_t PciBus::DataPort::ioRead(uint16_t port, int width) {
  // With the enable bit clear, the access is traced as plain I/O and reads all ones; the matching
  // write below is dropped.
  if ((bus.cf8_ & cf8Enable) == 0) {
    bus.trace_.access(TraceKind::IoRead, port, width, allOnes(width));
    return allOnes(width);
  }
  return bus.configRead(fromCf8(bus.cf8_), offsetFromCf8(bus.cf8_, port), width);
}

void PciBus::DataPort::ioWrite(uint16_t port, int width, uint32_t value) {
  if ((bus.cf8_ & cf8Enable) == 0) {
    bus.trace_.access(TraceKind::IoWrite, port, width, value);
    return;
  }
  bus.configWrite(fromCf8(bus.cf8_), offsetFromCf8(bus.cf8_, port), width, value);
}

uint64_t PciBus::Ecam::mmioRead(uint64_t address, int width) {
  // The offset inside the window selects the function with its upper bits and the register with
  // its low 12 bits.
  const uint64_t offset = address - bus.ecamBase_;
  // Configuration accesses are at most 4 bytes wide, so an 8-byte ECAM access faults here, with
  // the MMIO address in the message.
  if (width == 8)
    throw RunFault{"8-byte ECAM read at " + hex(address)};
  return bus.configRead(PciAddress::fromEcamOffset(offset), static_cast<uint16_t>(offset & 0xFFF), width);
}

void PciBus::Ecam::mmioWrite(uint64_t address, int width, uint64_t value) {
  const uint64_t offset = address - bus.ecamBase_;
  if (width == 8)
    throw RunFault{"8-byte ECAM write at " + hex(address)};
  bus.configWrite(PciAddress::fromEcamOffset(offset), static_cast<uint16_t>(offset & 0xFFF), width,
                  static_cast<uint32_t>(value));
}

} // namespace vp
