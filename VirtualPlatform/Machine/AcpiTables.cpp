/*
 * Builds a fixed set of ACPI tables in a guest memory region. The constructor first lays out every
 * address, since tables point at each other, and throws if the layout overruns the region. It then
 * zeroes the region and copies in each table, built in a host-side Blob with its length and
 * checksum filled in. RSDT and XSDT list the extra tables with the FADT inserted at the configured
 * position. The FADT points at the FACS and an empty DSDT. RSDPs of revision 0 and 2 and a legacy
 * RSDP copy are optional, and tableAddress finds a table again by the signature in guest memory.
 */
#include "VirtualPlatform/Machine/AcpiTables.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "VirtualPlatform/Machine/PhysicalMemory.h"

namespace vp {

namespace {

constexpr uint32_t headerSize = 36;
constexpr uint32_t rsdp1Size = 20;
constexpr uint32_t rsdp2Size = 36;
constexpr uint32_t fadtSize = 276;
constexpr uint32_t facsSize = 64;
constexpr uint8_t fadtRevision = 6;
constexpr uint8_t dsdtRevision = 2;
constexpr uint8_t sdtRevision = 1;

// FADT field offsets.
namespace fadt {
constexpr uint32_t firmwareCtrl = 36;
constexpr uint32_t dsdt = 40;
constexpr uint32_t preferredPmProfile = 45;
constexpr uint32_t sciInt = 46;
constexpr uint32_t smiCmd = 48;
constexpr uint32_t acpiEnable = 52;
constexpr uint32_t acpiDisable = 53;
constexpr uint32_t pm1aEvtBlk = 56;
constexpr uint32_t pm1aCntBlk = 64;
constexpr uint32_t pmTmrBlk = 76;
constexpr uint32_t gpe0Blk = 80;
constexpr uint32_t pm1EvtLen = 88;
constexpr uint32_t pm1CntLen = 89;
constexpr uint32_t pmTmrLen = 91;
constexpr uint32_t gpe0BlkLen = 92;
constexpr uint32_t century = 108;
constexpr uint32_t iapcBootArch = 109;
constexpr uint32_t flags = 112;
constexpr uint32_t resetReg = 116;
constexpr uint32_t resetValue = 128;
constexpr uint32_t xFirmwareCtrl = 132;
constexpr uint32_t xDsdt = 140;
constexpr uint32_t xPm1aEvtBlk = 148;
constexpr uint32_t xPm1aCntBlk = 172;
constexpr uint32_t xPmTmrBlk = 208;
constexpr uint32_t xGpe0Blk = 220;
} // namespace fadt

// FADT flags: WBINVD, PROC_C1, SLP_BUTTON, RESET_REG_SUP.
constexpr uint32_t fadtFlags = 1u << 0 | 1u << 2 | 1u << 5 | 1u << 10;
// IAPC_BOOT_ARCH: LEGACY_DEVICES, 8042.
constexpr uint16_t iapcBootArch = 0x0003;
constexpr uint8_t systemIoSpace = 1;

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

// Rounds up to a multiple: 0x1234 aligned to 16 gives 0x1240. The alignment must not be zero.
uint64_t alignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// A table under construction, written into host memory first.
class Blob {
public:
  explicit Blob(size_t size) : bytes_(size, 0) {}

  // Copies the first `width` bytes of `value` as the host stores it. That gives ACPI's
  // little-endian layout on a little-endian host.
  void put(uint32_t offset, int width, uint64_t value) { std::memcpy(bytes_.data() + offset, &value, width); }
  void put8(uint32_t offset, uint64_t value) { put(offset, 1, value); }
  void put16(uint32_t offset, uint64_t value) { put(offset, 2, value); }
  void put32(uint32_t offset, uint64_t value) { put(offset, 4, value); }
  void put64(uint32_t offset, uint64_t value) { put(offset, 8, value); }
  // Pads with spaces and cuts to `width`: "ABC" in 6 bytes becomes "ABC   ".
  void text(uint32_t offset, std::string_view text, size_t width) {
    std::memset(bytes_.data() + offset, ' ', width);
    std::memcpy(bytes_.data() + offset, text.data(), std::min(text.size(), width));
  }
  void bytes(uint32_t offset, std::span<const uint8_t> data) {
    std::copy(data.begin(), data.end(), bytes_.begin() + offset);
  }
  // Makes bytes [from, to) sum to zero by setting the byte at `at`.
  void checksum(uint32_t at, uint32_t from, uint32_t to) {
    // The field is zeroed first so its old value is not counted. If the other bytes sum to 0x37,
    // the byte becomes 0xC9.
    bytes_[at] = 0;
    uint8_t sum = 0;
    for (uint32_t i = from; i < to; ++i)
      sum = static_cast<uint8_t>(sum + bytes_[i]);
    bytes_[at] = static_cast<uint8_t>(-sum);
  }
  // A standard 36-byte description header.
  void header(std::string_view signature, uint8_t revision, const AcpiConfig &config) {
    text(0, signature, 4);
    // The length is the Blob's size, so the Blob must already have the table's final size.
    put32(4, bytes_.size());
    put8(8, revision);
    text(10, config.oemId, 6);
    text(16, config.oemTableId, 8);
    put32(24, 1);        // OEM revision
    text(28, "KVOV", 4); // creator id
    put32(32, 1);        // creator revision
  }
  void sealTable() { checksum(9, 0, static_cast<uint32_t>(bytes_.size())); }

