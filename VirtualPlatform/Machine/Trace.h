#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "VirtualPlatform/Machine/PciAddress.h"

namespace vp {

class Clock;

enum class TraceKind : uint8_t {
  IoRead,
  IoWrite,
  MmioRead,
  MmioWrite,
  PciRead,
  PciWrite,
  MsrRead,
  MsrWrite,
  Smi,
  Note,
};

// A set of trace kinds (bit per kind).
class TraceKinds {
public:
  constexpr TraceKinds() = default;
  constexpr TraceKinds(std::initializer_list<TraceKind> kinds) {
    for (auto kind : kinds)
      add(kind);
  }
  static constexpr TraceKinds all() {
    TraceKinds set;
    set.bits_ = (1u << (static_cast<unsigned>(TraceKind::Note) + 1)) - 1;
    return set;
  }
  constexpr TraceKinds &add(TraceKind kind) {
    bits_ |= bit(kind);
    return *this;
  }
  constexpr TraceKinds &remove(TraceKind kind) {
    bits_ &= ~bit(kind);
    return *this;
  }
  constexpr bool contains(TraceKind kind) const { return (bits_ & bit(kind)) != 0; }
  constexpr bool operator==(const TraceKinds &) const = default;

private:
  static constexpr uint32_t bit(TraceKind kind) { return 1u << static_cast<unsigned>(kind); }
  uint32_t bits_ = 0;
};

// Register file around an SMI, in the order EAX EBX ECX EDX ESI EDI.
struct SmiRegisters {
  std::array<uint32_t, 6> in{};
  std::array<uint32_t, 6> out{};
};

// One traced event.
//  - Io*:   address = port, width 1/2/4.
//  - Mmio*: address = physical address, width 1/2/4/8.
//  - Pci*:  address = PciAddress::ecamOffset() | register offset, width
//           1/2/4; see Trace::pciAddress()/pciOffset().
//  - Msr*:  address = MSR index, width 8.
//  - Smi:   registers in `smi`, address/value/width unused.
//  - Note:  free text in `note`.
struct TraceRecord {
  uint64_t time = 0; // virtual ns
  TraceKind kind = TraceKind::Note;
  uint8_t width = 0;
  uint64_t address = 0;
  uint64_t value = 0;
  SmiRegisters smi{};
  std::string note;
};

// Ordered record of what the guest did to the platform.
//
// Text format, one line per record (hex is lower case; values are padded to
// the access width, two digits per byte):
//   io   r1 0x0070 = 0xff
//   io   w1 0x0080 = 0x12
//   mmio r4 0xf8000000 = 0x12348086       (16 address digits above 4 GiB)
//   pci  r4 00:14.3 +0xa0 = 0xfe010000     (bus:dev.fn, register offset)
//   msr  r8 0xc0010063 = 0x0000000000000002
//   smi  in eax=0x... ebx=... ecx=... edx=... esi=... edi=... out eax=... ...
//   note <text>
// With `withTime`, each line starts with the virtual time in seconds:
//   "[0.000001000] io   w1 0x0080 = 0x12".
//
// PCI configuration cycles made through 0xCFC..0xCFF or the ECAM window are
// recorded once, as Pci records, instead of raw Io/Mmio records; writes to the
// 0xCF8 address register stay Io records.
//
// Records beyond the limit push out the oldest ones (the end of a run says
// most about a hang). POST codes written to port 0x80 are also kept in a
// separate list, whether or not tracing is enabled.
class Trace {
public:
  static constexpr size_t defaultLimit = size_t{1} << 20;

  explicit Trace(const Clock &clock) : clock_(clock) {}

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool enabled() const { return enabled_; }
  void setKinds(TraceKinds kinds) { kinds_ = kinds; }
  TraceKinds kinds() const { return kinds_; }
  void setLimit(size_t records);
  size_t limit() const { return limit_; }

  bool wants(TraceKind kind) const { return enabled_ && kinds_.contains(kind); }

  void access(TraceKind kind, uint64_t address, int width, uint64_t value);
  void pci(bool write, PciAddress function, uint16_t offset, int width, uint32_t value);
  void smi(const SmiRegisters &registers);
  void note(std::string text);
  void postCode(uint32_t code) { postCodes_.push_back(code); }

  void clear();

  const std::deque<TraceRecord> &records() const { return records_; }
  uint64_t dropped() const { return dropped_; }
  std::vector<TraceRecord> filter(TraceKinds kinds) const;
  const std::vector<uint32_t> &postCodes() const { return postCodes_; }

  static std::string format(const TraceRecord &record, bool withTime = false);
  std::string text(TraceKinds kinds = TraceKinds::all(), bool withTime = false) const;

  static PciAddress pciAddress(const TraceRecord &record) { return PciAddress::fromEcamOffset(record.address); }
  static uint16_t pciOffset(const TraceRecord &record) { return static_cast<uint16_t>(record.address & 0xFFF); }

private:
  void push(TraceRecord record);

  const Clock &clock_;
  bool enabled_ = true;
  TraceKinds kinds_ = TraceKinds::all();
  size_t limit_ = defaultLimit;
  uint64_t dropped_ = 0;
  std::deque<TraceRecord> records_;
  std::vector<uint32_t> postCodes_;
};

} // namespace vp
