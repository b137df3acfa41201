/*
 * A UEFI-style environment is assembled here on top of a Machine. The constructor registers the
 * single running instance and links the console, events and handle database to each other. It also
 * fills a host bridge of port, MMIO, MSR, CPUID, TSC, SMI and halt callbacks, then builds the
 * system, boot and runtime tables and publishes ACPI. Memory services go through the Machine's
 * allocator: every change bumps the memory map key, pools are tracked by address, and misuse is
 * recorded as diagnostics. run turns BootEnded and RunFault exceptions into a BootOutcome, and
 * Platform builds a fresh Firmware on each boot.
 */
#include "VirtualPlatform/Services/Firmware.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <Guid/Acpi.h>
#include <Guid/PartitionType.h>

#include "VirtualPlatform/Devices/Uart16550.h"
#include "VirtualPlatform/Services/FirmwareDevice.h"
#include "VirtualPlatform/Services/Checksum.h"
#include "VirtualPlatform/Services/Glue.h"
#include "VirtualPlatform/Services/Guid.h"
#include "VirtualPlatform/Services/Text.h"

namespace vp {

namespace {
// Set by the constructor and cleared by the destructor; current() throws while it is null.
Firmware *gCurrent = nullptr;

const EFI_GUID acpi10Guid = ACPI_10_TABLE_GUID;
const EFI_GUID acpi20Guid = EFI_ACPI_20_TABLE_GUID;
const EFI_GUID devicePathGuid = EFI_DEVICE_PATH_PROTOCOL_GUID;
const EFI_GUID simpleFileSystemGuid = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID;
const EFI_GUID espGuid = EFI_PART_TYPE_EFI_SYSTEM_PART_GUID;
const EFI_GUID textInGuid = EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID;
const EFI_GUID textOutGuid = EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID;

constexpr uint64_t pageBytes = EFI_PAGE_SIZE;
constexpr uint32_t memoryDescriptorSize = 48; // larger than the structure, as callers must step by the reported size
constexpr uint64_t nsPerMicrosecond = 1000;
// Default RTC: the virtual clock starts at this wall time unless the profile sets another.
constexpr uint64_t defaultRtcEpochSeconds = 1796947200; // 2026-12-12 00:00:00 UTC

// Rounds up to whole pages and never returns zero: 0 bytes gives 1 page, and 4097 bytes give 2
// pages.
uint64_t pagesFor(uint64_t bytes) {
  return std::max<uint64_t>(1, (bytes + pageBytes - 1) / pageBytes);
}

// Types below EfiMaxMemoryType are allowed except the three listed. At or above it, only values
// from 0x70000000 up pass, so the gap between the two is rejected.
bool isValidMemoryType(uint32_t type) {
  return type < EfiMaxMemoryType
             ? (type != EfiConventionalMemory && type != EfiPersistentMemory && type != EfiUnacceptedMemoryType)
             : type >= 0x70000000u;
}

// These are the types leaks() reports; runtime and other types are never counted as leaks.
bool isBootServicesType(uint32_t type) {
  return type == EfiBootServicesData || type == EfiBootServicesCode || type == EfiLoaderData || type == EfiLoaderCode;
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// The device bridges ignore their context and reach the machine through Machine::current(). The
// SMI and halt bridges use the context, which the constructor sets to this Firmware.
UINT32 bridgeIoRead(void *, UINT16 port, UINT8 width) {
  return Machine::current().io().read(port, width);
}
void bridgeIoWrite(void *, UINT16 port, UINT8 width, UINT32 value) {
  Machine::current().io().write(port, width, value);
}
UINT64 bridgeMmioRead(void *, UINT64 address, UINT8 width) {
  return Machine::current().mmio().read(address, width);
}
void bridgeMmioWrite(void *, UINT64 address, UINT8 width, UINT64 value) {
  Machine::current().mmio().write(address, width, value);
}
UINT64 bridgeReadMsr(void *, UINT32 index) {
  return Machine::current().cpu().readMsr(index);
}
void bridgeWriteMsr(void *, UINT32 index, UINT64 value) {
  Machine::current().cpu().writeMsr(index, value);
}
void bridgeCpuid(void *, UINT32 leaf, UINT32 subleaf, UINT32 registers[4]) {
  Machine::current().cpu().cpuid(leaf, subleaf, std::span<uint32_t, 4>(registers, 4));
}
UINT64 bridgeReadTsc(void *) {
  return Machine::current().cpu().readTsc();
}
void bridgeCpuPause(void *) {
  // A pause costs the same virtual time as a TSC read, so a spin loop on pause still moves the
  // clock.
  Machine::current().clock().advance(AccessCost::tscReadNs);
}
void bridgeSoftwareSmi(void *context, UINT16 port, UINT32 registers[6]) {
  static_cast<Firmware *>(context)->softwareSmi(port, registers);
}
void bridgeHalt(void *context, const CHAR8 *reason) {
  auto *firmware = static_cast<Firmware *>(context);
  // A null reason becomes "halt". The thrown fault names the current owner and ends the run
  // through run().
  throw RunFault{firmware->currentOwner() + ": " + (reason ? reason : "halt")};
}
} // namespace

/// The SMI command port: a byte written there raises an SMI. Writes that come
/// from SoftwareSmiTrigger carry all six registers; a plain port write only AL.
class Firmware::SmiPort : public IoDevice {
public:
  explicit SmiPort(Firmware &firmware) : firmware_(firmware) {}
  // A read returns the last byte written to the port.
  uint32_t ioRead(uint16_t, int) override { return last_; }
  void ioWrite(uint16_t, int, uint32_t value) override {
    // A plain port write leaves every register zero except AL.
    std::array<uint32_t, 6> registers{};
    if (pending_ != nullptr) {
      std::copy(pending_, pending_ + 6, registers.begin());
    }
    // Only the low byte of the first register is replaced. Example: 0x1234ABCD with 0x5A written
    // becomes 0x1234AB5A.
    registers[0] = (registers[0] & ~0xFFu) | (value & 0xFF);
    last_ = value & 0xFF;
    // The trace record captures the registers before the handler runs and again after it.
    SmiRegisters record;
    record.in = registers;
    if (firmware_.smiHandler_) {
      firmware_.smiHandler_(registers);
    }
    record.out = registers;
    firmware_.machine().trace().smi(record);
    // The handler's changes flow back only to a SoftwareSmiTrigger caller, whose array pending_
    // points at.
    if (pending_ != nullptr) {
      std::copy(registers.begin(), registers.end(), pending_);
    }
  }
  // Non-null only for the duration of a single softwareSmi write.
  uint32_t *pending_ = nullptr;

private:
  Firmware &firmware_;
  uint32_t last_ = 0;
};

std::vector<std::filesystem::path> ModuleCatalog::defaultDirs() {
  std::vector<std::filesystem::path> dirs;
  // The environment directory is listed before the build-time one, so it is searched first. With
  // neither present the list is empty.
  if (const char *env = std::getenv("VP_MODULES_DIR")) {
    dirs.emplace_back(env);
  }
#ifdef VP_DEFAULT_MODULES_DIR
  dirs.emplace_back(VP_DEFAULT_MODULES_DIR);
#endif
  return dirs;
}

std::filesystem::path ModuleCatalog::find(const std::string &name) const {
  for (const auto &dir : dirs_) {
    // The first directory holding name.so wins; an empty path means no directory has the module.
    auto candidate = dir / (name + ".so");
    if (std::filesystem::exists(candidate)) {
      return candidate;
    }
  }
  return {};
}

Firmware &Firmware::current() {
  if (gCurrent == nullptr) {
    throw std::logic_error("no firmware is running");
  }
  return *gCurrent;
}

Firmware::Firmware(const ProfileData &profile, PlatformState &state, ModuleCatalog modules)
    : state_(state), machine_(std::make_unique<Machine>(profile, state.machine)), modules_(std::move(modules)),
      handles_([this](EFI_EVENT event) { events_.signal(event); }),
      events_(machine_->clock(), [](const std::string &why) { throw RunFault{why}; }), variables_(state.nvVariables) {
  // This is checked before gCurrent is set, so a rejected second instance leaves the running one
  // registered.
  if (gCurrent != nullptr) {
    throw std::logic_error("a firmware instance is already running");
  }
  gCurrent = this;
  // Closing an event also removes it from the handle database's registrations.
  events_.onClose = [this](EFI_EVENT event) { handles_.forgetEvent(event); };
  conIn_.connect(machine_->clock(), [this](const std::string &why) {
    // Host code driving a module (a front-end's stand-in) names no image.
    throw RunFault{running_.empty() ? why : currentOwner() + ": " + why};
  });
  // A wait that finds nothing armed asks awaitKey whether a terminal may still supply the key.
  events_.onIdle = [this](std::span<const EFI_EVENT> waited) { return awaitKey(waited); };
  bridge_ = VP_HOST_BRIDGE{VP_HOST_BRIDGE_VERSION,
                           this,
                           &bridgeIoRead,
                           &bridgeIoWrite,
                           &bridgeMmioRead,
                           &bridgeMmioWrite,
                           &bridgeReadMsr,
                           &bridgeWriteMsr,
                           &bridgeCpuid,
                           &bridgeReadTsc,
                           &bridgeCpuPause,
                           &bridgeSoftwareSmi,
                           &bridgeHalt};
  uartOwned_ = std::make_unique<Uart16550>();
  uart_ = uartOwned_.get();
  uart_->attach(machine_->io());
  // The SMI command port comes from the ACPI profile. A value of 0 claims no SMI device, and
  // softwareSmi then performs only the plain write.
  smiPort_ = static_cast<uint16_t>(profile.acpi.smiCmd);
  if (smiPort_ != 0) {
    smiDevice_ = std::make_unique<SmiPort>(*this);
    machine_->io().claim(smiPort_, 1, *smiDevice_, IoClaimOptions{"smi-command", 1, true});
  }
  // Order matters here. The RTC base is set before applyProfile so the profile can override it.
  // The tables are built before publishAcpi, which edits st_. Devices install last, once the
  // tables are complete.
  rtcBaseSeconds_ = defaultRtcEpochSeconds;
  buildTables();
  publishAcpi();
  applyProfile(profile);
  for (auto *device : machine_->findDevices<FirmwareDevice>()) {
    device->install(*this);
  }
}

Firmware::~Firmware() {
  // Images are released in reverse load order, and the instance is unregistered last.
  for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
    releaseImage(**it);
  }
  volumes_.clear();
  gCurrent = nullptr;
}

void *Firmware::firmwareAlloc(size_t bytes, EFI_MEMORY_TYPE type) {
  // MaxAddress with 0xFFFFFFFF keeps firmware tables below 4 GiB. firmwareOwner makes leaks() skip
  // them. Memory is zeroed, and failure ends the run.
  uint64_t address = 0xFFFFFFFF;
  if (machine_->memory().allocate(AllocKind::MaxAddress, type, pagesFor(bytes), address, firmwareOwner) !=
      AllocStatus::Ok) {
    throw RunFault{"firmware: out of memory for its own tables"};
  }
  auto *pointer = machine_->memory().at(address, bytes);
  std::memset(pointer, 0, bytes);
  return pointer;
}

void Firmware::updateTableCrc(EFI_TABLE_HEADER *header, size_t size) {
  // The CRC is computed over the header with its own CRC32 field set to zero.
  header->CRC32 = 0;
  header->CRC32 = crc32(reinterpret_cast<const uint8_t *>(header), size);
}

void Firmware::buildTables() {
  st_ = static_cast<EFI_SYSTEM_TABLE *>(firmwareAlloc(sizeof(EFI_SYSTEM_TABLE), EfiRuntimeServicesData));
  bs_ = static_cast<EFI_BOOT_SERVICES *>(firmwareAlloc(sizeof(EFI_BOOT_SERVICES), EfiBootServicesData));
  rt_ = static_cast<EFI_RUNTIME_SERVICES *>(firmwareAlloc(sizeof(EFI_RUNTIME_SERVICES), EfiRuntimeServicesData));
  // The copy includes the terminator at 2 bytes per UTF-16 unit, so "AB" takes 6 bytes.
  auto *vendor = static_cast<CHAR16 *>(firmwareAlloc((vendor_.size() + 1) * 2, EfiRuntimeServicesData));
  std::memcpy(vendor, vendor_.c_str(), (vendor_.size() + 1) * 2);
  // The services are filled before the headers and CRCs, so each CRC covers the final contents.
  fillBootServices(*bs_);
  fillRuntimeServices(*rt_);
  bs_->Hdr = {EFI_BOOT_SERVICES_SIGNATURE, EFI_BOOT_SERVICES_REVISION, sizeof(EFI_BOOT_SERVICES), 0, 0};
  rt_->Hdr = {EFI_RUNTIME_SERVICES_SIGNATURE, EFI_RUNTIME_SERVICES_REVISION, sizeof(EFI_RUNTIME_SERVICES), 0, 0};
  updateTableCrc(&bs_->Hdr, sizeof *bs_);
  updateTableCrc(&rt_->Hdr, sizeof *rt_);

  // One handle carries both console protocols, as a console splitter's does.
  EFI_EVENT waitForKey = nullptr;
  // WaitForKey is a wait-type event at TPL_NOTIFY, and check runs waitForKeyNotify every time a
  // caller polls it. It is created before the protocols are installed so ConIn is published with
  // the event already set.
  events_.create(EVT_NOTIFY_WAIT, TPL_NOTIFY, &waitForKeyNotify, this, nullptr, &waitForKey, firmwareOwner);
  conIn_.setWaitEvent(waitForKey);
  handles_.install(&consoleHandle_, &textInGuid, conIn_.protocol());
  handles_.install(&consoleHandle_, &textOutGuid, conOut_.protocol());

  st_->Hdr = {EFI_SYSTEM_TABLE_SIGNATURE, EFI_SYSTEM_TABLE_REVISION, sizeof(EFI_SYSTEM_TABLE), 0, 0};
  st_->FirmwareVendor = vendor;
  st_->FirmwareRevision = 0x00010000;
  st_->ConsoleInHandle = consoleHandle_;
  st_->ConIn = conIn_.protocol();
  st_->ConsoleOutHandle = consoleHandle_;
  st_->ConOut = conOut_.protocol();
  st_->StandardErrorHandle = consoleHandle_;
  st_->StdErr = conOut_.protocol();
  st_->RuntimeServices = rt_;
  st_->BootServices = bs_;
  // The system table CRC comes last, after every field is set.
  updateTableCrc(&st_->Hdr, sizeof *st_);
}

void Firmware::publishAcpi() {
  auto &acpi = machine_->acpi();
  // Each RSDP is published only when the ACPI builder produced one, i.e. its address is nonzero.
  if (acpi.rsdp1Address() != 0) {
    installConfigurationTable(&acpi10Guid, reinterpret_cast<void *>(acpi.rsdp1Address()));
  }
  if (acpi.rsdp2Address() != 0) {
    installConfigurationTable(&acpi20Guid, reinterpret_cast<void *>(acpi.rsdp2Address()));
  }
}

EFI_STATUS Firmware::installConfigurationTable(const EFI_GUID *guid, void *table) {
  if (guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // A null table removes the GUID, or returns EFI_NOT_FOUND if the GUID is absent. A known GUID is
  // replaced and a new one appended. Every call allocates a fresh array; an empty result stores a
  // null pointer with a count of 0.
  std::vector<EFI_CONFIGURATION_TABLE> entries(st_->ConfigurationTable,
                                               st_->ConfigurationTable + st_->NumberOfTableEntries);
  auto it = std::find_if(entries.begin(), entries.end(), [&](auto &e) { return sameGuid(e.VendorGuid, *guid); });
  if (table == nullptr) {
    if (it == entries.end()) {
      return EFI_NOT_FOUND;
    }
    entries.erase(it);
  } else if (it != entries.end()) {
    it->VendorTable = table;
  } else {
    entries.push_back(EFI_CONFIGURATION_TABLE{*guid, table});
  }
  // The old array stays valid: callers may still hold it while walking.
  auto *array = entries.empty() ? nullptr
                                : static_cast<EFI_CONFIGURATION_TABLE *>(firmwareAlloc(
                                      entries.size() * sizeof(EFI_CONFIGURATION_TABLE), EfiRuntimeServicesData));
  if (array != nullptr) {
    std::copy(entries.begin(), entries.end(), array);
  }
  st_->ConfigurationTable = array;
  st_->NumberOfTableEntries = entries.size();
  updateTableCrc(&st_->Hdr, sizeof *st_);
  return EFI_SUCCESS;
}

Volume &Firmware::addVolume(VolumeConfig config) {
  // The volume index is the count before the push, so the first volume gets 0. The ESP GUID is
  // installed with a null interface only as a marker on the same handle.
  auto volume = std::make_unique<Volume>(std::move(config), static_cast<uint32_t>(volumes_.size()));
  EFI_HANDLE handle = nullptr;
  handles_.install(&handle, &devicePathGuid, volume->devicePath());
  handles_.install(&handle, &simpleFileSystemGuid, volume->protocol());
  if (volume->config().esp) {
    handles_.install(&handle, &espGuid, nullptr);
  }
  volume->handle = handle;
  volumes_.push_back(std::move(volume));
  return *volumes_.back();
}

std::string Firmware::serialOutput() const {
  return uart_->output();
}

void Firmware::diagnose(std::string text) {
  machine_->trace().note("diagnostic: " + text);
  diagnostics_.push_back(std::move(text));
}

// A wait that includes the key event with nothing else due: a terminal can still give the key, a script cannot.
bool Firmware::awaitKey(std::span<const EFI_EVENT> waited) {
  EFI_EVENT waitForKey = conIn_.protocol()->WaitForKey;
  if (std::find(waited.begin(), waited.end(), waitForKey) == waited.end()) {
    return false;
  }
  // With no live terminal, or with a terminal that gave no key within liveWaitMs and has sat idle
  // past the limit, starve ends the run. Otherwise true lets the wait step the clock and poll
  // again.
  if (!conIn_.live() || (!conIn_.keyReady(ConsoleIn::liveWaitMs) && conIn_.liveIdleOver())) {
    conIn_.starve("WaitForEvent on ConIn.WaitForKey");
  }
  return true;
}

// Calls made outside any image (the host side of a test or tool) are attributed to it, not to the firmware.
std::string Firmware::currentOwner() const {
  return running_.empty() ? "host" : running_.back();
}

void Firmware::softwareSmi(uint16_t port, uint32_t registers[6]) {
  if (smiDevice_ && port == smiPort_) {
    // pending_ is set only around this one write, so SmiPort reads and writes back the caller's
    // six registers.
    smiDevice_->pending_ = registers;
    machine_->io().write(port, 1, registers[0] & 0xFF);
    smiDevice_->pending_ = nullptr;
    return;
  }
  // A port nobody listens on: the write happens, no SMI, registers unchanged.
  machine_->io().write(port, 1, registers[0] & 0xFF);
}

EFI_STATUS Firmware::allocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                   EFI_PHYSICAL_ADDRESS *memory) {
  if (memory == nullptr) {
    diagnose(currentOwner() + ": AllocatePages with a null Memory pointer");
    return EFI_INVALID_PARAMETER;
  }
  if (type >= MaxAllocateType || !isValidMemoryType(memoryType)) {
    return EFI_INVALID_PARAMETER;
  }
  // A zero page count is rejected here, before the allocator is reached.
  if (pages == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (type == AllocateAddress && (*memory & EFI_PAGE_MASK) != 0) {
    return EFI_NOT_FOUND;
  }
  // AllocateMaxAddress passes *memory as the upper bound, AllocateAddress as the exact base, and
  // AllocateAnyPages starts from 0.
  AllocKind kind = type == AllocateAnyPages     ? AllocKind::Any
                   : type == AllocateMaxAddress ? AllocKind::MaxAddress
                                                : AllocKind::Address;
  uint64_t address = type == AllocateAnyPages ? 0 : *memory;
  switch (machine_->memory().allocate(kind, memoryType, pages, address, currentOwner())) {
  case AllocStatus::Ok:
    *memory = address;
    // Every change to the map bumps the key, so ExitBootServices with a key from an earlier
    // GetMemoryMap fails.
    ++memoryMapKey_;
    return EFI_SUCCESS;
  case AllocStatus::OutOfResources:
    return EFI_OUT_OF_RESOURCES;
  case AllocStatus::NotFound:
    return EFI_NOT_FOUND;
  default:
    return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS Firmware::freePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  if ((memory & EFI_PAGE_MASK) != 0) {
    diagnose(currentOwner() + ": FreePages(" + hex(memory) + ") of an address that is not page aligned");
    return EFI_INVALID_PARAMETER;
  }
  // Pool addresses must go through FreePool, which also drops the pools_ entry.
  if (pools_.count(memory) != 0) {
    diagnose(currentOwner() + ": FreePages(" + hex(memory) + ") of a pool allocation");
    return EFI_NOT_FOUND;
  }
  if (machine_->memory().free(memory, pages) != AllocStatus::Ok) {
    diagnose(currentOwner() + ": FreePages(" + hex(memory) + ", " + std::to_string(pages) +
             ") of pages that were not allocated so (double free?)");
    return EFI_NOT_FOUND;
  }
  ++memoryMapKey_;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::allocatePool(EFI_MEMORY_TYPE type, UINTN size, void **buffer) {
  if (buffer == nullptr) {
    diagnose(currentOwner() + ": AllocatePool with a null Buffer pointer");
    return EFI_INVALID_PARAMETER;
  }
  if (!isValidMemoryType(type)) {
    return EFI_INVALID_PARAMETER;
  }
  // Each pool occupies whole pages, so a 1-byte pool takes one page. pools_ keeps the requested
  // size for leak reports.
  uint64_t pages = pagesFor(size);
  uint64_t address = 0;
  if (machine_->memory().allocate(AllocKind::Any, type, pages, address, currentOwner()) != AllocStatus::Ok) {
    *buffer = nullptr;
    return EFI_OUT_OF_RESOURCES;
  }
  pools_[address] = Pool{size, pages, static_cast<uint32_t>(type), currentOwner()};
  ++memoryMapKey_;
  *buffer = reinterpret_cast<void *>(address);
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::freePool(void *buffer) {
  auto address = reinterpret_cast<uint64_t>(buffer);
  auto it = pools_.find(address);
  // The "double free?" hint is added only for a non-null pointer that is not a live pool.
  if (buffer == nullptr || it == pools_.end()) {
    diagnose(currentOwner() + ": FreePool(" + hex(address) + ") of memory that is not an allocated pool" +
             (buffer == nullptr ? "" : " (double free?)"));
    return EFI_INVALID_PARAMETER;
  }
  machine_->memory().free(address, it->second.pages);
  pools_.erase(it);
  ++memoryMapKey_;
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::getMemoryMap(UINTN *size, EFI_MEMORY_DESCRIPTOR *map, UINTN *key, UINTN *descriptorSize,
                                  uint32_t *version) {
  if (size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto ranges = machine_->memory().map();
  UINTN needed = ranges.size() * memoryDescriptorSize;
  if (descriptorSize != nullptr) {
    *descriptorSize = memoryDescriptorSize;
  }
  if (version != nullptr) {
    *version = EFI_MEMORY_DESCRIPTOR_VERSION;
  }
  // The size check comes before the null-map check, so a caller can learn the needed size with
  // *size 0 and a null map. Example: 12 ranges need 576 bytes.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (map == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *out = reinterpret_cast<uint8_t *>(map);
  for (const auto &range : ranges) {
    EFI_MEMORY_DESCRIPTOR d{};
    // Free ranges are reported as conventional memory; allocated ones keep their allocation type.
    d.Type = range.state == RangeState::Free ? static_cast<uint32_t>(EfiConventionalMemory) : range.memoryType;
    d.PhysicalStart = range.base;
    d.NumberOfPages = range.pages;
    d.Attribute = 0xF; // UC | WC | WT | WB
    // Each 48-byte slot is zeroed before the descriptor is copied in, so the bytes past the
    // structure read as zero.
    std::memset(out, 0, memoryDescriptorSize);
    std::memcpy(out, &d, sizeof d);
    out += memoryDescriptorSize;
  }
  *size = needed;
  if (key != nullptr) {
    *key = memoryMapKey_;
  }
  return EFI_SUCCESS;
}

void Firmware::stall(uint64_t microseconds) {
  // Example: 1500 µs advances the clock 1,500,000 ns, and the tick then fires any timers due by
  // then.
  machine_->clock().advance(microseconds * nsPerMicrosecond);
  events_.tick();
}

EFI_STATUS Firmware::getTime(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities) {
  if (time == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  uint64_t ns = machine_->clock().now();
  // Wall time is base plus offset plus whole elapsed virtual seconds, broken into UTC. Nanosecond
  // and daylight fields stay zero.
  std::time_t seconds = static_cast<std::time_t>(rtcBaseSeconds_ + rtcOffsetSeconds_ + ns / 1'000'000'000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  *time = EFI_TIME{};
  time->Year = static_cast<UINT16>(parts.tm_year + 1900);
  time->Month = static_cast<UINT8>(parts.tm_mon + 1);
  time->Day = static_cast<UINT8>(parts.tm_mday);
  time->Hour = static_cast<UINT8>(parts.tm_hour);
  time->Minute = static_cast<UINT8>(parts.tm_min);
  time->Second = static_cast<UINT8>(parts.tm_sec);
  time->TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  if (capabilities != nullptr) {
    *capabilities = EFI_TIME_CAPABILITIES{1, 50000000, FALSE};
  }
  return EFI_SUCCESS;
}

EFI_STATUS Firmware::setTime(const EFI_TIME *time) {
  if (time == nullptr || time->Year < 1900 || time->Year > 9999 || time->Month < 1 || time->Month > 12 ||
      time->Day < 1 || time->Day > 31 || time->Hour > 23 || time->Minute > 59 || time->Second > 59) {
    return EFI_INVALID_PARAMETER;
  }
  std::tm parts{};
  parts.tm_year = time->Year - 1900;
  parts.tm_mon = time->Month - 1;
  parts.tm_mday = time->Day;
  parts.tm_hour = time->Hour;
  parts.tm_min = time->Minute;
  parts.tm_sec = time->Second;
  // The offset is taken against base plus clock, so getTime later returns the set time plus
  // elapsed time. Example: base+clock at 1000 s and wanted 1600 s give an offset of 600, and 5 s
  // later getTime reports 1605.
  int64_t wanted = timegm(&parts);
  int64_t now = static_cast<int64_t>(rtcBaseSeconds_ + machine_->clock().now() / 1'000'000'000);
  rtcOffsetSeconds_ = wanted - now;
  return EFI_SUCCESS;
}

void Firmware::resetSystem(EFI_RESET_TYPE type, EFI_STATUS status) {
  static const ResetType map[] = {ResetType::Cold, ResetType::Warm, ResetType::Shutdown, ResetType::PlatformSpecific};
  // The EFI reset type indexes the table, and any value past platform-specific maps to a cold
  // reset. The throw means this never returns to the caller.
  ResetType reset = type <= EfiResetPlatformSpecific ? map[type] : ResetType::Cold;
  machine_->trace().note("ResetSystem by " + currentOwner());
  throw BootEnded{reset, "ResetSystem by " + currentOwner() + " (status " + hex(status) + ")"};
}

EFI_STATUS Firmware::exitBootServices(EFI_HANDLE image, UINTN key) {
  if (this->image(image) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Any allocation or free since the caller's last GetMemoryMap changes the key and makes this
  // fail.
  if (key != memoryMapKey_) {
    return EFI_INVALID_PARAMETER;
  }
  exitedBootServices_ = true;
  return EFI_SUCCESS;
}

std::vector<LeakRecord> Firmware::leaks() const {
  std::vector<LeakRecord> out;
  for (const auto &allocation : machine_->memory().allocations()) {
    if (allocation.owner == firmwareOwner || !isBootServicesType(allocation.memoryType)) {
      continue;
    }
    // Images' own pages are the loader's, not the driver's.
    bool isImage =
        std::any_of(images_.begin(), images_.end(), [&](auto &i) { return i->imageBase == allocation.address; });
    if (isImage) {
      continue;
    }
    auto pool = pools_.find(allocation.address);
    LeakRecord record;
    record.address = allocation.address;
    record.memoryType = allocation.memoryType;
    record.owner = allocation.owner;
    record.pool = pool != pools_.end();
    // Pools report their requested byte size; page allocations report pages times the page size.
    record.bytes = record.pool ? pool->second.bytes : allocation.pages * pageBytes;
    out.push_back(record);
  }
  return out;
}

BootOutcome Firmware::run(const std::function<void()> &body) {
  BootOutcome outcome;
  try {
    body();
    // Devices are told of the return only when the body finishes normally. Only BootEnded and
    // RunFault are caught here.
    for (auto *device : machine_->findDevices<FirmwareDevice>())
      device->returnedToFirmware();
  } catch (const BootEnded &ended) {
    outcome.kind = BootOutcome::Kind::Reset;
    outcome.reset = ended.type;
    outcome.reason = ended.reason;
    // Resets are appended to the shared platform state, which outlives this Firmware across boots.
    state_.resets.push_back(ended.reason);
  } catch (const RunFault &fault) {
    outcome.kind = BootOutcome::Kind::Fault;
    outcome.reason = fault.diagnostic;
  }
  running_.clear();
  return outcome;
}

Platform::Platform(ProfileData profile, ModuleCatalog modules)
    : profile_(std::move(profile)), modules_(std::move(modules)) {
  registerPlatformComponents();
}

Firmware &Platform::boot() {
  // The old instance must be destroyed first, because a constructor that finds gCurrent still set
  // throws.
  firmware_.reset();
  firmware_ = std::make_unique<Firmware>(profile_, state_, modules_);
  return *firmware_;
}

} // namespace vp
