/** @file
  Loads and stores at any byte address. The packed wrappers tell the compiler
  the address may be unaligned, so it neither assumes alignment nor reports it.
**/
#include <Base.h>
#include <Library/BaseLib.h>

/// A value of type T at an address with no alignment guarantee.
template <typename T> struct __attribute__((packed, may_alias)) UNALIGNED_VALUE { T Value; };

/**
  Load T from Buffer.
**/
template <typename T> STATIC T InternalReadUnaligned(CONST T *Buffer) {
  return ((CONST UNALIGNED_VALUE<T> *)Buffer)->Value;
}

/**
  Store Value at Buffer and return it.
**/
template <typename T> STATIC T InternalWriteUnaligned(T *Buffer, T Value) {
  ((UNALIGNED_VALUE<T> *)Buffer)->Value = Value;
  return Value;
}

/**
  Read 16 bits from any address.

  @param[in]  Buffer  Address.

  @return The value.
**/
UINT16 EFIAPI ReadUnaligned16(IN CONST UINT16 *Buffer) {
  return InternalReadUnaligned(Buffer);
}

/**
  Read 32 bits from any address.

  @param[in]  Buffer  Address.

  @return The value.
**/
UINT32 EFIAPI ReadUnaligned32(IN CONST UINT32 *Buffer) {
  return InternalReadUnaligned(Buffer);
}

/**
  Read 64 bits from any address.

  @param[in]  Buffer  Address.

  @return The value.
**/
UINT64 EFIAPI ReadUnaligned64(IN CONST UINT64 *Buffer) {
  return InternalReadUnaligned(Buffer);
}

/**
  Write 16 bits to any address.

  @param[out]  Buffer  Address.
  @param[in]   Value   Value.

  @return Value.
**/
UINT16 EFIAPI WriteUnaligned16(OUT UINT16 *Buffer, IN UINT16 Value) {
  return InternalWriteUnaligned(Buffer, Value);
}

/**
  Write 32 bits to any address.

  @param[out]  Buffer  Address.
  @param[in]   Value   Value.

  @return Value.
**/
UINT32 EFIAPI WriteUnaligned32(OUT UINT32 *Buffer, IN UINT32 Value) {
  return InternalWriteUnaligned(Buffer, Value);
}

/**
  Write 64 bits to any address.

  @param[out]  Buffer  Address.
  @param[in]   Value   Value.

  @return Value.
**/
UINT64 EFIAPI WriteUnaligned64(OUT UINT64 *Buffer, IN UINT64 Value) {
  return InternalWriteUnaligned(Buffer, Value);
}
