/** @file
  Runtime library of the flash tool: pool memory, physical memory by address,
  8-bit/UTF-16 string conversions, a decimal parser, I/O ports and 64-bit
  arithmetic. Results that are not pointers use the firmware-call status
  values: 0 success, 0xCA null argument, 0xB9 out of memory.
**/
#ifndef LIBZ4K_Z4K_STD_LIB_H_
#define LIBZ4K_Z4K_STD_LIB_H_

#include <Uefi.h>

#define Z4K_STD_SUCCESS 0x00u
#define Z4K_STD_NULL_PARAMETER 0xCAu
#define Z4K_STD_OUT_OF_MEMORY 0xB9u

/** Boot-services data pool, not zeroed. @return The block or NULL. **/
VOID *EFIAPI Z4KAlloc(IN UINTN Size);

/**
  Return a block to the pool. A NULL pointer is not freed; with the trace on
  the attempt is reported.

  @return 0.
**/
UINT32 EFIAPI Z4KFree(IN VOID *Buffer);

/** CopyMem. @return Destination. **/
VOID *EFIAPI Z4KCopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length);

/** SetMem. @return Buffer. **/
VOID *EFIAPI Z4KSetMem(OUT VOID *Buffer, IN UINT8 Value, IN UINTN Length);

/** ZeroMem. @return Buffer, or NULL for a NULL buffer. **/
VOID *EFIAPI Z4KZeroMem(OUT VOID *Buffer, IN UINTN Length);

/**
  Compare at most N bytes (N >= 1), not stopping at a NUL.

  @return The difference of the first differing bytes (as unsigned), or 0.
**/
INTN EFIAPI Z4KMemCmp(IN CONST VOID *First, IN CONST VOID *Second, IN UINTN Length);

/** Copy Length bytes from a physical address (identity mapped). @return TRUE. **/
BOOLEAN EFIAPI Z4KReadPhyMem(IN UINT64 Address, OUT VOID *Destination, IN UINTN Length);

/** Copy Length bytes to a physical address (identity mapped). @return TRUE. **/
BOOLEAN EFIAPI Z4KWritePhyMem(IN UINT64 Address, IN CONST VOID *Source, IN UINTN Length);

/**
  Copy Length bytes from a physical address into a new pool block (free it
  with Z4KFree).

  @retval 0     Copied; *Result is the block.
  @retval 0xCA  Result is NULL.
  @retval 0xB9  Out of memory.
**/
UINT32 EFIAPI Z4KReadPhyMemAlloc(IN UINT64 Address, OUT VOID **Result, IN UINTN Length);

/**
  Widen an 8-bit string into a new UTF-16 string (each byte becomes one unit).

  @retval 0     Done; *Result is the string (free it with Z4KFree).
  @retval 0xCA  String or Result is NULL.
  @retval 0xB9  Out of memory.
**/
UINT32 EFIAPI Z4KAsciiToUnicodeAlloc(IN CONST CHAR8 *String, OUT CHAR16 **Result);

/** Widen exactly Count characters and append a NUL. @return Count + 1. **/
UINTN EFIAPI Z4KAsciiToUnicodeN(IN CONST CHAR8 *Source, IN UINTN Count, OUT CHAR16 *Destination);

/** A widened copy of an 8-bit string, or NULL (NULL input, out of memory). **/
CHAR16 *EFIAPI Z4KAsciiToUnicodeDup(IN CONST CHAR8 *String);

/** Units before the NUL; 0 for NULL. **/
UINTN EFIAPI Z4KStrLen(IN CONST CHAR16 *String);

/** (Z4KStrLen + 1) * 2. **/
UINTN EFIAPI Z4KStrSize(IN CONST CHAR16 *String);

/**
  Decimal value of an 8-bit string: leading blanks skipped, digits up to the
  first other character.

  @return The value as a 32-bit integer; -1 when the value overflows 64 bits; 0 for NULL.
**/
INT32 EFIAPI Z4KAtoi(IN CONST CHAR8 *String);

/** TRUE for 32..126. **/
BOOLEAN EFIAPI Z4KIsPrint(IN UINTN Character);

UINT8 EFIAPI Z4KIoRead8(IN UINT16 Port);
UINT16 EFIAPI Z4KIoRead16(IN UINT16 Port);
VOID EFIAPI Z4KIoWrite8(IN UINT16 Port, IN UINT8 Value);
VOID EFIAPI Z4KIoWrite16(IN UINT16 Port, IN UINT16 Value);

/** Dividend / Divisor (32-bit divisor, not 0); the remainder when asked. **/
UINT64 EFIAPI Z4KDivU64x32(IN UINT64 Dividend, IN UINT32 Divisor, OUT UINT32 *Remainder OPTIONAL);

/** Dividend / Divisor (64-bit divisor, not 0); the remainder when asked. **/
UINT64 EFIAPI Z4KDivU64x64(IN UINT64 Dividend, IN UINT64 Divisor, OUT UINT64 *Remainder OPTIONAL);

/** Operand >> Count (Count below 64). **/
UINT64 EFIAPI Z4KRShiftU64(IN UINT64 Operand, IN UINTN Count);

#endif
