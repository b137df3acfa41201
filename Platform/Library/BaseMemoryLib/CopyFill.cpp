/** @file
  Copy and fill loops through volatile pointers, a machine word at a time
  when both addresses allow it.
**/
#include <Base.h>
#include "MemoryLibInternal.h"

/// Alignment mask for word-sized accesses.
#define MEMORY_WORD_MASK (sizeof(UINTN) - 1)

/**
  Report whether both addresses are word aligned.
**/
STATIC BOOLEAN InternalBothWordAligned(CONST VOID *First, CONST VOID *Second) {
  return (BOOLEAN)((((UINTN)First | (UINTN)Second) & MEMORY_WORD_MASK) == 0);
}

VOID InternalCopyForward(VOID *Destination, CONST VOID *Source, UINTN Length) {
  volatile UINT8 *To;
  CONST volatile UINT8 *From;

  To = (volatile UINT8 *)Destination;
  From = (CONST volatile UINT8 *)Source;
  if (InternalBothWordAligned(Destination, Source)) {
    for (; Length >= sizeof(UINTN); Length -= sizeof(UINTN)) {
      *(volatile UINTN *)To = *(CONST volatile UINTN *)From;
      To += sizeof(UINTN);
      From += sizeof(UINTN);
    }
  }
  for (; Length > 0; Length--) {
    *To++ = *From++;
  }
}

VOID InternalCopyBackward(VOID *Destination, CONST VOID *Source, UINTN Length) {
  volatile UINT8 *To;
  CONST volatile UINT8 *From;

  To = (volatile UINT8 *)Destination + Length;
  From = (CONST volatile UINT8 *)Source + Length;
  //
  // Both ends share the same misalignment, so after the byte-wise tail the
  // rest moves in words.
  //
  if (InternalBothWordAligned(Destination, Source)) {
    for (; (Length & MEMORY_WORD_MASK) != 0; Length--) {
      *--To = *--From;
    }
    for (; Length >= sizeof(UINTN); Length -= sizeof(UINTN)) {
      To -= sizeof(UINTN);
      From -= sizeof(UINTN);
      *(volatile UINTN *)To = *(CONST volatile UINTN *)From;
    }
  }
  for (; Length > 0; Length--) {
    *--To = *--From;
  }
}

VOID InternalFill(VOID *Buffer, UINTN Length, UINT8 Value) {
  volatile UINT8 *To;
  UINTN Pattern;

  To = (volatile UINT8 *)Buffer;
  for (; Length > 0 && ((UINTN)To & MEMORY_WORD_MASK) != 0; Length--) {
    *To++ = Value;
  }
  Pattern = (UINTN)Value * (MAX_UINTN / 0xFF);
  for (; Length >= sizeof(UINTN); Length -= sizeof(UINTN)) {
    *(volatile UINTN *)To = Pattern;
    To += sizeof(UINTN);
  }
  for (; Length > 0; Length--) {
    *To++ = Value;
  }
}
