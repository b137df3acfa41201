/** @file
  64-bit shifts, multiplication, division and bit scans.
**/
#include <Base.h>
#include <Library/BaseLib.h>

/// Bits in the operand of the 64-bit shifts.
#define BASE_LIB_UINT64_BITS 64u

/**
  Shift left; shifting by 64 or more gives 0.

  @param[in]  Operand  Value.
  @param[in]  Count    Bit positions.

  @return Operand << Count.
**/
UINT64 EFIAPI LShiftU64(IN UINT64 Operand, IN UINTN Count) {
  return Count < BASE_LIB_UINT64_BITS ? Operand << Count : 0;
}

/**
  Logical shift right; shifting by 64 or more gives 0.

  @param[in]  Operand  Value.
  @param[in]  Count    Bit positions.

  @return Operand >> Count.
**/
UINT64 EFIAPI RShiftU64(IN UINT64 Operand, IN UINTN Count) {
  return Count < BASE_LIB_UINT64_BITS ? Operand >> Count : 0;
}

/**
  Multiply, keeping the low 64 bits.

  @param[in]  Multiplicand  First factor.
  @param[in]  Multiplier    Second factor.

  @return The product modulo 2^64.
**/
UINT64 EFIAPI MultU64x32(IN UINT64 Multiplicand, IN UINT32 Multiplier) {
  return Multiplicand * Multiplier;
}

/**
  Multiply, keeping the low 64 bits.

  @param[in]  Multiplicand  First factor.
  @param[in]  Multiplier    Second factor.

  @return The product modulo 2^64.
**/
UINT64 EFIAPI MultU64x64(IN UINT64 Multiplicand, IN UINT64 Multiplier) {
  return Multiplicand * Multiplier;
}

/**
  Divide. A zero Divisor is a caller bug and faults like the instruction does.

  @param[in]  Dividend  Dividend.
  @param[in]  Divisor   Non-zero divisor.

  @return The quotient.
**/
UINT64 EFIAPI DivU64x32(IN UINT64 Dividend, IN UINT32 Divisor) {
  return Dividend / Divisor;
}

/**
  Divide and return the remainder as well.

  @param[in]   Dividend   Dividend.
  @param[in]   Divisor    Non-zero divisor.
  @param[out]  Remainder  Optional: the remainder.

  @return The quotient.
**/
UINT64 EFIAPI DivU64x32Remainder(IN UINT64 Dividend, IN UINT32 Divisor, OUT UINT32 *Remainder OPTIONAL) {
  if (Remainder != NULL) {
    *Remainder = (UINT32)(Dividend % Divisor);
  }
  return Dividend / Divisor;
}

/**
  Divide and return the remainder as well.

  @param[in]   Dividend   Dividend.
  @param[in]   Divisor    Non-zero divisor.
  @param[out]  Remainder  Optional: the remainder.

  @return The quotient.
**/
UINT64 EFIAPI DivU64x64Remainder(IN UINT64 Dividend, IN UINT64 Divisor, OUT UINT64 *Remainder OPTIONAL) {
  if (Remainder != NULL) {
    *Remainder = Dividend % Divisor;
  }
  return Dividend / Divisor;
}

/**
  Remainder of a division.

  @param[in]  Dividend  Dividend.
  @param[in]  Divisor   Non-zero divisor.

  @return Dividend modulo Divisor.
**/
UINT32 EFIAPI ModU64x32(IN UINT64 Dividend, IN UINT32 Divisor) {
  return (UINT32)(Dividend % Divisor);
}

/**
  Index of the highest set bit.

  @param[in]  Operand  Value.

  @return 0..63, or -1 when Operand is 0.
**/
INTN EFIAPI HighBitSet64(IN UINT64 Operand) {
  return Operand == 0 ? -1 : (INTN)(BASE_LIB_UINT64_BITS - 1) - (INTN)__builtin_clzll(Operand);
}

/**
  Index of the lowest set bit.

  @param[in]  Operand  Value.

  @return 0..31, or -1 when Operand is 0.
**/
INTN EFIAPI LowBitSet32(IN UINT32 Operand) {
  return Operand == 0 ? -1 : (INTN)__builtin_ctz(Operand);
}

/**
  Reverse the byte order of a 16-bit value.

  @param[in]  Value  Value.

  @return The swapped value.
**/
UINT16 EFIAPI SwapBytes16(IN UINT16 Value) {
  return __builtin_bswap16(Value);
}

/**
  Reverse the byte order of a 32-bit value.

  @param[in]  Value  Value.

  @return The swapped value.
**/
UINT32 EFIAPI SwapBytes32(IN UINT32 Value) {
  return __builtin_bswap32(Value);
}
