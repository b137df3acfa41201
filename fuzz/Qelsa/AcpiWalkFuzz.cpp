// The ACPI walk over firmware-supplied tables. The input is the legacy area
// 0xE0000..0xFFFFF as the firmware left it; every other physical address
// reads as a floating bus (0xFF). Byte 0 bit 0 also publishes 0xE0000 as the
// UEFI root pointer, so both searches are reached.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QelsaFuzzPlatform.h"
#include "VirtualPlatform/Services/Firmware.h"

#include <Acpi.h>
#include <Qelsa.h>
#include <Z4KStdLib.h>

namespace {

constexpr uint64_t windowBase = 0xE0000;
constexpr uint64_t windowSize = 0x20000;
std::vector<uint8_t> gWindow;

uint8_t physicalByte(uint64_t address) {
  if (address >= windowBase && address - windowBase < gWindow.size())
    return gWindow[address - windowBase];
  return 0xFF;
}

const EFI_GUID acpi20 = {0x8868e871, 0xe4f1, 0x11d3, {0xbc, 0x22, 0x00, 0x80, 0xc7, 0x3c, 0x88, 0x81}};
const EFI_GUID acpi10 = {0xeb9d2d30, 0x2d88, 0x11d3, {0x9a, 0x16, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};

} // namespace

// Physical memory of this fuzzer: the input window and a floating bus elsewhere.
BOOLEAN EFIAPI Z4KReadPhyMem(IN UINT64 Address, OUT VOID *Destination, IN UINTN Length) {
  auto *out = static_cast<uint8_t *>(Destination);
  for (UINTN index = 0; index < Length; ++index)
    out[index] = physicalByte(Address + index);
  return TRUE;
}

UINT32 EFIAPI Z4KReadPhyMemAlloc(IN UINT64 Address, OUT VOID **Result, IN UINTN Length) {
  if (Result == nullptr)
    return Z4K_STD_NULL_PARAMETER;
  VOID *buffer = Z4KAlloc(Length);
  if (buffer == nullptr)
    return Z4K_STD_OUT_OF_MEMORY;
  Z4KReadPhyMem(Address, buffer, Length);
  *Result = buffer;
  return Z4K_STD_SUCCESS;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > windowSize)
    return 0;
  qelsa::fuzz::prepare();
  auto &firmware = vp::Firmware::current();
  gWindow.assign(data, data + size);
  firmware.installConfigurationTable(&acpi10, nullptr);
  firmware.installConfigurationTable(&acpi20, (data[0] & 1) ? reinterpret_cast<void *>(windowBase) : nullptr);

  if (ACPI_CONTEXT *context = InitACPITables()) {
    UINT32 length = 0;
    const auto *fadt = static_cast<const uint8_t *>(GetAcpiTableRawData(context, "FACP", &length));
    volatile uint8_t sink = 0;
    // Every byte a lookup hands out must be inside the copy it came from.
    for (UINT32 index = 0; fadt != nullptr && index < length; ++index)
      sink = static_cast<uint8_t>(sink ^ fadt[index]);
    FreeACPITables(context);
  }
  UINT32 address = 0, bufferSize = 0;
  GetReservedMemAcpi(&address, &bufferSize);
  QELSA_PORT_RECORD port = {QELSA_SIGNATURE, QELSA_DEFAULT_SMI_PORT, QELSA_COMMAND_VALUE};
  ShlFindSMICommadPortUefi(&port);
  return 0;
}
