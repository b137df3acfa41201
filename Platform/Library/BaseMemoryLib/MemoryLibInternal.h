/** @file
  Word-at-a-time copy and fill shared by the memory functions.

  Firmware images have no C runtime, and a compiler may turn a plain copy or
  fill loop into a call to memcpy or memset, which the compiler-runtime
  helper may in turn build on these functions. Every access here therefore
  goes through a volatile pointer, which the compiler must not merge into
  such a call.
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

#endif
