/** @file
  PCI configuration access through the memory-mapped (enhanced) window.
**/
#ifndef PLATFORM_LIBRARY_PCI_EXPRESS_LIB_H_
#define PLATFORM_LIBRARY_PCI_EXPRESS_LIB_H_

#include <Base.h>

/// Address of a configuration register: bus 27:20, device 19:15, function 14:12, register 11:0.
#define PCI_EXPRESS_LIB_ADDRESS(Bus, Device, Function, Register)                                                       \
  ((((UINTN)(Bus)) << 20) | (((UINTN)(Device)) << 15) | (((UINTN)(Function)) << 12) | ((UINTN)(Register)))

/// Base of the memory-mapped configuration window on this platform.
#define PCI_EXPRESS_BASE_ADDRESS 0xF8000000u

// Address comes from PCI_EXPRESS_LIB_ADDRESS: bus 0, device 31, function 0, register 0x40 gives
// (31 << 15) | 0x40 = 0xF8040; the 12-bit register field reaches offsets up to 0xFFF, and each bus
// spans 1 MiB, so all 256 buses span 256 MiB.
UINT8 EFIAPI PciExpressRead8(IN UINTN Address);
UINT8 EFIAPI PciExpressWrite8(IN UINTN Address, IN UINT8 Value);
UINT8 EFIAPI PciExpressOr8(IN UINTN Address, IN UINT8 OrData);
UINT8 EFIAPI PciExpressAnd8(IN UINTN Address, IN UINT8 AndData);
// Writes (old & AndData) | OrData back in one call: old 0x3C with AndData 0xF0 and OrData 0x01
// gives 0x31.
UINT8 EFIAPI PciExpressAndThenOr8(IN UINTN Address, IN UINT8 AndData, IN UINT8 OrData);
UINT16 EFIAPI PciExpressRead16(IN UINTN Address);
UINT16 EFIAPI PciExpressWrite16(IN UINTN Address, IN UINT16 Value);
UINT16 EFIAPI PciExpressOr16(IN UINTN Address, IN UINT16 OrData);
UINT16 EFIAPI PciExpressAnd16(IN UINTN Address, IN UINT16 AndData);
UINT16 EFIAPI PciExpressAndThenOr16(IN UINTN Address, IN UINT16 AndData, IN UINT16 OrData);
UINT32 EFIAPI PciExpressRead32(IN UINTN Address);
UINT32 EFIAPI PciExpressWrite32(IN UINTN Address, IN UINT32 Value);
UINT32 EFIAPI PciExpressOr32(IN UINTN Address, IN UINT32 OrData);
UINT32 EFIAPI PciExpressAnd32(IN UINTN Address, IN UINT32 AndData);
UINT32 EFIAPI PciExpressAndThenOr32(IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData);

#endif
