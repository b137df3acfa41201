/** @file
  PCI configuration access through ports 0xCF8/0xCFC.
**/
#ifndef PLATFORM_LIBRARY_PCI_CF8_LIB_H_
#define PLATFORM_LIBRARY_PCI_CF8_LIB_H_

#include <Base.h>

/// Address of a configuration register: bus 23:16, device 15:11, function 10:8, register 7:0.
#define PCI_CF8_LIB_ADDRESS(Bus, Device, Function, Register)                                                           \
  ((((UINTN)(Bus)) << 16) | (((UINTN)(Device)) << 11) | (((UINTN)(Function)) << 8) | ((UINTN)(Register)))

// Address comes from PCI_CF8_LIB_ADDRESS: bus 0, device 31, function 0, register 0x40 gives (31 <<
// 11) | 0x40 = 0xF840; the 8-bit register field reaches only the first 256 bytes.
UINT8 EFIAPI PciCf8Read8(IN UINTN Address);
UINT8 EFIAPI PciCf8Write8(IN UINTN Address, IN UINT8 Value);
UINT16 EFIAPI PciCf8Read16(IN UINTN Address);
UINT16 EFIAPI PciCf8Write16(IN UINTN Address, IN UINT16 Value);
UINT32 EFIAPI PciCf8Read32(IN UINTN Address);
UINT32 EFIAPI PciCf8Write32(IN UINTN Address, IN UINT32 Value);
// Reads the register, combines it with the mask and writes it back; the result is the value
// written.
UINT32 EFIAPI PciCf8Or32(IN UINTN Address, IN UINT32 OrData);
UINT32 EFIAPI PciCf8And32(IN UINTN Address, IN UINT32 AndData);

#endif
