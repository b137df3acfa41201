/** @file
  PCI configuration access independent of the access mechanism. This platform
  routes it through the memory-mapped window, so addresses use the same
  encoding as PCI_EXPRESS_LIB_ADDRESS.
**/
#ifndef PLATFORM_LIBRARY_PCI_LIB_H_
#define PLATFORM_LIBRARY_PCI_LIB_H_

#include <Base.h>
#include <Library/PciExpressLib.h>

/// Address of a configuration register: bus 27:20, device 19:15, function 14:12, register 11:0.
#define PCI_LIB_ADDRESS(Bus, Device, Function, Register) PCI_EXPRESS_LIB_ADDRESS(Bus, Device, Function, Register)

UINT8 EFIAPI PciRead8(IN UINTN Address);
UINT8 EFIAPI PciWrite8(IN UINTN Address, IN UINT8 Value);
UINT8 EFIAPI PciOr8(IN UINTN Address, IN UINT8 OrData);
UINT8 EFIAPI PciAnd8(IN UINTN Address, IN UINT8 AndData);
UINT8 EFIAPI PciAndThenOr8(IN UINTN Address, IN UINT8 AndData, IN UINT8 OrData);
UINT16 EFIAPI PciRead16(IN UINTN Address);
UINT16 EFIAPI PciWrite16(IN UINTN Address, IN UINT16 Value);
UINT16 EFIAPI PciOr16(IN UINTN Address, IN UINT16 OrData);
UINT16 EFIAPI PciAnd16(IN UINTN Address, IN UINT16 AndData);
UINT16 EFIAPI PciAndThenOr16(IN UINTN Address, IN UINT16 AndData, IN UINT16 OrData);
UINT32 EFIAPI PciRead32(IN UINTN Address);
UINT32 EFIAPI PciWrite32(IN UINTN Address, IN UINT32 Value);
UINT32 EFIAPI PciOr32(IN UINTN Address, IN UINT32 OrData);
UINT32 EFIAPI PciAnd32(IN UINTN Address, IN UINT32 AndData);
UINT32 EFIAPI PciAndThenOr32(IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData);

#endif
