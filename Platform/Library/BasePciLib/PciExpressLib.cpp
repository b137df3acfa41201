/** @file
  PCI configuration access through the memory-mapped window at
  PCI_EXPRESS_BASE_ADDRESS. Addresses outside the window's 256 MiB are
  wrapped into it rather than reaching unrelated MMIO.
**/
#include <Base.h>
#include <Library/PciExpressLib.h>
#include <Library/IoLib.h>

/// Bits of a configuration address: bus, device, function and register.
#define PCI_EXPRESS_ADDRESS_MASK 0x0FFFFFFFu

/**
  MMIO address of a configuration register.
**/
STATIC UINTN InternalPciExpressMmio(UINTN Address) {
  return PCI_EXPRESS_BASE_ADDRESS + (Address & PCI_EXPRESS_ADDRESS_MASK);
}

/**
  Read an 8-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.

  @return The value.
**/
UINT8 EFIAPI PciExpressRead8(IN UINTN Address) {
  return MmioRead8(InternalPciExpressMmio(Address));
}

/**
  Write an 8-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  Value    Value.

  @return Value.
**/
UINT8 EFIAPI PciExpressWrite8(IN UINTN Address, IN UINT8 Value) {
  return MmioWrite8(InternalPciExpressMmio(Address), Value);
}

/**
  Set bits in an 8-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  OrData   Bits to set.

  @return The value written.
**/
UINT8 EFIAPI PciExpressOr8(IN UINTN Address, IN UINT8 OrData) {
  return MmioOr8(InternalPciExpressMmio(Address), OrData);
}

/**
  Clear bits in an 8-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT8 EFIAPI PciExpressAnd8(IN UINTN Address, IN UINT8 AndData) {
  return MmioAnd8(InternalPciExpressMmio(Address), AndData);
}

/**
  Clear, then set bits in an 8-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.
  @param[in]  OrData   Bits to set.

  @return The value written.
**/
UINT8 EFIAPI PciExpressAndThenOr8(IN UINTN Address, IN UINT8 AndData, IN UINT8 OrData) {
  return MmioAndThenOr8(InternalPciExpressMmio(Address), AndData, OrData);
}

/**
  Read a 16-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.

  @return The value.
**/
UINT16 EFIAPI PciExpressRead16(IN UINTN Address) {
  return MmioRead16(InternalPciExpressMmio(Address));
}

/**
  Write a 16-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  Value    Value.

  @return Value.
**/
UINT16 EFIAPI PciExpressWrite16(IN UINTN Address, IN UINT16 Value) {
  return MmioWrite16(InternalPciExpressMmio(Address), Value);
}

/**
  Set bits in a 16-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  OrData   Bits to set.

  @return The value written.
**/
UINT16 EFIAPI PciExpressOr16(IN UINTN Address, IN UINT16 OrData) {
  return MmioOr16(InternalPciExpressMmio(Address), OrData);
}

/**
  Clear bits in a 16-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT16 EFIAPI PciExpressAnd16(IN UINTN Address, IN UINT16 AndData) {
  return MmioAnd16(InternalPciExpressMmio(Address), AndData);
}

/**
  Clear, then set bits in a 16-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.
  @param[in]  OrData   Bits to set.

  @return The value written.
**/
UINT16 EFIAPI PciExpressAndThenOr16(IN UINTN Address, IN UINT16 AndData, IN UINT16 OrData) {
  return MmioAndThenOr16(InternalPciExpressMmio(Address), AndData, OrData);
}

/**
  Read a 32-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.

  @return The value.
**/
UINT32 EFIAPI PciExpressRead32(IN UINTN Address) {
  return MmioRead32(InternalPciExpressMmio(Address));
}

/**
  Write a 32-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  Value    Value.

  @return Value.
**/
UINT32 EFIAPI PciExpressWrite32(IN UINTN Address, IN UINT32 Value) {
  return MmioWrite32(InternalPciExpressMmio(Address), Value);
}

/**
  Set bits in a 32-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  OrData   Bits to set.

  @return The value written.
**/
UINT32 EFIAPI PciExpressOr32(IN UINTN Address, IN UINT32 OrData) {
  return MmioOr32(InternalPciExpressMmio(Address), OrData);
}

/**
  Clear bits in a 32-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT32 EFIAPI PciExpressAnd32(IN UINTN Address, IN UINT32 AndData) {
  return MmioAnd32(InternalPciExpressMmio(Address), AndData);
}

/**
  Clear, then set bits in a 32-bit configuration register.

  @param[in]  Address  PCI_EXPRESS_LIB_ADDRESS of the register.
  @param[in]  AndData  Bits to keep.
  @param[in]  OrData   Bits to set.

  @return The value written.
**/
UINT32 EFIAPI PciExpressAndThenOr32(IN UINTN Address, IN UINT32 AndData, IN UINT32 OrData) {
  return MmioAndThenOr32(InternalPciExpressMmio(Address), AndData, OrData);
}
