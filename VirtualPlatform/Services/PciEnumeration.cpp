/*
 * Finishes PCI enumeration by giving bus numbers to bridges on bus 0 that have none, then
 * announcing completion with a protocol install. assignBridgeBuses scans all 32 devices times 8
 * functions on bus 0 for bridge headers, makes one pass to find the first bus number past any
 * already configured bridge, and a second pass to number the rest. finishPciEnumeration traces
 * each assignment and installs the completion GUID on a new handle with a null interface.
 */
#include "VirtualPlatform/Services/PciEnumeration.h"

#include <algorithm>

#include "VirtualPlatform/Services/Firmware.h"

namespace vp {

namespace {
const EFI_GUID pciEnumerationCompleteGuid = {
    0x30cfe3e7, 0x3de1, 0x4586, {0xbe, 0x20, 0xde, 0xab, 0xa1, 0xb3, 0xb7, 0x93}};

constexpr uint16_t headerTypeRegister = 0x0E;
constexpr uint8_t headerTypeMask = 0x7F;
constexpr uint8_t headerTypeBridge = 0x01;
constexpr uint16_t busNumbersRegister = 0x18; // primary, secondary, subordinate, latency
constexpr uint8_t devicesPerBus = 32;
constexpr uint8_t functionsPerDevice = 8;

std::vector<PciAddress> bridgesOnBusZero(PciBus &bus) {
  std::vector<PciAddress> bridges;
  for (uint8_t device = 0; device < devicesPerBus; ++device) {
    for (uint8_t function = 0; function < functionsPerDevice; ++function) {
      PciAddress address{0, device, function};
      auto *config = bus.find(address);
      // The header type's top bit is masked off so multi-function bridges still match.
      if (config != nullptr && (config->cfgRead(headerTypeRegister, 1) & headerTypeMask) == headerTypeBridge)
        bridges.push_back(address);
    }
  }
  return bridges;
}
} // namespace

std::vector<BusAssignment> assignBridgeBuses(Machine &machine) {
  auto &bus = machine.pci();
  auto bridges = bridgesOnBusZero(bus);
  // Starts at 1 and moves past the highest subordinate of any bridge whose secondary byte is
  // already set: a configured bridge with subordinate 3 makes the next number 4.
  unsigned next = 1;
  for (const auto &address : bridges) {
    uint32_t numbers = bus.find(address)->cfgRead(busNumbersRegister, 4);
    if (((numbers >> 8) & 0xFF) != 0)
      next = std::max(next, ((numbers >> 16) & 0xFF) + 1);
  }
  std::vector<BusAssignment> assigned;
  for (const auto &address : bridges) {
    auto *config = bus.find(address);
    uint32_t numbers = config->cfgRead(busNumbersRegister, 4);
    if (((numbers >> 8) & 0xFF) != 0 || next > 0xFF)
      continue;
    // Keeps only the top (latency) byte; primary becomes 0, and secondary and subordinate both
    // take `next`. With next = 4 and latency 0x40 this writes 0x40040400. Numbers above 0xFF are
    // never assigned.
    numbers = (numbers & 0xFF000000u) | next << 16 | next << 8;
    config->cfgWrite(busNumbersRegister, 4, numbers);
    assigned.push_back({address, static_cast<uint8_t>(next)});
    ++next;
  }
  return assigned;
}

EFI_HANDLE finishPciEnumeration(Firmware &firmware) {
  for (const auto &assignment : assignBridgeBuses(firmware.machine())) {
    firmware.machine().trace().note("pci enumeration: bridge " + assignment.bridge.toString() + " secondary bus " +
                                    std::to_string(assignment.secondaryBus));
  }
  EFI_HANDLE handle = nullptr;
  firmware.handles().install(&handle, &pciEnumerationCompleteGuid, nullptr);
  return handle;
}

} // namespace vp
