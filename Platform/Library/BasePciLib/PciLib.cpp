/** @file
  Mechanism-independent PCI configuration access. This platform has the
  memory-mapped window, so every call goes to the PCI Express functions and
  PCI_LIB_ADDRESS shares their address encoding.
**/
#include <Base.h>
#include <Library/PciLib.h>
#include <Library/PciExpressLib.h>

/**
  Read an 8-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.

  @return The value.
**/
UINT8 EFIAPI PciRead8(IN UINTN Address) {
  return PciExpressRead8(Address);
}

/**
  Write an 8-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  Value  Value.

  @return Value.
**/
UINT8 EFIAPI PciWrite8(IN UINTN Address, IN UINT8 Value) {
  return PciExpressWrite8(Address, Value);
}

/**
  Set bits in an 8-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  OrData  Bits to set.

  @return The value written.
**/
UINT8 EFIAPI PciOr8(IN UINTN Address, IN UINT8 OrData) {
  return PciExpressOr8(Address, OrData);
}

/**
  Clear bits in an 8-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT8 EFIAPI PciAnd8(IN UINTN Address, IN UINT8 AndData) {
  return PciExpressAnd8(Address, AndData);
}

/**
  Clear, then set bits in an 8-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.
  @param[in]  OrData  Bits to set.

  @return The value written.
**/
UINT8 EFIAPI PciAndThenOr8(IN UINTN Address, IN UINT8 AndData, IN UINT8 OrData) {
  return PciExpressAndThenOr8(Address, AndData, OrData);
}

/**
  Read a 16-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.

  @return The value.
**/
UINT16 EFIAPI PciRead16(IN UINTN Address) {
  return PciExpressRead16(Address);
}

/**
  Write a 16-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  Value  Value.

  @return Value.
**/
UINT16 EFIAPI PciWrite16(IN UINTN Address, IN UINT16 Value) {
  return PciExpressWrite16(Address, Value);
}

/**
  Set bits in a 16-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  OrData  Bits to set.

  @return The value written.
**/
UINT16 EFIAPI PciOr16(IN UINTN Address, IN UINT16 OrData) {
  return PciExpressOr16(Address, OrData);
}

/**
  Clear bits in a 16-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT16 EFIAPI PciAnd16(IN UINTN Address, IN UINT16 AndData) {
  return PciExpressAnd16(Address, AndData);
}

/**
  Clear, then set bits in a 16-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.
  @param[in]  OrData  Bits to set.

  @return The value written.
**/
UINT16 EFIAPI PciAndThenOr16(IN UINTN Address, IN UINT16 AndData, IN UINT16 OrData) {
  return PciExpressAndThenOr16(Address, AndData, OrData);
}

/**
  Read a 32-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.

  @return The value.
**/
UINT32 EFIAPI PciRead32(IN UINTN Address) {
  return PciExpressRead32(Address);
}

/**
  Write a 32-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  Value  Value.

  @return Value.
**/
UINT32 EFIAPI PciWrite32(IN UINTN Address, IN UINT32 Value) {
  return PciExpressWrite32(Address, Value);
}

/**
  Set bits in a 32-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  OrData  Bits to set.

  @return The value written.
**/
UINT32 EFIAPI PciOr32(IN UINTN Address, IN UINT32 OrData) {
  return PciExpressOr32(Address, OrData);
}

/**
  Clear bits in a 32-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT32 EFIAPI PciAnd32(IN UINTN Address, IN UINT32 AndData) {
  return PciExpressAnd32(Address, AndData);
}

/**
  Clear, then set bits in a 32-bit configuration register.

  @param[in]  Address  PCI_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.
  @param[in]  OrData  Bits to set.

  @return The value written.
**/
UINT32 EFIAPI PciAndThenOr32(IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData) {
  return PciExpressAndThenOr32(Address, AndData, OrData);
}