  std::span<const uint8_t> data() const { return bytes_; }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

private:
  std::vector<uint8_t> bytes_;
};

// Generic address structure: system I/O space, byte access granularity
// given by `accessSize` (1 byte, 2 word, 3 dword).
void gas(Blob &blob, uint32_t offset, uint8_t bitWidth, uint8_t accessSize, uint64_t address) {
  blob.put8(offset, systemIoSpace);
  blob.put8(offset + 1, bitWidth);
  blob.put8(offset + 2, 0);
  blob.put8(offset + 3, accessSize);
  blob.put64(offset + 4, address);
}

// The first checksum covers only the 20 revision-0 bytes. For revision 2, the extended checksum
// over all 36 bytes is computed afterwards, because it includes byte 8.
Blob makeRsdp(const AcpiConfig &config, uint8_t revision, uint64_t rsdt, uint64_t xsdt) {
  Blob rsdp(revision == 0 ? rsdp1Size : rsdp2Size);
  rsdp.text(0, "RSD PTR ", 8);
  rsdp.text(9, config.oemId, 6);
  rsdp.put8(15, revision);
  rsdp.put32(16, rsdt);
  if (revision >= 2) {
    rsdp.put32(20, rsdp2Size);
    rsdp.put64(24, xsdt);
  }
  rsdp.checksum(8, 0, rsdp1Size);
  if (revision >= 2)
    rsdp.checksum(32, 0, rsdp2Size);
  return rsdp;
}

// Both the 32-bit and 64-bit FACS fields are filled. X_DSDT is left 0 unless fadtXDsdt is set, so
// the DSDT is then found only through the 32-bit field.
Blob makeFadt(const AcpiConfig &config, uint64_t facs, uint64_t dsdt) {
  Blob t(fadtSize);
  t.header("FACP", fadtRevision, config);
  t.put32(fadt::firmwareCtrl, facs);
  t.put32(fadt::dsdt, dsdt);
  t.put8(fadt::preferredPmProfile, 1); // desktop
  t.put16(fadt::sciInt, 9);
  t.put32(fadt::smiCmd, config.smiCmd);
  t.put8(fadt::acpiEnable, config.acpiEnable);
  t.put8(fadt::acpiDisable, config.acpiDisable);
  t.put32(fadt::pm1aEvtBlk, config.pm1aEvtBlk);
  t.put32(fadt::pm1aCntBlk, config.pm1aCntBlk);
  t.put32(fadt::pmTmrBlk, config.pmTmrBlk);
  t.put32(fadt::gpe0Blk, config.gpe0Blk);
  t.put8(fadt::pm1EvtLen, 4);
  t.put8(fadt::pm1CntLen, 2);
  t.put8(fadt::pmTmrLen, 4);
  t.put8(fadt::gpe0BlkLen, 8);
  t.put8(fadt::century, 0x32);
  t.put16(fadt::iapcBootArch, iapcBootArch);
  t.put32(fadt::flags, fadtFlags);
  gas(t, fadt::resetReg, 8, 1, layout::resetControlPort);
  t.put8(fadt::resetValue, 0x06);
  t.put64(fadt::xFirmwareCtrl, facs);
  t.put64(fadt::xDsdt, config.fadtXDsdt ? dsdt : 0);
  gas(t, fadt::xPm1aEvtBlk, 32, 2, config.pm1aEvtBlk);
  gas(t, fadt::xPm1aCntBlk, 16, 2, config.pm1aCntBlk);
  gas(t, fadt::xPmTmrBlk, 32, 3, config.pmTmrBlk);
  gas(t, fadt::xGpe0Blk, 64, 1, config.gpe0Blk);
  t.sealTable();
  return t;
}

// The FACS has no checksum field, so it is not sealed.
Blob makeFacs() {
  Blob t(facsSize);
  t.text(0, "FACS", 4);
  t.put32(4, facsSize);
  t.put8(32, 2); // version
  return t;
}

// The body goes after the header, and then the fields are patched over both. Sealing comes last so
// the patched bytes are in the checksum. table.length must cover every offset written.
Blob makeExtra(const AcpiConfig &config, const AcpiTableConfig &table) {
  Blob t(table.length);
  t.header(table.signature, table.revision, config);
  t.bytes(headerSize, table.body);
  for (const auto &field : table.fields)
    t.put(field.offset, field.width, field.value);
  t.sealTable();
  return t;
}

// Each entry is written in entrySize bytes, so the RSDT's 4-byte entries keep only the low 32 bits
// of each address.
Blob makeSdt(const AcpiConfig &config, std::string_view signature, std::span<const uint64_t> entries, int entrySize) {
  Blob t(headerSize + entries.size() * entrySize);
  t.header(signature, sdtRevision, config);
  for (size_t i = 0; i < entries.size(); ++i)
    t.put(static_cast<uint32_t>(headerSize + i * entrySize), entrySize, entries[i]);
  t.sealTable();
  return t;
}

} // namespace

AcpiTables::AcpiTables(PhysicalMemory &memory, const AcpiConfig &config, std::span<const AcpiTableConfig> extra,
                       const std::string &profileName)
    : memory_(memory), regionBase_(config.regionBase) {
  // Lay out first (addresses are needed inside the tables), then write.
  uint64_t next = config.regionBase;
  // A bump allocator: it aligns `next`, hands out that address and moves past `size`.
  auto place = [&](uint64_t size, uint64_t alignment) {
    uint64_t at = alignUp(next, alignment);
    next = at + size;
    return at;
  };
  // The extra tables plus the FADT. The DSDT and FACS are not listed.
  const size_t tableCount = extra.size() + 1;
  facs_ = place(facsSize, 64);
  // Only the FACS lies in the first nvsSize bytes. Everything else is placed after them.
  next = config.regionBase + nvsSize;
  // A zero address means that RSDP is not built.
  rsdp1_ = config.rsdp1 ? place(rsdp1Size, 16) : 0;
  rsdp2_ = config.rsdp2 ? place(rsdp2Size, 16) : 0;
  rsdt_ = place(headerSize + 4 * tableCount, 16);
  xsdt_ = place(headerSize + 8 * tableCount, 16);
  fadt_ = place(fadtSize, 16);
  dsdt_ = place(headerSize, 16);
  std::vector<uint64_t> extraAt;
  for (const auto &table : extra)
    extraAt.push_back(place(table.length, 16));
  // The used size counts from the region base, the NVS area and alignment gaps included.
  used_ = next - config.regionBase;
  if (used_ > config.regionSize)
    throw ProfileError(profileName, config.line, "region.size",
                       "ACPI tables need " + hex(used_) + " bytes, the region has " + hex(config.regionSize));

  entries_ = extraAt;
  // Extras A and B with fadtPosition 1 give the list A, FADT, B. The position must not exceed the
  // number of extras.
  entries_.insert(entries_.begin() + config.fadtPosition, fadt_);

  auto write = [&](uint64_t at, const Blob &blob) {
    std::copy(blob.data().begin(), blob.data().end(), memory_.at(at, blob.size()));
  };
  // Zeroing the whole region first makes alignment gaps and unused space read as zero.
  std::fill_n(memory_.at(config.regionBase, config.regionSize), config.regionSize, 0);
  write(facs_, makeFacs());
  if (rsdp1_)
    write(rsdp1_, makeRsdp(config, 0, rsdt_, 0));
  if (rsdp2_)
    write(rsdp2_, makeRsdp(config, 2, rsdt_, config.rsdp2Xsdt ? xsdt_ : 0));
  write(rsdt_, makeSdt(config, "RSDT", entries_, 4));
  write(xsdt_, makeSdt(config, "XSDT", entries_, 8));
  write(fadt_, makeFadt(config, facs_, dsdt_));
  Blob dsdt(headerSize);
  dsdt.header("DSDT", dsdtRevision, config);
  dsdt.sealTable();
  write(dsdt_, dsdt);
  for (size_t i = 0; i < extra.size(); ++i)
    write(extraAt[i], makeExtra(config, extra[i]));

  // The legacy copy goes at its own configured address. It has the same contents as the revision-2
  // RSDP when that one exists, and the revision-0 one otherwise.
  if (config.legacyRsdp) {
    legacyRsdp_ = config.legacyRsdpAddress;
    write(legacyRsdp_,
          rsdp2_ ? makeRsdp(config, 2, rsdt_, config.rsdp2Xsdt ? xsdt_ : 0) : makeRsdp(config, 0, rsdt_, 0));
  }
}

uint64_t AcpiTables::tableAddress(std::string_view signature, size_t nth) const {
  if (signature.size() != 4)
    return 0;
  // Not listed in RSDT/XSDT: the FADT points at these.
  if (signature == "DSDT")
    return nth == 0 ? dsdt_ : 0;
  if (signature == "FACS")
    return nth == 0 ? facs_ : 0;
  // Signatures are read back from guest memory. Because of short-circuiting, nth counts down only
  // on a match, so with two SSDT extras nth 1 returns the second one.
  for (uint64_t address : entries_)
    if (std::memcmp(memory_.at(address, 4), signature.data(), 4) == 0 && nth-- == 0)
      return address;
  return 0;
}

} // namespace vp
