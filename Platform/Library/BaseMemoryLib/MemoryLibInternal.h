/** @file
  Block copy, fill and compare shared by the memory functions and, in a
  firmware image, by the compiler-runtime memcpy and friends.

  They move 64 bytes per step in four 16-byte SSE2 vectors (every x86-64
  processor has SSE2), then one vector, one machine word and the bytes that
  are left. Firmware images have no C runtime: this library is built so that
  the compiler does not turn its loops into calls to memcpy or memset, which
  in an image would come back here.
**/
#ifndef BASE_MEMORY_LIB_INTERNAL_H_
#define BASE_MEMORY_LIB_INTERNAL_H_

#include <Base.h>

/**
  Copy Length bytes from the lowest address up (safe when Destination is below Source).
**/
VOID InternalCopyForward(VOID *Destination, CONST VOID *Source, UINTN Length);

/**
  Copy Length bytes from the highest address down (safe when Destination is above Source).
**/
VOID InternalCopyBackward(VOID *Destination, CONST VOID *Source, UINTN Length);

/**
  Fill Length bytes with Value.
**/
VOID InternalFill(VOID *Buffer, UINTN Length, UINT8 Value);

/**
  Compare Length bytes.

  @return 0 when equal, else the first differing byte of First minus that of Second.
**/
INTN InternalCompare(CONST VOID *First, CONST VOID *Second, UINTN Length);

/**
  Report whether Length bytes are all zero.
**/
BOOLEAN InternalIsZero(CONST VOID *Buffer, UINTN Length);

#endif
