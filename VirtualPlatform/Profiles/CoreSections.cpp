// The sections this layer understands itself, and how they become the typed
// members of ProfileData.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <set>

#include "VirtualPlatform/Profiles/ProfileText.h"

namespace vp {

namespace {

constexpr uint64_t u8Max = 0xFF;
constexpr uint64_t u16Max = 0xFFFF;
constexpr uint64_t u32Max = 0xFFFFFFFF;
// A table's length is capped at 1 MiB, and its first 36 bytes form the header, which the machine
// computes.
constexpr uint64_t acpiHeaderSize = 36;
constexpr uint64_t acpiTableMaxLength = 1 << 20;
// An RSDP of this many bytes at legacy_rsdp.address must end by legacyAreaTop, so the largest
// address the key rule accepts is 0x100000 - 36.
constexpr uint64_t rsdp2Size = 36;

// The words the [trace] kinds key accepts.
const std::vector<std::string> traceKindNames{"io", "mmio", "pci", "msr", "smi", "note"};

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

std::string span(uint64_t base, uint64_t end) {
  // Prints an inclusive end, so callers pass the exclusive one: span(0x1000, 0x2000) gives
  // "0x1000..0x1fff".
  return hex(base) + ".." + hex(end - 1);
}

bool aligned(uint64_t value, uint64_t alignment) {
  return value % alignment == 0;
}

void requireAligned(const ProfileSection &section, std::string_view key, uint64_t alignment) {
  // Only keys that are present are tested, so a default value is never checked; e.g. ram.base
  // 0x10800 against the page size fails.
  if (section.has(key) && !aligned(section.number(key), alignment))
    section.fail(key, "value " + hex(section.number(key)) + " is not a multiple of " + hex(alignment));
}

// ---- core schema ----

SectionRule machineSection() {
  // The boolean after the name is false for the sections decodeCore merges into one config
  // (machine, cmos, acpi, trace) and true for those it appends to a list once per section.
  // cpu.family may go up to 0xF + 0xFF, the largest sum of the CPUID base and extended family
  // fields.
  return {"machine",
          false,
          {
              KeyRule::number("ram.base", layout::minRamBase, layout::maxRamTop),
              KeyRule::number("ram.top", layout::minRamBase, layout::maxRamTop),
              KeyRule::number("ram.high.base", layout::fourGiB, layout::maxHighRamTop),
              KeyRule::number("ram.high.size", 0, layout::maxHighRamTop - layout::defaultHighRamBase),
              KeyRule::number("tsc.frequency", 1'000'000, 100'000'000'000),
              KeyRule::number("watchdog.seconds", 1, 1'000'000),
              KeyRule::number("ecam.base", 0, (uint64_t{1} << 52)),
              KeyRule::number("ecam.buses", 1, layout::maxEcamBuses),
              KeyRule::string("cpu.vendor", 12, 12),
              KeyRule::number("cpu.family", 0, 0xF + 0xFF),
              KeyRule::number("cpu.model", 0, 0xFF),
              KeyRule::number("cpu.stepping", 0, 0xF),
          },
          {}};
}

SectionRule cpuidSection() {
  // Only leaf is required; subleaf is optional, and decodeCpuid keeps it unset when it is left
  // out.
  return {"cpuid",
          true,
          {KeyRule::number("leaf", 0, u32Max).required(), KeyRule::number("subleaf", 0, u32Max - 1),
           KeyRule::number("eax", 0, u32Max), KeyRule::number("ebx", 0, u32Max), KeyRule::number("ecx", 0, u32Max),
           KeyRule::number("edx", 0, u32Max)},
          {}};
}

SectionRule msrSection() {
  return {"msr",
          true,
          {KeyRule::number("address", 0, u32Max).required(), KeyRule::number("value"), KeyRule::string("name")},
          {}};
}

SectionRule cmosSection() {
  // Keys made of a bare index set standard CMOS bytes 0..0x7F, "ext." keys set the 256 extended
  // bytes, and the two blobs are capped at those same sizes.
  return {"cmos",
          false,
          {KeyRule::number("", 0, u8Max).indexedUpTo(0x7F), KeyRule::number("ext.", 0, u8Max).indexedUpTo(0xFF),
           KeyRule::bytes("blob", 128), KeyRule::bytes("ext.blob", 256)},
          {}};
}

SectionRule pciFunctionSection() {
  // reg. and mask. offsets can reach 0xFFC, the last dword of the 4 KiB configuration space; their
  // 4-byte alignment is checked in decodePciFunction.
  return {"pci.function",
          true,
          {KeyRule::bdf("bdf").required(), KeyRule::number("vendor", 0, u16Max).required(),
           KeyRule::number("device", 0, u16Max).required(), KeyRule::number("class", 0, 0xFFFFFF),
           KeyRule::number("revision", 0, u8Max), KeyRule::number("header_type", 0, u8Max),
           KeyRule::number("reg.", 0, u32Max).indexedUpTo(0xFFC),
           KeyRule::number("mask.", 0, u32Max).indexedUpTo(0xFFC)},
          {}};
}

SectionRule acpiSection() {
  // region.size runs from two pages to 64 MiB; oem_id and oem_table_id take 1..6 and 1..8
  // characters.
  return {"acpi",
          false,
          {KeyRule::number("region.base", layout::minRamBase, layout::maxRamTop),
           KeyRule::number("region.size", 2 * layout::pageSize, 64 << 20),
           KeyRule::choice("rsdp", {"1.0", "2.0", "both"}), KeyRule::flag("rsdp2.xsdt"),
           KeyRule::number("fadt.position", 0, 255), KeyRule::flag("fadt.x_dsdt"),
           KeyRule::number("fadt.smi_cmd", 0, u32Max), KeyRule::number("fadt.acpi_enable", 0, u8Max),
           KeyRule::number("fadt.acpi_disable", 0, u8Max), KeyRule::number("fadt.pm1a_evt", 0, u32Max),
           KeyRule::number("fadt.pm1a_cnt", 0, u32Max), KeyRule::number("fadt.pm_tmr", 0, u32Max),
           KeyRule::number("fadt.gpe0", 0, u32Max), KeyRule::flag("legacy_rsdp"),
           KeyRule::number("legacy_rsdp.address", layout::legacyAreaBase, layout::legacyAreaTop - rsdp2Size),
           KeyRule::string("oem_id", 1, 6), KeyRule::string("oem_table_id", 1, 8)},
          {}};
}

SectionRule acpiTableSection() {
  // Field offsets may start anywhere below 1 MiB; decodeAcpiTable then checks that each field also
  // ends inside the maximum table length.
  const uint64_t lastOffset = acpiTableMaxLength - 1;
  return {"acpi.table",
          true,
          {KeyRule::string("signature", 4, 4).required(), KeyRule::number("revision", 0, u8Max),
           KeyRule::bytes("body", acpiTableMaxLength - acpiHeaderSize),
           KeyRule::number("length", acpiHeaderSize, acpiTableMaxLength),
           KeyRule::number("u8.", 0, u8Max).indexedUpTo(lastOffset),
           KeyRule::number("u16.", 0, u16Max).indexedUpTo(lastOffset),
           KeyRule::number("u32.", 0, u32Max).indexedUpTo(lastOffset), KeyRule::number("u64.").indexedUpTo(lastOffset)},
          {}};
}

SectionRule reservedSection() {
  // base and size are both required, size must be at least 1, and both are checked for page
  // alignment in decodeReserved.
  return {"memory.reserved",
          true,
          {KeyRule::number("base").required(), KeyRule::number("size", 1).required(),
           KeyRule::number("type", 0, u32Max), KeyRule::string("name")},
          {}};
}

SectionRule traceSection() {
  return {"trace",
          false,
          {KeyRule::flag("enabled"), KeyRule::words("kinds", traceKindNames),
           KeyRule::number("limit", 0, uint64_t{1} << 32)},
          {}};
}

// ---- decoding ----

void decodeMachine(const ProfileSection &s, MachineConfig &m) {
  requireAligned(s, "ram.base", layout::pageSize);
  requireAligned(s, "ram.top", layout::pageSize);
  requireAligned(s, "ecam.base", 1 << 20);
  // Each value falls back to what m already holds, so a key that is left out keeps the earlier
  // setting.
  m.ramBase = s.number("ram.base", m.ramBase);
  m.ramTop = s.number("ram.top", m.ramTop);
  // Emptiness is judged after defaults are merged, and the error names ram.top if it was given,
  // else ram.base; e.g. ram.base 0x200000 with ram.top 0x100000 fails on ram.top.
  if (m.ramTop <= m.ramBase)
    s.fail(s.has("ram.top") ? "ram.top" : "ram.base", "RAM " + hex(m.ramBase) + ".." + hex(m.ramTop) + " is empty");
  requireAligned(s, "ram.high.base", layout::pageSize);
  requireAligned(s, "ram.high.size", layout::pageSize);
  m.highRamBase = s.number("ram.high.base", m.highRamBase);
  m.highRamSize = s.number("ram.high.size", m.highRamSize);
  // Written as a subtraction so a large size cannot wrap base + size; e.g. base 0x2FFFFFFF0000
  // leaves 0x10000 of room, so a size of 0x20000 fails.
  if (m.highRamSize > layout::maxHighRamTop - m.highRamBase)
    s.fail("ram.high.size", "RAM above 4 GiB " + hex(m.highRamBase) + "+" + hex(m.highRamSize) + " ends past " +
                                hex(layout::maxHighRamTop));
  m.tscHz = s.number("tsc.frequency", m.tscHz);
  m.watchdogSeconds = s.number("watchdog.seconds", m.watchdogSeconds);
  m.ecamBase = s.number("ecam.base", m.ecamBase);
  m.ecamBuses = static_cast<unsigned>(s.number("ecam.buses", m.ecamBuses));
  m.cpuVendor = s.text("cpu.vendor", m.cpuVendor);
  m.cpuFamily = static_cast<uint32_t>(s.number("cpu.family", m.cpuFamily));
  m.cpuModel = static_cast<uint32_t>(s.number("cpu.model", m.cpuModel));
  m.cpuStepping = static_cast<uint32_t>(s.number("cpu.stepping", m.cpuStepping));
}

CpuidConfig decodeCpuid(const ProfileSection &s) {
  CpuidConfig c;
  c.leaf = static_cast<uint32_t>(s.number("leaf"));
  // subleaf is set only when the key is present, so the uniqueness key in decodeCore can tell a
  // leaf without a subleaf from one with subleaf 0.
  if (s.has("subleaf"))
    c.subleaf = static_cast<uint32_t>(s.number("subleaf"));
  c.eax = static_cast<uint32_t>(s.number("eax"));
  c.ebx = static_cast<uint32_t>(s.number("ebx"));
  c.ecx = static_cast<uint32_t>(s.number("ecx"));
  c.edx = static_cast<uint32_t>(s.number("edx"));
  return c;
}

MsrConfig decodeMsr(const ProfileSection &s) {
  MsrConfig msr{static_cast<uint32_t>(s.number("address")), s.number("value")};
  // The key rule allows any 32-bit address, so this one index has to be rejected here.
  if (msr.address == 0x10)
    s.fail("address", "MSR 0x10 is the TSC, which the virtual clock provides");
  return msr;
}

void decodeCmos(const ProfileSection &s, CmosConfig &cmos) {
  // The index is cast to uint8_t; the key rules cap the blobs at 128 and 256 bytes, so every index
  // fits in that type.
  auto blob = [](const std::vector<uint8_t> &bytes, auto &into) {
    for (size_t i = 0; i < bytes.size(); ++i)
      into[static_cast<uint8_t>(i)] = bytes[i];
  };
  // Single bytes override the blob whatever the order in the file.
  blob(s.bytes("blob"), cmos.standard);
  // The blobs are applied before the single bytes, so a byte key wins over the blob no matter
  // where each appears in the file.
  blob(s.bytes("ext.blob"), cmos.extended);
  for (const auto *entry : s.indexed(""))
    cmos.standard[static_cast<uint8_t>(entry->index)] = static_cast<uint8_t>(entry->value.number);
  for (const auto *entry : s.indexed("ext."))
    cmos.extended[static_cast<uint8_t>(entry->index)] = static_cast<uint8_t>(entry->value.number);
}

PciFunctionConfig decodePciFunction(const ProfileSection &s) {
  PciFunctionConfig f;
  f.address = *s.bdf("bdf");
  f.vendor = static_cast<uint16_t>(s.number("vendor"));
  f.device = static_cast<uint16_t>(s.number("device"));
  f.classCode = static_cast<uint32_t>(s.number("class"));
  f.revision = static_cast<uint8_t>(s.number("revision"));
  f.headerType = static_cast<uint8_t>(s.number("header_type"));
  // Used for both reg. and mask.; each offset must be a multiple of 4, so reg.0x10 is accepted and
  // reg.0x12 fails.
  auto dwords = [&](std::string_view prefix, auto &into) {
    for (const auto *entry : s.indexed(prefix)) {
      if (!aligned(entry->index, 4))
        s.fail(entry->key, "register offset must be a multiple of 4");
      into[static_cast<uint16_t>(entry->index)] = static_cast<uint32_t>(entry->value.number);
    }
  };
  dwords("reg.", f.registers);
  dwords("mask.", f.writeMasks);
  return f;
}

void decodeAcpi(const ProfileSection &s, AcpiConfig &a) {
  requireAligned(s, "region.base", layout::pageSize);
  requireAligned(s, "region.size", layout::pageSize);
  requireAligned(s, "legacy_rsdp.address", 16);
  a.line = s.lineOf("region.size");
  a.regionBase = s.number("region.base", a.regionBase);
  a.regionSize = s.number("region.size", a.regionSize);
  // "1.0" gives only rsdp1, "2.0" gives only rsdp2, and "both", the default, gives both.
  const std::string rsdp = s.text("rsdp", "both");
  a.rsdp1 = rsdp != "2.0";
  a.rsdp2 = rsdp != "1.0";
  a.rsdp2Xsdt = s.flag("rsdp2.xsdt", a.rsdp2Xsdt);
  // How far this may go depends on how many extra tables there are, so decodeCore checks it after
  // every section has been read.
  a.fadtPosition = static_cast<unsigned>(s.number("fadt.position"));
  a.fadtXDsdt = s.flag("fadt.x_dsdt", a.fadtXDsdt);
  a.smiCmd = static_cast<uint32_t>(s.number("fadt.smi_cmd", a.smiCmd));
  a.acpiEnable = static_cast<uint8_t>(s.number("fadt.acpi_enable", a.acpiEnable));
  a.acpiDisable = static_cast<uint8_t>(s.number("fadt.acpi_disable", a.acpiDisable));
  a.pm1aEvtBlk = static_cast<uint32_t>(s.number("fadt.pm1a_evt", a.pm1aEvtBlk));
  a.pm1aCntBlk = static_cast<uint32_t>(s.number("fadt.pm1a_cnt", a.pm1aCntBlk));
  a.pmTmrBlk = static_cast<uint32_t>(s.number("fadt.pm_tmr", a.pmTmrBlk));
  a.gpe0Blk = static_cast<uint32_t>(s.number("fadt.gpe0", a.gpe0Blk));
  a.legacyRsdp = s.flag("legacy_rsdp", a.legacyRsdp);
  a.legacyRsdpAddress = s.number("legacy_rsdp.address", a.legacyRsdpAddress);
  a.oemId = s.text("oem_id", a.oemId);
  a.oemTableId = s.text("oem_table_id", a.oemTableId);
}

AcpiTableConfig decodeAcpiTable(const ProfileSection &s) {
  static const std::set<std::string, std::less<>> builtIn{"RSDT", "XSDT", "FACP", "FACS", "DSDT"};
  AcpiTableConfig t;
  t.signature = s.text("signature");
  // Tables the machine builds itself cannot be supplied here; e.g. signature FACP fails.
  if (builtIn.contains(t.signature))
    s.fail("signature", "table '" + t.signature + "' is built by the machine");
  t.revision = static_cast<uint8_t>(s.number("revision", 1));
  t.body = s.bytes("body");
  // needed starts at header plus body and grows to the end of the furthest field: a 10-byte body
  // gives 46, and a u32 at 0x40 then raises it to 0x44.
  uint64_t needed = acpiHeaderSize + t.body.size();
  static const std::pair<std::string_view, int> widths[] = {{"u8.", 1}, {"u16.", 2}, {"u32.", 4}, {"u64.", 8}};
  for (const auto &[prefix, width] : widths)
    for (const auto *entry : s.indexed(prefix)) {
      // A field may not start inside the 36-byte header, because the machine computes the header.
      if (entry->index < acpiHeaderSize)
        s.fail(entry->key, "offsets below 36 are the header, which is "
                           "computed");
      t.fields.push_back({static_cast<uint32_t>(entry->index), width, entry->value.number});
      needed = std::max<uint64_t>(needed, entry->index + width);
    }
  // Checked after all fields, because a field can end past the limit even though its offset is
  // inside it; e.g. a u64 at 0xFFFFC ends at 0x100004.
  if (needed > acpiTableMaxLength)
    s.fail("body", "table would be longer than " + hex(acpiTableMaxLength));
  // An explicit length may pad the table past its contents but may not cut it short; without one,
  // the length is exactly needed.
  if (s.has("length") && s.number("length") < needed)
    s.fail("length", "length " + hex(s.number("length")) + " is shorter than its contents (" + hex(needed) + ")");
  t.length = static_cast<uint32_t>(s.number("length", needed));
  return t;
}

ReservedRegionConfig decodeReserved(const ProfileSection &s) {
  requireAligned(s, "base", layout::pageSize);
  requireAligned(s, "size", layout::pageSize);
  // The type defaults to memoryTypeReserved and the name to "reserved".
  return {s.number("base"), s.number("size"), static_cast<uint32_t>(s.number("type", layout::memoryTypeReserved)),
          s.text("name", "reserved")};
}

void decodeTrace(const ProfileSection &s, TraceConfig &t) {
  t.enabled = s.flag("enabled", t.enabled);
  t.kinds = s.words("kinds", t.kinds);
  t.limit = s.number("limit", t.limit);
}

// ---- whole-machine checks ----

struct Origin {
  std::string file;
  int line = 0;
  std::string key;
};

Origin originOf(const ProfileData &data, const ProfileSection *section, std::string_view key) {
  if (section == nullptr)
    return {data.name, 0, std::string(key)};
  return {section->file, section->lineOf(key), std::string(key)};
}

// Ranges claimed by the profile and the built-in devices; no two in a space
// may overlap, RAM regions must lie in RAM and MMIO windows outside it.
class ClaimChecker {
public:
  explicit ClaimChecker(const MachineConfig &machine) : machine_(machine) {}

  // Runs its checks in order and throws on the first failure, using the origin of the claim being
  // added, not of the claim it collides with.
  void add(ClaimSpace space, uint64_t base, uint64_t size, std::string label, const Origin &origin) {
    auto fail = [&](std::string problem) {
      throw ProfileError(origin.file, origin.line, origin.key, std::move(problem));
    };
    // Rejects a size of 0 and any range whose end wraps past 2^64; e.g. base 0xFFFFFFFFFFFFF000
    // with size 0x2000.
    if (size == 0 || base + size < base)
      fail("range at " + hex(base) + " of size " + hex(size) + " is empty or wraps");
    const uint64_t end = base + size;
    if (space == ClaimSpace::RamRegion && (base < machine_.ramBase || end > machine_.ramTop))
      fail(label + " " + span(base, end) + " is not inside RAM " + span(machine_.ramBase, machine_.ramTop));
    // Half-open overlap test: [base, end) meets RAM [ramBase, ramTop) only when each range starts
    // before the other ends.
    if (space == ClaimSpace::Mmio && base < machine_.ramTop && machine_.ramBase < end)
      fail(label + " " + span(base, end) + " overlaps RAM " + span(machine_.ramBase, machine_.ramTop));
    // end is exclusive, so a range ending exactly at 0x10000 passes, while base 0xFFFE with size 4
    // ends at 0x10002 and fails.
    if (space == ClaimSpace::Io && end > 0x10000)
      fail(label + " " + span(base, end) + " is past port 0xffff");
    // Claims in different spaces never conflict; a port range and an MMIO range with the same
    // numbers are both accepted.
    for (const auto &other : claims_)
      if (other.space == space && base < other.end && other.base < end)
        fail(label + " " + span(base, end) + " overlaps " + other.label + " " + span(other.base, other.end));
    claims_.push_back({space, base, end, std::move(label)});
  }

private:
  struct Claim {
    ClaimSpace space;
    uint64_t base;
    uint64_t end;
    std::string label;
  };
  const MachineConfig &machine_;
  std::vector<Claim> claims_;
};

std::string where(const ProfileSection &section) {
  return "[" + section.name + "] on line " + std::to_string(section.line);
}

void checkClaims(const ProfileData &data, const ProfileSchema &schema) {
  const MachineConfig &m = data.machine;
  ClaimChecker claims(m);
  const Origin builtIn{data.name, 0, ""};
  // The built-in ports are claimed first, so a profile range that hits them is reported at the
  // profile's own key. The ranges are 0x70..0x73 for CMOS, 0x80..0x83, and 0xCF8..0xCFF, which
  // takes in the reset port 0xCF9 and the data ports.
  claims.add(ClaimSpace::Io, layout::cmosIndexPort, 4, "built-in cmos ports", builtIn);
  claims.add(ClaimSpace::Io, layout::postCodePort, 4, "built-in post code port", builtIn);
  claims.add(ClaimSpace::Io, layout::pciAddressPort, 8, "built-in pci/reset ports", builtIn);
  const auto legacy = layout::legacyAreaIn(m.ramBase, m.ramTop);
  // The legacy area is claimed only where RAM covers it; with ramBase 0x10000 that is all of
  // 0xE0000..0xFFFFF.
  if (!legacy.empty())
    claims.add(ClaimSpace::RamRegion, legacy.base, legacy.top - legacy.base, "legacy area", builtIn);
  const ProfileSection *machine = data.section("machine");
  // Each bus takes 1 MiB, so 64 buses at 0xF8000000 claim 0xF8000000..0xFBFFFFFF, and the window
  // must stay clear of RAM.
  claims.add(ClaimSpace::Mmio, m.ecamBase, m.ecamBuses * layout::ecamBytesPerBus, "pci ecam window",
             originOf(data, machine, "ecam.base"));
  for (const auto &fixed : schema.fixedClaims())
    claims.add(fixed.space, fixed.base, fixed.size, fixed.label, builtIn);

  const ProfileSection *acpi = data.section("acpi");
  claims.add(ClaimSpace::RamRegion, data.acpi.regionBase, data.acpi.regionSize, "acpi region",
             originOf(data, acpi, "region.base"));
  // A legacy RSDP needs some RAM in the legacy area; e.g. RAM that starts at 0x100000 leaves that
  // area empty, and this throws.
  if (data.acpi.legacyRsdp && legacy.empty())
    throw ProfileError(data.name, acpi ? acpi->lineOf("legacy_rsdp") : 0, "legacy_rsdp",
                       "the legacy area " + span(layout::legacyAreaBase, layout::legacyAreaTop) + " is not in RAM");
  // The whole 36-byte structure must sit inside the part of the legacy area that RAM covers.
  if (data.acpi.legacyRsdp &&
      (data.acpi.legacyRsdpAddress < legacy.base || data.acpi.legacyRsdpAddress + rsdp2Size > legacy.top))
    throw ProfileError(data.name, acpi ? acpi->lineOf("legacy_rsdp.address") : 0, "legacy_rsdp.address",
                       "not inside the legacy area in RAM");

  for (const auto *section : data.sectionsNamed("memory.reserved"))
    claims.add(ClaimSpace::RamRegion, section->number("base"), section->number("size"),
               "reserved region " + where(*section), originOf(data, section, "base"));

  for (const auto &section : data.sections) {
    const SectionRule *rule = schema.find(section.name);
    // Claims the schema declares for this section: a section without the base key claims nothing,
    // and the size is either fixed or read from sizeKey.
    for (const auto &claim : rule->claims) {
      if (!section.has(claim.baseKey))
        continue;
      const uint64_t size = claim.sizeKey.empty() ? claim.size : section.number(claim.sizeKey);
      claims.add(claim.space, section.number(claim.baseKey), size, where(section),
                 originOf(data, &section, claim.baseKey));
    }
  }
}

template <class Key, class Config>
void requireUnique(const ProfileSection &section, std::string_view key, std::set<Key> &seen, const Key &value,
                   const Config &describe) {
  // describe is called only when the insert finds a duplicate, so the message is built only on
  // failure.
  if (!seen.insert(value).second)
    section.fail(key, describe() + " is defined twice");
}

} // namespace

ProfileSchema ProfileSchema::core() {
  ProfileSchema schema;
  for (auto section : {machineSection(), cpuidSection(), msrSection(), cmosSection(), pciFunctionSection(),
                       acpiSection(), acpiTableSection(), reservedSection(), traceSection()})
    schema.declare(std::move(section));
  return schema;
}

namespace detail {

void decodeCore(ProfileData &data, const ProfileSchema &schema) {
  // Keyed by leaf and subleaf, with ~0 standing for "no subleaf", a value no 32-bit subleaf can
  // take.
  std::set<std::pair<uint32_t, uint64_t>> cpuidLeaves;
  std::set<uint32_t> msrs;
  std::set<PciAddress> functions;
  // Sections are decoded in file order; list sections append one entry each, and the merged
  // sections update one shared config.
  for (const auto &s : data.sections) {
    if (s.name == "machine") {
      decodeMachine(s, data.machine);
    } else if (s.name == "cpuid") {
      data.cpuid.push_back(decodeCpuid(s));
      const auto &c = data.cpuid.back();
      requireUnique(s, "leaf", cpuidLeaves, std::pair(c.leaf, c.subleaf ? *c.subleaf : ~uint64_t{0}),
                    [&] { return "CPUID leaf " + hex(c.leaf); });
    } else if (s.name == "msr") {
      data.msrs.push_back(decodeMsr(s));
      const uint32_t address = data.msrs.back().address;
      requireUnique(s, "address", msrs, address, [&] { return "MSR " + hex(address); });
    } else if (s.name == "cmos") {
      decodeCmos(s, data.cmos);
    } else if (s.name == "pci.function") {
      data.pciFunctions.push_back(decodePciFunction(s));
      const PciAddress address = data.pciFunctions.back().address;
      requireUnique(s, "bdf", functions, address, [&] { return "PCI function " + address.toString(); });
    } else if (s.name == "acpi") {
      decodeAcpi(s, data.acpi);
    } else if (s.name == "acpi.table") {
      data.acpiTables.push_back(decodeAcpiTable(s));
    } else if (s.name == "memory.reserved") {
      data.reserved.push_back(decodeReserved(s));
    } else if (s.name == "trace") {
      decodeTrace(s, data.trace);
    }
  }
  // The position may equal the table count, which puts the FADT after every extra table; with 2
  // tables, positions 0..2 pass and 3 fails.
  if (data.acpi.fadtPosition > data.acpiTables.size()) {
    const ProfileSection *acpi = data.section("acpi");
    acpi->fail("fadt.position", "position " + std::to_string(data.acpi.fadtPosition) +
                                    " is past the end of the table list (" + std::to_string(data.acpiTables.size()) +
                                    " extra tables)");
  }
  // Runs after every section is decoded, because the RAM, ECAM and ACPI values the checks use can
  // come from sections anywhere in the file.
  checkClaims(data, schema);
}

} // namespace detail

} // namespace vp
