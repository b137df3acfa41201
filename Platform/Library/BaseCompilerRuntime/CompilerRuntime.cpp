/** @file
  Functions the compiler calls on its own in a firmware image: block copy,
  fill and compare, the floating-point marker and the pure-virtual trap.

  Copy, fill and compare are the memory library's; that library is built so
  that its loops never come back here as calls.
**/
#include <Base.h>
#include <Library/BaseMemoryLib.h>

extern "C" {

/**
  Copy bytes between buffers that do not overlap.

  @param[out]  Destination  Target buffer.
  @param[in]   Source       Source buffer.
  @param[in]   Length       Number of bytes.

  @return Destination.
**/
__attribute__((used)) VOID *memcpy(VOID *Destination, CONST VOID *Source, UINTN Length) {
  return CopyMem(Destination, Source, Length);
}

/**
  Copy bytes between buffers that may overlap.

  @param[out]  Destination  Target buffer.
  @param[in]   Source       Source buffer.
  @param[in]   Length       Number of bytes.

  @return Destination.
**/
__attribute__((used)) VOID *memmove(VOID *Destination, CONST VOID *Source, UINTN Length) {
  return CopyMem(Destination, Source, Length);
}

/**
  Fill a buffer with a byte.

  @param[out]  Buffer  Target buffer.
  @param[in]   Value   Fill byte (only the low 8 bits are used).
  @param[in]   Length  Number of bytes.

  @return Buffer.
**/
__attribute__((used)) VOID *memset(VOID *Buffer, INT32 Value, UINTN Length) {
  return SetMem(Buffer, Length, (UINT8)Value);
}

/**
  Compare two buffers.

  @param[in]  First   First buffer.
  @param[in]  Second  Second buffer.
  @param[in]  Length  Number of bytes.

  @retval 0       The buffers are equal.
  @retval others  Difference of the first unequal bytes, as unsigned values.
**/
__attribute__((used)) INT32 memcmp(CONST VOID *First, CONST VOID *Second, UINTN Length) {
  return (INT32)CompareMem(First, Second, Length);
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
