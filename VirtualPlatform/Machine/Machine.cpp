/*
 * Builds one boot of the platform from a profile and a PersistentState. Members are built in
 * declaration order, so the single-machine slot is claimed before any bus or memory exists, and it
 * is released last on destruction. The constructor body sets up tracing, reserves RAM regions,
 * programs the CPU and CMOS, attaches chipset ports and PCI functions, and builds the ACPI tables.
 * It then counts the boot and creates the profile's devices through the registry. current() and
 * currentOrNull() return the live instance to code that holds no reference to it.
 */
#include "VirtualPlatform/Machine/Machine.h"

#include <atomic>
#include <stdexcept>

namespace vp {

namespace {

// Set only by a Slot's constructor and cleared by its destructor.
std::atomic<Machine *> liveMachine{nullptr};

// Unknown names are skipped without error, and each bus name turns on both its read and write
// kinds, so "pci" enables PciRead and PciWrite.
TraceKinds traceKinds(const std::vector<std::string> &names) {
  TraceKinds kinds;
  for (const auto &name : names) {
    if (name == "io")
      kinds.add(TraceKind::IoRead).add(TraceKind::IoWrite);
    else if (name == "mmio")
      kinds.add(TraceKind::MmioRead).add(TraceKind::MmioWrite);
    else if (name == "pci")
      kinds.add(TraceKind::PciRead).add(TraceKind::PciWrite);
    else if (name == "msr")
      kinds.add(TraceKind::MsrRead).add(TraceKind::MsrWrite);
    else if (name == "smi")
      kinds.add(TraceKind::Smi);
    else if (name == "note")
      kinds.add(TraceKind::Note);
  }
  return kinds;
}

} // namespace

// Claims the slot only when it is empty. If this throws, Slot's destructor never runs, so the live
// Machine's pointer is left in place.
Machine::Slot::Slot(Machine *machine) {
  Machine *expected = nullptr;
  if (!liveMachine.compare_exchange_strong(expected, machine))
    throw std::logic_error("another Machine is still alive");
}

// Clears without checking, and also runs when a later member of a Machine under construction
// throws, so a failed build frees the slot.
Machine::Slot::~Slot() {
  liveMachine.store(nullptr);
}

// Throws instead of returning null; use currentOrNull() where no Machine may exist.
Machine &Machine::current() {
  Machine *machine = liveMachine.load();
  if (machine == nullptr)
    throw std::logic_error("no Machine is alive");
  return *machine;
}

Machine *Machine::currentOrNull() {
  return liveMachine.load();
}

Machine::Machine(const ProfileData &profile, PersistentState &state, const DeviceRegistry &devices)
    : slot_(this), profile_(profile), state_(state),
      clock_(profile.machine.tscHz, profile.machine.watchdogSeconds * nsPerSecond), trace_(clock_),
      memory_(profile.machine.ramBase, profile.machine.ramTop, profile.machine.highRamBase,
              profile.machine.highRamBase + profile.machine.highRamSize),
      io_(trace_, clock_), mmio_(trace_, clock_, &memory_), cpu_(clock_, trace_), cmos_(state.cmos, state.cmosExtended),
      postCodes_(trace_), pci_(trace_) {
  // Tracing is configured before the set-up steps below, so their accesses already follow the
  // profile's kinds and limit.
  trace_.setEnabled(profile_.trace.enabled);
  trace_.setKinds(traceKinds(profile_.trace.kinds));
  trace_.setLimit(static_cast<size_t>(profile_.trace.limit));
  // The callback reads trace_ each time it is called, so it describes the last record at that
  // moment, not at construction.
  clock_.setDiagnostic([this] {
    const auto &records = trace_.records();
    return records.empty() ? std::string("nothing traced") : "last traced: " + Trace::format(records.back());
  });

  reserveMemory();
  setUpCpu();
  setUpChipset();
  addPciFunctions();
  acpi_.emplace(memory_, profile_.acpi, profile_.acpiTables, profile_.name);
  // Counted before devices are built, so when the count was 0, firstBoot() is already true inside
  // device factories.
  ++state_.boots;

  // Sections with no registered factory are skipped silently. Devices are added in profile order,
  // which is the order findDevices and resetDevices follow.
  for (const auto &section : profile_.sections)
    if (const DeviceFactory *factory = devices.find(section.name))
      addDevice((*factory)(section, *this));
}

Machine::~Machine() = default;

void Machine::reserveMemory() {
  const auto &m = profile_.machine;
  // Reserved only when part of the legacy area falls within RAM.
  const auto legacy = layout::legacyAreaIn(m.ramBase, m.ramTop);
  if (!legacy.empty())
    memory_.reserve(legacy.base, legacy.top - legacy.base, layout::memoryTypeReserved, "legacy area");
  const auto &acpi = profile_.acpi;
  // The ACPI region is split: its first AcpiTables::nvsSize bytes become NVS, and the rest,
  // regionSize minus nvsSize, become reclaimable table memory.
  memory_.reserve(acpi.regionBase, AcpiTables::nvsSize, layout::memoryTypeAcpiNvs, "acpi nvs");
  memory_.reserve(acpi.regionBase + AcpiTables::nvsSize, acpi.regionSize - AcpiTables::nvsSize,
                  layout::memoryTypeAcpiReclaim, "acpi tables");
  for (const auto &region : profile_.reserved)
    memory_.reserve(region.base, region.size, region.memoryType, region.name);
}

void Machine::setUpCpu() {
  const auto &m = profile_.machine;
  cpu_.setIdentity(m.cpuVendor, m.cpuFamily, m.cpuModel, m.cpuStepping);
  for (const auto &leaf : profile_.cpuid) {
    const CpuidRegs regs{leaf.eax, leaf.ebx, leaf.ecx, leaf.edx};
    if (leaf.subleaf)
      cpu_.setCpuid(leaf.leaf, *leaf.subleaf, regs);
    else
      cpu_.setCpuid(leaf.leaf, regs);
  }
  for (const auto &msr : profile_.msrs)
    cpu_.defineMsr(msr.address, msr.value);
}

void Machine::setUpChipset() {
  // Presets are laid down once per PersistentState, because the flag persists with the CMOS bytes;
  // later boots keep whatever was written since.
  if (!state_.cmosInitialized) {
    for (const auto &[index, value] : profile_.cmos.standard)
      state_.cmos[index] = value;
    for (const auto &[index, value] : profile_.cmos.extended)
      state_.cmosExtended[index] = value;
    state_.cmosInitialized = true;
  }
  cmos_.attach(io_);
  reset_.attach(io_);
  postCodes_.attach(io_);
  pci_.attach(io_, mmio_, profile_.machine.ecamBase, profile_.machine.ecamBuses);
}

void Machine::addPciFunctions() {
  for (const auto &config : profile_.pciFunctions) {
    auto function = std::make_unique<PciConfigSpace>(config.vendor, config.device, config.classCode, config.revision,
                                                     config.headerType);
    // set32 writes raw bytes past the write masks, so profiles can preset read-only registers. The
    // masks come afterwards, per 4-byte register, and override the constructor's defaults.
    for (const auto &[offset, value] : config.registers)
      function->set32(offset, value);
    for (const auto &[offset, mask] : config.writeMasks)
      function->setWriteMask(offset, 4, mask);
    pci_.add(config.address, std::move(function));
  }
}

Device &Machine::addDevice(std::unique_ptr<Device> device) {
  if (!device)
    throw std::invalid_argument("Machine::addDevice: null device");
  // Kept even if attach throws: it may already have claimed ranges.
  Device &added = *devices_.emplace_back(std::move(device));
  added.attach(*this);
  added.reset();
  // The reference stays valid as devices_ grows, since the vector holds pointers.
  return added;
}

// Linear search that returns the first device added under that name, or null.
Device *Machine::device(std::string_view name) const {
  for (const auto &device : devices_)
    if (device->name() == name)
      return device.get();
  return nullptr;
}

void Machine::resetDevices() {
  for (const auto &device : devices_)
    device->reset();
}

} // namespace vp
