/** @file
  PCI configuration access through the address port 0xCF8 and the data
  window 0xCFC-0xCFF. PCI_CF8_LIB_ADDRESS already uses the address port's
  bus/device/function/register layout, so only the enable bit is added and
  the register's low two bits select the byte lane of the data window.
**/
#include <Base.h>
#include <Library/PciCf8Lib.h>
#include <Library/IoLib.h>

/// Configuration address port.
#define PCI_CF8_ADDRESS_PORT 0xCF8
/// Configuration data window.
#define PCI_CF8_DATA_PORT 0xCFC
/// Enable bit of the address port.
#define PCI_CF8_ENABLE BIT31
/// Bus, device, function and dword-aligned register bits of an address.
#define PCI_CF8_DWORD_MASK 0x00FFFFFCu
/// Byte lane of the data window.
#define PCI_CF8_LANE_MASK 0x3u

/**
  Select the dword holding Address and return the data port for its byte lane,
  keeping the lane aligned to Width bytes.
**/
STATIC UINTN InternalPciCf8Select(UINTN Address, UINTN Width) {
  IoWrite32(PCI_CF8_ADDRESS_PORT, PCI_CF8_ENABLE | (UINT32)(Address & PCI_CF8_DWORD_MASK));
  return PCI_CF8_DATA_PORT + (Address & PCI_CF8_LANE_MASK & ~(Width - 1));
}

/**
  Read an 8-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register.

  @return The value.
**/
UINT8 EFIAPI PciCf8Read8(IN UINTN Address) {
  return IoRead8(InternalPciCf8Select(Address, sizeof(UINT8)));
}

/**
  Write an 8-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register.
  @param[in]  Value    Value.

  @return Value.
**/
UINT8 EFIAPI PciCf8Write8(IN UINTN Address, IN UINT8 Value) {
  return IoWrite8(InternalPciCf8Select(Address, sizeof(UINT8)), Value);
}

/**
  Read a 16-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register (2-byte aligned).

  @return The value.
**/
UINT16 EFIAPI PciCf8Read16(IN UINTN Address) {
  return IoRead16(InternalPciCf8Select(Address, sizeof(UINT16)));
}

/**
  Write a 16-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register (2-byte aligned).
  @param[in]  Value    Value.

  @return Value.
**/
UINT16 EFIAPI PciCf8Write16(IN UINTN Address, IN UINT16 Value) {
  return IoWrite16(InternalPciCf8Select(Address, sizeof(UINT16)), Value);
}

/**
  Read a 32-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register (4-byte aligned).

  @return The value.
**/
UINT32 EFIAPI PciCf8Read32(IN UINTN Address) {
  return IoRead32(InternalPciCf8Select(Address, sizeof(UINT32)));
}

/**
  Write a 32-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register (4-byte aligned).
  @param[in]  Value    Value.

  @return Value.
**/
UINT32 EFIAPI PciCf8Write32(IN UINTN Address, IN UINT32 Value) {
  return IoWrite32(InternalPciCf8Select(Address, sizeof(UINT32)), Value);
}

/**
  Set bits in a 32-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register (4-byte aligned).
  @param[in]  OrData   Bits to set.

  @return The value written.
**/
UINT32 EFIAPI PciCf8Or32(IN UINTN Address, IN UINT32 OrData) {
  return PciCf8Write32(Address, PciCf8Read32(Address) | OrData);
}

/**
  Clear bits in a 32-bit configuration register.

  @param[in]  Address  PCI_CF8_LIB_ADDRESS of the register (4-byte aligned).
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT32 EFIAPI PciCf8And32(IN UINTN Address, IN UINT32 AndData) {
  return PciCf8Write32(Address, PciCf8Read32(Address) & AndData);
}
