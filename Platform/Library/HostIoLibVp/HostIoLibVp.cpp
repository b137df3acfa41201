/** @file
  Host target: port and memory-mapped accesses go to the virtual machine,
  which routes them to its device models and records them in the trace.
**/
#include <Library/IoLib.h>
#include "HostBridgeAccess.h"

UINT8 EFIAPI IoRead8(IN UINTN Port) {
  // The port is cut to 16 bits before the bridge sees it, so 0x103F8 reaches 0x3F8. The width goes
  // as a byte count, 1, 2 or 4, and the bridge result is cast down to it.
  return (UINT8)VP_BRIDGE_CALL(IoRead, (UINT16)Port, 1);
}

UINT8 EFIAPI IoWrite8(IN UINTN Port, IN UINT8 Value) {
  // Returns the Value given, not a read-back of the port.
  VP_BRIDGE_CALL(IoWrite, (UINT16)Port, 1, Value);
  return Value;
}

UINT16 EFIAPI IoRead16(IN UINTN Port) {
  return (UINT16)VP_BRIDGE_CALL(IoRead, (UINT16)Port, 2);
}

UINT16 EFIAPI IoWrite16(IN UINTN Port, IN UINT16 Value) {
  VP_BRIDGE_CALL(IoWrite, (UINT16)Port, 2, Value);
  return Value;
}

UINT32 EFIAPI IoRead32(IN UINTN Port) {
  return (UINT32)VP_BRIDGE_CALL(IoRead, (UINT16)Port, 4);
}

UINT32 EFIAPI IoWrite32(IN UINTN Port, IN UINT32 Value) {
  VP_BRIDGE_CALL(IoWrite, (UINT16)Port, 4, Value);
  return Value;
}

UINT8 EFIAPI MmioRead8(IN UINTN Address) {
  // Unlike port accesses, MMIO addresses keep their full UINTN width.
  return (UINT8)VP_BRIDGE_CALL(MmioRead, Address, 1);
}

UINT8 EFIAPI MmioWrite8(IN UINTN Address, IN UINT8 Value) {
  VP_BRIDGE_CALL(MmioWrite, Address, 1, Value);
  return Value;
}

UINT16 EFIAPI MmioRead16(IN UINTN Address) {
  return (UINT16)VP_BRIDGE_CALL(MmioRead, Address, 2);
}

UINT16 EFIAPI MmioWrite16(IN UINTN Address, IN UINT16 Value) {
  VP_BRIDGE_CALL(MmioWrite, Address, 2, Value);
  return Value;
}

UINT32 EFIAPI MmioRead32(IN UINTN Address) {
  return (UINT32)VP_BRIDGE_CALL(MmioRead, Address, 4);
}

UINT32 EFIAPI MmioWrite32(IN UINTN Address, IN UINT32 Value) {
  VP_BRIDGE_CALL(MmioWrite, Address, 4, Value);
  return Value;
}

UINT64 EFIAPI MmioRead64(IN UINTN Address) {
  // The 8-byte width is used only for MMIO; the port functions stop at 4 bytes.
  return (UINT64)VP_BRIDGE_CALL(MmioRead, Address, 8);
}

UINT64 EFIAPI MmioWrite64(IN UINTN Address, IN UINT64 Value) {
  VP_BRIDGE_CALL(MmioWrite, Address, 8, Value);
  return Value;
}
