#include "VirtualPlatform/Services/BootScript.h"

#include <cstdio>
#include <cstring>

#include "VirtualPlatform/Services/Firmware.h"
#include "VirtualPlatform/Services/PciEnumeration.h"

namespace vp {

namespace {
const EFI_GUID bootScriptTableGuid = {0x6a4c2d1e, 0x83f5, 0x4b0a, {0x9e, 0x27, 0x5d, 0x31, 0xc8, 0x40, 0x7b, 0x92}};

constexpr uint32_t tableSignature = 0x3353424B; // "KBS3"
constexpr uint32_t tableVersion = 1;
constexpr uint64_t headerBytes = 32;
constexpr uint64_t entryHeaderBytes = 24;
constexpr uint32_t widthCodes = 4;
constexpr uint16_t extendedRegisterStart = 0x100;
constexpr uint64_t pciConfigBytes = 0x1000;
constexpr uint8_t maxPciDevice = 31;
constexpr uint8_t maxPciFunction = 7;

struct Reader {
  PhysicalMemory &memory;
  template <class T> T at(uint64_t address) { return memory.read<T>(address); }
};

void *findTable(Firmware &firmware) {
  auto *st = firmware.systemTable();
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i) {
    if (std::memcmp(&st->ConfigurationTable[i].VendorGuid, &bootScriptTableGuid, sizeof(EFI_GUID)) == 0)
      return st->ConfigurationTable[i].VendorTable;
  }
  return nullptr;
}

bool knownOp(uint16_t op) {
  return op == static_cast<uint16_t>(BootScriptOp::IoWrite) || op == static_cast<uint16_t>(BootScriptOp::MemWrite) ||
         op == static_cast<uint16_t>(BootScriptOp::PciConfigWrite);
}

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}
} // namespace

uint16_t BootScriptEntry::pciRegister() const {
  auto extended = static_cast<uint16_t>(address >> 32);
  return extended >= extendedRegisterStart ? extended : static_cast<uint16_t>(address & 0xFF);
}

std::string BootScriptEntry::describe() const {
  std::string text;
  switch (op) {
  case BootScriptOp::IoWrite:
    text = "io   w" + std::to_string(width) + " " + hex(address);
    break;
  case BootScriptOp::MemWrite:
    text = "mem  w" + std::to_string(width) + " " + hex(address);
    break;
  case BootScriptOp::PciConfigWrite: {
    char where[32];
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

BootScript readBootScript(Firmware &firmware) {
  BootScript script;
  void *table = findTable(firmware);
  if (table == nullptr)
    return script;
  script.present = true;
  auto &memory = firmware.machine().memory();
  auto base = reinterpret_cast<uint64_t>(table);
  if (!memory.contains(base, headerBytes)) {
    script.error = "table header outside RAM";
    return script;
  }
  Reader read{memory};
  uint64_t used = read.at<uint64_t>(base + 16);
  uint64_t capacity = read.at<uint64_t>(base + 24);
  if (read.at<uint32_t>(base) != tableSignature || read.at<uint32_t>(base + 4) != tableVersion ||
      read.at<uint32_t>(base + 8) != headerBytes) {
    script.error = "bad table header";
    return script;
  }
  if (used < headerBytes || used > capacity || !memory.contains(base, capacity)) {
    script.error = "bad table length";
    return script;
  }
  for (uint64_t offset = headerBytes; offset < used;) {
    uint64_t entry = base + offset;
    if (used - offset < entryHeaderBytes) {
      script.error = "truncated entry at offset " + hex(offset);
      return script;
    }
    auto op = read.at<uint16_t>(entry);
    auto length = read.at<uint16_t>(entry + 2);
    auto widthCode = read.at<uint32_t>(entry + 4);
    uint64_t count = read.at<uint64_t>(entry + 16);
    if (!knownOp(op) || widthCode >= widthCodes || length % 8 != 0 || length < entryHeaderBytes ||
        length > used - offset || count == 0 || count > (length - entryHeaderBytes) >> widthCode) {
      script.error = "bad entry at offset " + hex(offset);
      return script;
    }
    BootScriptEntry decoded;
    decoded.op = static_cast<BootScriptOp>(op);
    decoded.width = 1u << widthCode;
    decoded.address = read.at<uint64_t>(entry + 8);
    if (decoded.op == BootScriptOp::PciConfigWrite &&
        (decoded.pciDevice() > maxPciDevice || decoded.pciFunction() > maxPciFunction ||
         decoded.pciRegister() + count * decoded.width > pciConfigBytes)) {
      script.error = "PCI entry outside a function's configuration space at offset " + hex(offset);
      return script;
    }
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t unit = entry + entryHeaderBytes + i * decoded.width;
      uint64_t value = 0;
      for (uint32_t b = 0; b < decoded.width; ++b)
        value |= uint64_t{read.at<uint8_t>(unit + b)} << (8 * b);
      decoded.values.push_back(value);
    }
    script.entries.push_back(std::move(decoded));
    offset += length;
  }
  return script;
}

void replayBootScript(Machine &machine, const std::vector<BootScriptEntry> &entries) {
  for (const auto &entry : entries) {
    for (size_t i = 0; i < entry.values.size(); ++i) {
      uint64_t step = i * entry.width;
      auto value = entry.values[i];
      switch (entry.op) {
      case BootScriptOp::IoWrite:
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

BootScript simulateS3Resume(Firmware &firmware) {
  auto &machine = firmware.machine();
  BootScript script = readBootScript(firmware);
  machine.trace().note("s3 resume");
  machine.resetDevices();
  assignBridgeBuses(machine);
  if (!script.error.empty()) {
    machine.trace().note("s3 resume: boot script unusable: " + script.error);
    return script;
  }
  machine.trace().note("s3 resume: replaying " + std::to_string(script.entries.size()) + " boot-script entries");
  replayBootScript(machine, script.entries);
  return script;
}

} // namespace vp
