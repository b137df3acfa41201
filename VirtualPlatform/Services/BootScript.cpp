/*
 * Records the I/O, memory and PCI configuration writes that drivers save through the S3 save-state
 * protocol, and plays them back on a modelled S3 resume. The protocol table is a single static
 * object with no machine pointer: each Write call finds the current machine's S3SaveState device,
 * checks the opcode, width, count and target range, unpacks the caller's buffer into one value per
 * unit and appends a BootScriptEntry. install clears the record at every boot and publishes the
 * table only when the profile offers S3. simulateS3Resume copies the record, resets devices,
 * restores bridge bus numbers and then replays the entries in the order they were saved.
 */
#include "VirtualPlatform/Services/BootScript.h"

#include <cstdio>
#include <cstring>

#include <Protocol/S3SaveState.h>

#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/PciEnumeration.h"

namespace vp {

namespace {
const EFI_GUID saveStateGuid = EFI_S3_SAVE_STATE_PROTOCOL_GUID;

// Width codes 0..3 give units of 1 << code bytes, so a code of 4 or more is refused.
constexpr UINTN widthCodes = 4;
constexpr uint16_t extendedRegisterStart = 0x100;
constexpr uint64_t pciConfigBytes = 0x1000;
// The I/O space is 64K ports, so an I/O entry must end at or below 0x10000.
constexpr uint64_t ioPorts = 0x10000;
constexpr uint8_t maxPciDevice = 31;
constexpr uint8_t maxPciFunction = 7;
// More than any driver saves in one entry; keeps a wild count from reading far.
constexpr uint64_t maxEntryBytes = 0x10000;

// Only these three opcodes get past SaveStateWrite; any other opcode returns EFI_UNSUPPORTED
// before the operands are read.
bool knownOp(UINTN op) {
  return op == static_cast<UINTN>(BootScriptOp::IoWrite) || op == static_cast<UINTN>(BootScriptOp::MemWrite) ||
         op == static_cast<UINTN>(BootScriptOp::PciConfigWrite);
}

std::string hex(uint64_t value) {
  // 24 bytes hold "0x", up to 16 hex digits and the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Whether an entry's units stay inside what its opcode can address.
bool targetValid(const BootScriptEntry &entry, uint64_t count) {
  // The product cannot overflow, because SaveStateWrite caps count * width at maxEntryBytes before
  // it calls this.
  uint64_t bytes = count * entry.width;
  switch (entry.op) {
  case BootScriptOp::IoWrite:
    // The subtraction form avoids address + bytes wrapping. At port 0xFFFE, one 2-byte unit fits
    // (2 <= 2) but two do not (4 > 2).
    return entry.address < ioPorts && bytes <= ioPorts - entry.address;
  case BootScriptOp::MemWrite:
    // Holds exactly when address + bytes - 1 does not pass 2^64 - 1. bytes is at least 1 here, so
    // bytes - 1 cannot wrap.
    return bytes - 1 <= ~entry.address;
  case BootScriptOp::PciConfigWrite: {
    auto extended = entry.address >> 32;
    bool lowRegister = extended == 0;
    // A register at 0x100 or above is carried in bits 63:32, and the low byte must then be zero so
    // the two register fields cannot both be set. For example, address 0x00140310 is bus 0, device
    // 0x14, function 3, register 0x10, and a count of 2 with width 4 ends at 0x18, inside the
    // 0x1000-byte space.
    bool highRegister = extended >= extendedRegisterStart && extended < pciConfigBytes && (entry.address & 0xFF) == 0;
    return (lowRegister || highRegister) && entry.pciDevice() <= maxPciDevice &&
           entry.pciFunction() <= maxPciFunction && entry.pciRegister() + bytes <= pciConfigBytes;
  }
  }
  return false;
}

// Null when no machine is current or when the machine has no [s3] device. A call then fails with
// EFI_INVALID_PARAMETER instead of being recorded.
S3SaveState *saveState() {
  Machine *machine = Machine::currentOrNull();
  return machine == nullptr ? nullptr : machine->findDevice<S3SaveState>();
}

// The operands are read here, from the caller's argument list, not through any driver library.
EFI_STATUS EFIAPI SaveStateWrite(const EFI_S3_SAVE_STATE_PROTOCOL *This, UINTN OpCode, ...) {
  S3SaveState *service = saveState();
  if (This == nullptr || service == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!knownOp(OpCode)) {
    return EFI_UNSUPPORTED;
  }
  VA_LIST marker;
  VA_START(marker, OpCode);
  // The width is the protocol's enumeration, a 32-bit value: the rest of its slot is not the caller's.
  UINTN widthCode = VA_ARG(marker, UINT32);
  UINT64 address = VA_ARG(marker, UINT64);
  UINTN count = VA_ARG(marker, UINTN);
  const UINT8 *buffer = VA_ARG(marker, const UINT8 *);
  VA_END(marker);
  // The count is checked against the cap for this width before it is used to size the copy below.
  if (widthCode >= widthCodes || count == 0 || buffer == nullptr || count > (maxEntryBytes >> widthCode)) {
    return EFI_INVALID_PARAMETER;
  }
  BootScriptEntry entry;
  entry.op = static_cast<BootScriptOp>(OpCode);
  entry.width = 1u << widthCode;
  entry.address = address;
  // Range checks run before any value is copied, so a refused call appends nothing.
  if (!targetValid(entry, count)) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN i = 0; i < count; ++i) {
    uint64_t value = 0;
    // value starts at zero and only width bytes are copied into it, so narrow units are
    // zero-extended in the 64-bit slot.
    std::memcpy(&value, buffer + i * entry.width, entry.width);
    entry.values.push_back(value);
  }
  service->append(std::move(entry));
  return EFI_SUCCESS;
}

// Insert, Label and Compare exist only to fill the protocol table; each returns EFI_UNSUPPORTED
// whatever it is given.
EFI_STATUS EFIAPI SaveStateInsert(const EFI_S3_SAVE_STATE_PROTOCOL *, BOOLEAN, EFI_S3_BOOT_SCRIPT_POSITION *, UINTN,
                                  ...) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SaveStateLabel(const EFI_S3_SAVE_STATE_PROTOCOL *, BOOLEAN, BOOLEAN, EFI_S3_BOOT_SCRIPT_POSITION *,
                                 const CHAR8 *) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SaveStateCompare(const EFI_S3_SAVE_STATE_PROTOCOL *, EFI_S3_BOOT_SCRIPT_POSITION,
                                   EFI_S3_BOOT_SCRIPT_POSITION, UINTN *) {
  return EFI_UNSUPPORTED;
}

EFI_S3_SAVE_STATE_PROTOCOL saveStateProtocol = {SaveStateWrite, SaveStateInsert, SaveStateLabel, SaveStateCompare};
} // namespace

void S3SaveState::install(Firmware &firmware) {
  // The record starts empty at every boot, even when the protocol is not offered, so entries from
  // an earlier boot are never replayed.
  entries_.clear();
  if (!offered_) {
    return;
  }
  EFI_HANDLE handle = nullptr;
  firmware.handles().install(&handle, &saveStateGuid, &saveStateProtocol);
}

void registerS3SaveState(ProfileSchema &schema, DeviceRegistry &registry) {
  // Declares a single, non-repeatable [s3] section with one flag key.
  schema.declare({S3SaveState::section, false, {KeyRule::flag("save_state")}, {}});
  registry.add(S3SaveState::section, [](const ProfileSection &s, Machine &) {
    // An [s3] section without save_state still offers the protocol.
    return std::make_unique<S3SaveState>(s.flag("save_state", true));
  });
}

uint16_t BootScriptEntry::pciRegister() const {
  auto extended = static_cast<uint16_t>(address >> 32);
  // The extended field wins when it is 0x100 or above. Otherwise the register is the low byte of
  // the address.
  return extended >= extendedRegisterStart ? extended : static_cast<uint16_t>(address & 0xFF);
}

std::string BootScriptEntry::describe() const {
  std::string text;
  switch (op) {
  case BootScriptOp::IoWrite:
    // Yields text such as "io   w1 0x80 = 0x12".
    text = "io   w" + std::to_string(width) + " " + hex(address);
    break;
  case BootScriptOp::MemWrite:
    text = "mem  w" + std::to_string(width) + " " + hex(address);
    break;
  case BootScriptOp::PciConfigWrite: {
    char where[32];
    // Prints bus:device.function and the register offset, for example "00:14.3 +0x10".
    std::snprintf(where, sizeof where, "%02x:%02x.%x +0x%x", pciBus(), pciDevice(), pciFunction(), pciRegister());
    text = "pci  w" + std::to_string(width) + " " + where;
    break;
  }
  }
  text += " =";
  for (auto value : values)
    text += " " + hex(value);
  return text;
}

std::vector<BootScriptEntry> savedBootScript(Firmware &firmware) {
  auto *service = firmware.machine().findDevice<S3SaveState>();
  return service == nullptr ? std::vector<BootScriptEntry>{} : service->entries();
}

void replayBootScript(Machine &machine, const std::vector<BootScriptEntry> &entries) {
  for (const auto &entry : entries) {
    for (size_t i = 0; i < entry.values.size(); ++i) {
      // Consecutive units go to consecutive addresses, width bytes apart.
      uint64_t step = i * entry.width;
      auto value = entry.values[i];
      switch (entry.op) {
      case BootScriptOp::IoWrite:
        // The port is taken as 16 bits, which matches the range targetValid allows.
        machine.io().write(static_cast<uint16_t>(entry.address + step), static_cast<int>(entry.width),
                           static_cast<uint32_t>(value));
        break;
      case BootScriptOp::MemWrite:
        machine.mmio().write(entry.address + step, static_cast<int>(entry.width), value);
        break;
      case BootScriptOp::PciConfigWrite:
        if (entry.width == 8) {
          // Configuration cycles are at most 32 bits: two of them, low dword first.
          machine.pci().configWrite({entry.pciBus(), entry.pciDevice(), entry.pciFunction()},
                                    static_cast<uint16_t>(entry.pciRegister() + step), 4, static_cast<uint32_t>(value));
          machine.pci().configWrite({entry.pciBus(), entry.pciDevice(), entry.pciFunction()},
                                    static_cast<uint16_t>(entry.pciRegister() + step + 4), 4,
                                    static_cast<uint32_t>(value >> 32));
        } else {
          machine.pci().configWrite({entry.pciBus(), entry.pciDevice(), entry.pciFunction()},
                                    static_cast<uint16_t>(entry.pciRegister() + step), static_cast<int>(entry.width),
                                    static_cast<uint32_t>(value));
        }
        break;
      }
    }
  }
}

// The record is copied before the device reset, and bridge bus numbers are restored before the
// replay, because PCI entries name their targets by bus number.
std::vector<BootScriptEntry> simulateS3Resume(Firmware &firmware) {
  auto &machine = firmware.machine();
  auto entries = savedBootScript(firmware);
  machine.trace().note("s3 resume");
  machine.resetDevices();
  assignBridgeBuses(machine);
  machine.trace().note("s3 resume: replaying " + std::to_string(entries.size()) + " boot-script entries");
  replayBootScript(machine, entries);
  return entries;
}

} // namespace vp
