/** @file
  Functions the compiler calls on its own in a firmware image: block copy,
  fill and compare, the floating-point marker and the pure-virtual trap.

  This file is built freestanding, so the loops below are not turned back
  into calls to the very functions they implement.
**/
#include <Base.h>

extern "C" {

/**
  Copy bytes between buffers that do not overlap.

  @param[out]  Destination  Target buffer.
  @param[in]   Source       Source buffer.
  @param[in]   Length       Number of bytes.

  @return Destination.
**/
__attribute__((used)) VOID *memcpy(VOID *Destination, CONST VOID *Source, UINTN Length) {
  UINT8 *To;
  CONST UINT8 *From;

  To = (UINT8 *)Destination;
  From = (CONST UINT8 *)Source;
  while (Length-- != 0) {
    *To++ = *From++;
  }
  return Destination;
}

/**
  Copy bytes between buffers that may overlap.

  @param[out]  Destination  Target buffer.
  @param[in]   Source       Source buffer.
  @param[in]   Length       Number of bytes.

  @return Destination.
**/
__attribute__((used)) VOID *memmove(VOID *Destination, CONST VOID *Source, UINTN Length) {
  UINT8 *To;
  CONST UINT8 *From;

  To = (UINT8 *)Destination;
  From = (CONST UINT8 *)Source;
  if ((UINTN)To <= (UINTN)From || (UINTN)To >= (UINTN)From + Length) {
    while (Length-- != 0) {
      *To++ = *From++;
    }
  } else {
    //
    // Destination overlaps the tail of the source: copy backwards.
    //
    To += Length;
    From += Length;
    while (Length-- != 0) {
      *--To = *--From;
    }
  }
  return Destination;
}

/**
  Fill a buffer with a byte.

  @param[out]  Buffer  Target buffer.
  @param[in]   Value   Fill byte (only the low 8 bits are used).
  @param[in]   Length  Number of bytes.

  @return Buffer.
**/
__attribute__((used)) VOID *memset(VOID *Buffer, INT32 Value, UINTN Length) {
  UINT8 *To;

  To = (UINT8 *)Buffer;
  while (Length-- != 0) {
    *To++ = (UINT8)Value;
  }
  return Buffer;
}

/**
  Compare two buffers byte by byte.

  @param[in]  First   First buffer.
  @param[in]  Second  Second buffer.
  @param[in]  Length  Number of bytes.

  @retval 0       The buffers are equal.
  @retval others  Difference of the first unequal bytes, as unsigned values.
**/
__attribute__((used)) INT32 memcmp(CONST VOID *First, CONST VOID *Second, UINTN Length) {
  CONST UINT8 *Left;
  CONST UINT8 *Right;

  Left = (CONST UINT8 *)First;
  Right = (CONST UINT8 *)Second;
  for (; Length != 0; Length--, Left++, Right++) {
    if (*Left != *Right) {
      return (INT32)*Left - (INT32)*Right;
    }
  }
  return 0;
}

/// Referenced by every object that uses floating point; its presence is all that matters.
INT32 _fltused = 0;

/**
  Called through a vtable slot of a pure virtual function, which only happens
  when an object is used during its own construction or destruction. Stop
  where a debugger can see it.

  @return Never returns.
**/
INT32 _purecall(VOID) {
  volatile UINTN Index;

  for (Index = 0; Index == 0;) {
    __asm__ __volatile__("pause");
  }
  return 0;
}

/**
  Registers a destructor for a global object. Images never run static
  destructors (a driver stays resident; an application's globals go away with
  its pages), so the registration is accepted and dropped.

  @param[in]  Function  Destructor wrapper the compiler generated.

  @retval 0  Always.
**/
INT32 atexit(VOID (*Function)(VOID)) {
  (VOID) Function;
  return 0;
}

} // extern "C"
