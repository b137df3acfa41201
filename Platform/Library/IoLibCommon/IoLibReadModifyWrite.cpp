/** @file
  Read-modify-write helpers of the I/O library, the same for every instance.
**/
#include <Library/IoLib.h>

// Each helper reads through the instance's own read function, combines and writes back, returning
// the value written. These are two distinct accesses, so any side effect a device ties to a read
// still happens once.
UINT8 EFIAPI IoOr8(IN UINTN Port, IN UINT8 OrData) {
  // The cast is needed because the OR is done in int after integer promotion.
  return IoWrite8(Port, (UINT8)(IoRead8(Port) | OrData));
}

UINT8 EFIAPI IoAnd8(IN UINTN Port, IN UINT8 AndData) {
  return IoWrite8(Port, (UINT8)(IoRead8(Port) & AndData));
}

// AND is applied before OR: a read of 0xF0 with AndData 0x3C gives 0x30, then OrData 0x01 gives
// 0x31 to write.
UINT8 EFIAPI IoAndThenOr8(IN UINTN Port, IN UINT8 AndData, IN UINT8 OrData) {
  return IoWrite8(Port, (UINT8)((IoRead8(Port) & AndData) | OrData));
}

// The 16-bit forms follow the same read, combine, write order with IoRead16 and IoWrite16.
UINT16 EFIAPI IoOr16(IN UINTN Port, IN UINT16 OrData) {
  return IoWrite16(Port, (UINT16)(IoRead16(Port) | OrData));
}

UINT16 EFIAPI IoAnd16(IN UINTN Port, IN UINT16 AndData) {
  return IoWrite16(Port, (UINT16)(IoRead16(Port) & AndData));
}

UINT16 EFIAPI IoAndThenOr16(IN UINTN Port, IN UINT16 AndData, IN UINT16 OrData) {
  return IoWrite16(Port, (UINT16)((IoRead16(Port) & AndData) | OrData));
}

UINT32 EFIAPI IoOr32(IN UINTN Port, IN UINT32 OrData) {
  return IoWrite32(Port, (UINT32)(IoRead32(Port) | OrData));
}

UINT32 EFIAPI IoAnd32(IN UINTN Port, IN UINT32 AndData) {
  return IoWrite32(Port, (UINT32)(IoRead32(Port) & AndData));
}

UINT32 EFIAPI IoAndThenOr32(IN UINTN Port, IN UINT32 AndData, IN UINT32 OrData) {
  return IoWrite32(Port, (UINT32)((IoRead32(Port) & AndData) | OrData));
}

// The MMIO helpers use the MMIO read and write functions but otherwise match the port helpers
// exactly, including the AND-then-OR order.
UINT8 EFIAPI MmioOr8(IN UINTN Address, IN UINT8 OrData) {
  return MmioWrite8(Address, (UINT8)(MmioRead8(Address) | OrData));
}

UINT8 EFIAPI MmioAnd8(IN UINTN Address, IN UINT8 AndData) {
  return MmioWrite8(Address, (UINT8)(MmioRead8(Address) & AndData));
}

UINT8 EFIAPI MmioAndThenOr8(IN UINTN Address, IN UINT8 AndData, IN UINT8 OrData) {
  return MmioWrite8(Address, (UINT8)((MmioRead8(Address) & AndData) | OrData));
}

UINT16 EFIAPI MmioOr16(IN UINTN Address, IN UINT16 OrData) {
  return MmioWrite16(Address, (UINT16)(MmioRead16(Address) | OrData));
}

UINT16 EFIAPI MmioAnd16(IN UINTN Address, IN UINT16 AndData) {
  return MmioWrite16(Address, (UINT16)(MmioRead16(Address) & AndData));
}

UINT16 EFIAPI MmioAndThenOr16(IN UINTN Address, IN UINT16 AndData, IN UINT16 OrData) {
  return MmioWrite16(Address, (UINT16)((MmioRead16(Address) & AndData) | OrData));
}

UINT32 EFIAPI MmioOr32(IN UINTN Address, IN UINT32 OrData) {
  return MmioWrite32(Address, (UINT32)(MmioRead32(Address) | OrData));
}

UINT32 EFIAPI MmioAnd32(IN UINTN Address, IN UINT32 AndData) {
  return MmioWrite32(Address, (UINT32)(MmioRead32(Address) & AndData));
}

UINT32 EFIAPI MmioAndThenOr32(IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData) {
  return MmioWrite32(Address, (UINT32)((MmioRead32(Address) & AndData) | OrData));
}
