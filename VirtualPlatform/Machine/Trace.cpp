/*
 * Keeps a bounded, time-stamped record of guest accesses and turns the records into text lines.
 * access, pci, smi and note each check wants() before building a record. push() then stamps the
 * virtual time and, once the limit is reached, evicts the oldest record and counts it in dropped_.
 * A PCI record packs the function's ECAM offset together with the 12-bit register offset into
 * address, and format() splits them again through pciAddress and pciOffset. format() is static and
 * depends only on the record; text() and filter() walk the stored records from oldest to newest.
 */
#include "VirtualPlatform/Machine/Trace.h"

#include <cinttypes>
#include <cstdio>

#include "VirtualPlatform/Machine/Clock.h"

namespace vp {

namespace {

std::string hex(uint64_t value, int digits) {
  char text[24];
  // Zero-pads to `digits`: hex(0x70, 4) gives "0x0070" and hex(0x12, 2) gives "0x12"; a longer
  // value is never cut short.
  std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
  return text;
}

// Only the four write kinds give 'w'; Smi and Note fall into the default and give 'r', but
// format() never prints it for them.
char direction(TraceKind kind) {
  switch (kind) {
  case TraceKind::IoWrite:
  case TraceKind::MmioWrite:
  case TraceKind::PciWrite:
  case TraceKind::MsrWrite:
    return 'w';
  default:
    return 'r';
  }
}

std::string accessLine(const char *tag, const TraceRecord &record, const std::string &where) {
  // E.g. tag "io   ", an IoWrite of width 1 at port 0x80 with value 0x12 gives "io   w1 0x0080 =
  // 0x12", the value padded to two digits per byte.
  return std::string(tag) + direction(record.kind) + std::to_string(record.width) + ' ' + where + " = " +
         hex(record.value, record.width * 2);
}

std::string registers(const std::array<uint32_t, 6> &values) {
  static constexpr const char *names[] = {"eax", "ebx", "ecx", "edx", "esi", "edi"};
  std::string text;
  for (size_t i = 0; i < values.size(); ++i)
    text += std::string(" ") + names[i] + "=" + hex(values[i], 8);
  return text;
}

} // namespace

void Trace::setLimit(size_t records) {
  limit_ = records;
  // A lower limit drops the oldest records first and counts them as dropped.
  while (records_.size() > limit_) {
    records_.pop_front();
    ++dropped_;
  }
}

void Trace::push(TraceRecord record) {
  // A limit of 0 keeps nothing, and every record pushed while it holds still adds to dropped_.
  if (limit_ == 0) {
    ++dropped_;
    return;
  }
  if (records_.size() == limit_) {
    records_.pop_front();
    ++dropped_;
  }
  // The time comes from the clock at push, so callers never set it.
  record.time = clock_.now();
  records_.push_back(std::move(record));
}

void Trace::access(TraceKind kind, uint64_t address, int width, uint64_t value) {
  if (!wants(kind))
    return;
  TraceRecord record;
  record.kind = kind;
  record.width = static_cast<uint8_t>(width);
  record.address = address;
  record.value = value;
  push(std::move(record));
}

void Trace::pci(bool write, PciAddress function, uint16_t offset, int width, uint32_t value) {
  // The register offset is masked to 12 bits and ORed into the function's ECAM offset;
  // pciAddress() and pciOffset() undo this packing when the record is printed.
  access(write ? TraceKind::PciWrite : TraceKind::PciRead, function.ecamOffset() | (offset & 0xFFFu), width, value);
}

void Trace::smi(const SmiRegisters &registers) {
  if (!wants(TraceKind::Smi))
    return;
  TraceRecord record;
  record.kind = TraceKind::Smi;
  record.smi = registers;
  push(std::move(record));
}

void Trace::note(std::string text) {
  if (!wants(TraceKind::Note))
    return;
  TraceRecord record;
  record.kind = TraceKind::Note;
  record.note = std::move(text);
  push(std::move(record));
}

void Trace::clear() {
  // The POST code list is cleared as well; enabled, kinds and limit keep their values.
  records_.clear();
  postCodes_.clear();
  dropped_ = 0;
}

std::vector<TraceRecord> Trace::filter(TraceKinds kinds) const {
  std::vector<TraceRecord> selected;
  for (const auto &record : records_)
    if (kinds.contains(record.kind))
      selected.push_back(record);
  return selected;
}

std::string Trace::format(const TraceRecord &record, bool withTime) {
  std::string line;
  if (withTime) {
    char stamp[40];
    // Virtual nanoseconds split into whole seconds and a nine-digit fraction: 1000 ns prints
    // "[0.000001000] ".
    std::snprintf(stamp, sizeof stamp, "[%" PRIu64 ".%09" PRIu64 "] ", record.time / nsPerSecond,
                  record.time % nsPerSecond);
    line = stamp;
  }
  switch (record.kind) {
  case TraceKind::IoRead:
  case TraceKind::IoWrite:
    return line + accessLine("io   ", record, hex(record.address, 4));
  case TraceKind::MmioRead:
  case TraceKind::MmioWrite:
    // Addresses that fit in 32 bits get 8 digits and any higher address gets 16.
    return line + accessLine("mmio ", record, hex(record.address, record.address > UINT32_MAX ? 16 : 8));
  case TraceKind::PciRead:
  case TraceKind::PciWrite:
    return line + accessLine("pci  ", record, pciAddress(record).toString() + " +" + hex(pciOffset(record), 2));
  case TraceKind::MsrRead:
  case TraceKind::MsrWrite:
    return line + accessLine("msr  ", record, hex(record.address, 8));
  case TraceKind::Smi:
    return line + "smi  in" + registers(record.smi.in) + " out" + registers(record.smi.out);
  case TraceKind::Note:
    return line + "note " + record.note;
  }
  // Reached only for a kind value outside the enum; the line then holds nothing but the optional
  // time stamp.
  return line;
}

std::string Trace::text(TraceKinds kinds, bool withTime) const {
  std::string text;
  for (const auto &record : records_) {
    if (!kinds.contains(record.kind))
      continue;
    text += format(record, withTime);
    text += '\n';
  }
  return text;
}

} // namespace vp
