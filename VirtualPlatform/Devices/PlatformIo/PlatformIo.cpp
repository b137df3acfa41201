/*
 * Gives firmware code two I/O protocols backed by the machine: PCI configuration reads through the
 * root bridge protocol and port reads through the CPU I/O protocol. Every other protocol slot
 * returns EFI_UNSUPPORTED. Both tables are static and are installed by PlatformIo::install
 * according to the profile flags. The same device answers reads of strap ports on the machine's
 * I/O bus and counts each successful protocol read.
 */
#include "VirtualPlatform/Devices/PlatformIo/PlatformIo.h"

#include <Protocol/CpuIo.h>
#include <Protocol/PciRootBridgeIo.h>
#include <Uefi.h>

#include "VirtualPlatform/Machine/Machine.h"
#include "VirtualPlatform/Profiles/ProfileSchema.h"
#include "VirtualPlatform/Services/Firmware.h"

namespace vp {

namespace {

const EFI_GUID rootBridgeGuid = EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
const EFI_GUID cpuIoGuid = EFI_CPU_IO_PROTOCOL_GUID;
constexpr uint64_t wordMax = 0xFFFF;

// Looked up on each call so the read is counted on the current machine's device, if it has one.
PlatformIo *live() {
  Machine *machine = Machine::currentOrNull();
  return machine == nullptr ? nullptr : machine->findDevice<PlatformIo>();
}

/// Bytes per element of the plain widths (8 to 64 bits); 0 for FIFO and fill widths.
unsigned elementBytes(unsigned width) {
  // Widths 0 to 3 give 1, 2, 4 and 8 bytes; larger widths give 0.
  return width <= 3 ? 1u << width : 0u;
}

/// Count elements of the width from consecutive ports (config registers) into Buffer.
template <class Reader> EFI_STATUS readElements(unsigned width, UINTN count, VOID *buffer, Reader read) {
  unsigned bytes = elementBytes(width);
  // Eight-byte elements are refused because each read returns only 32 bits.
  if (bytes == 0 || bytes == 8 || buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *out = static_cast<uint8_t *>(buffer);
  for (UINTN element = 0; element < count; element++) {
    // Element n reads at offset n times the element size and is stored little-endian: a 2-byte
    // read of 0xBEEF lands as EF BE.
    uint32_t value = read(element * bytes, static_cast<int>(bytes));
    for (unsigned i = 0; i < bytes; i++) {
      out[element * bytes + i] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
  // One count per call whatever the element count, including a count of zero.
  if (PlatformIo *device = live()) {
    device->countRead();
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width,
                          UINT64 address, UINTN count, VOID *buffer) {
  Machine *machine = Machine::currentOrNull();
  if (machine == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  // Unpacks the root bridge address: bus in bits 24-31, device 16-20, function 8-10, register 0-7;
  // 0x00020110 is bus 0, device 2, function 1, register 0x10.
  PciAddress bdf{static_cast<uint8_t>(address >> 24), static_cast<uint8_t>((address >> 16) & 0x1F),
                 static_cast<uint8_t>((address >> 8) & 0x7)};
  auto offset = static_cast<uint16_t>(address & 0xFF);
  return readElements(static_cast<unsigned>(width), count, buffer, [&](UINTN at, int bytes) {
    return machine->pci().configRead(bdf, static_cast<uint16_t>(offset + at), bytes);
  });
}

EFI_STATUS EFIAPI CpuIoRead(EFI_CPU_IO_PROTOCOL *, EFI_CPU_IO_PROTOCOL_WIDTH width, UINT64 address, UINTN count,
                            VOID *buffer) {
  Machine *machine = Machine::currentOrNull();
  // Only the starting port is checked against the 16-bit port space.
  if (machine == nullptr || address > wordMax) {
    return EFI_INVALID_PARAMETER;
  }
  return readElements(static_cast<unsigned>(width), count, buffer, [&](UINTN at, int bytes) {
    return machine->io().read(static_cast<uint16_t>(address + at), bytes);
  });
}

EFI_STATUS EFIAPI Unsupported() {
  return EFI_UNSUPPORTED;
}

// Casts the one unsupported function to each slot's pointer type so every table entry is filled.
template <class Function> Function unsupported() {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(&Unsupported));
}

// Only Pci.Read is live; the parent handle is null and the segment number is 0.
EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL rootBridge = {
    nullptr,
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM>(),
    {unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM>(), unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM>()},
    {unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM>(), unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM>()},
    {PciRead, unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM>()},
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES>(),
    unsupported<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION>(),
    0};

// Only Io.Read is live.
EFI_CPU_IO_PROTOCOL cpuIo = {{unsupported<EFI_CPU_IO_PROTOCOL_IO_MEM>(), unsupported<EFI_CPU_IO_PROTOCOL_IO_MEM>()},
                             {CpuIoRead, unsupported<EFI_CPU_IO_PROTOCOL_IO_MEM>()}};

std::unique_ptr<Device> makePlatformIo(const ProfileSection &section, Machine &) {
  PlatformIo::Config config;
  // Both protocols default to installed; each strap.N entry puts a 32-bit value at port N.
  config.pciRootBridge = section.flag("pci_root_bridge", true);
  config.cpuIo = section.flag("cpu_io", true);
  for (const auto *entry : section.indexed("strap.")) {
    config.straps[static_cast<uint16_t>(entry->index)] = static_cast<uint32_t>(entry->value.number);
  }
  return std::make_unique<PlatformIo>(std::move(config));
}

} // namespace

void PlatformIo::attach(Machine &machine) {
  machine_ = &machine;
  for (const auto &[port, value] : config_.straps) {
    // Each strap takes four consecutive ports.
    machine.io().claim(port, 4, *this);
  }
}

uint32_t PlatformIo::ioRead(uint16_t port, int width) {
  // A read may start inside a strap: take the bytes from whichever strap holds them.
  uint32_t value = 0;
  for (int i = 0; i < width; i++) {
    auto at = static_cast<uint16_t>(port + i);
    // upper_bound followed by one step back finds the strap with the highest start port at or
    // below this byte; bytes more than three past it read 0. With 0x11223344 at port 0x80, a
    // 2-byte read at 0x82 gives 0x1122.
    auto strap = config_.straps.upper_bound(at);
    if (strap == config_.straps.begin()) {
      continue;
    }
    --strap;
    unsigned shift = static_cast<unsigned>(at - strap->first);
    if (shift < 4) {
      value |= ((strap->second >> (8 * shift)) & 0xFFu) << (8 * i);
    }
  }
  return value;
}

void PlatformIo::install(Firmware &firmware) {
  // Each protocol goes on its own new handle; the read count starts over.
  protocolReads_ = 0;
  if (config_.pciRootBridge) {
    EFI_HANDLE handle = nullptr;
    firmware.handles().install(&handle, &rootBridgeGuid, &rootBridge);
  }
  if (config_.cpuIo) {
    EFI_HANDLE handle = nullptr;
    firmware.handles().install(&handle, &cpuIoGuid, &cpuIo);
  }
}

void registerPlatformIo(ProfileSchema &schema, DeviceRegistry &registry) {
  // Strap indexes stop at 0xFFFC so all four ports of a strap stay inside the 16-bit port space.
  schema.declare({"platform.io",
                  false,
                  {KeyRule::flag("pci_root_bridge"), KeyRule::flag("cpu_io"),
                   KeyRule::number("strap.", 0, 0xFFFFFFFF).indexedUpTo(wordMax - 3)},
                  {}});
  registry.add("platform.io", makePlatformIo);
}

} // namespace vp
