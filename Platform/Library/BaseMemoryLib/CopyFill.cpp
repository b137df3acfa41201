/** @file
  Copy, fill and compare in SSE2 vectors: 64 bytes a step with the
  destination aligned, then single vectors, a machine word and the byte tail.
  A step reads all of its source before it stores, so a copy towards lower
  addresses may run forward and one towards higher addresses backward over
  overlapping buffers.
**/
#include <Base.h>
#include "MemoryLibInternal.h"

/// Sixteen bytes as two words (copy and fill) or as lanes (compare); any alignment, any type underneath.
typedef UINT64 MEMORY_VECTOR __attribute__((vector_size(16), aligned(1), may_alias));
// Lanes in the element type that vector comparisons produce; the `_AT` variant below has alignment
// 1, so a load through it may start at any byte address.
typedef char MEMORY_LANES __attribute__((vector_size(16)));
typedef char MEMORY_LANES_AT __attribute__((vector_size(16), aligned(1), may_alias));
// One 8-byte word at any byte address, for the single-word step between the vectors and the byte
// tail.
typedef UINT64 MEMORY_WORD __attribute__((aligned(1), may_alias));

#define MEMORY_VECTOR_SIZE 16u
#define MEMORY_STEP_SIZE (4 * MEMORY_VECTOR_SIZE)
/// Lane mask of a comparison in which all sixteen lanes are equal.
#define MEMORY_ALL_LANES 0xFFFFu

/**
  Bit N set when lane N of the two vectors holds the same byte.
**/
STATIC UINT32 InternalEqualLanes(CONST UINT8 *First, CONST UINT8 *Second) {
  MEMORY_LANES Left = *(CONST MEMORY_LANES_AT *)First;
  MEMORY_LANES Right = *(CONST MEMORY_LANES_AT *)Second;
  // Equal lanes compare to all-ones bytes and unequal ones to zero; pmovmskb gathers each lane's
  // top bit into bits 0 to 15, so all equal gives 0xFFFF.
  return (UINT32)__builtin_ia32_pmovmskb128((MEMORY_LANES)(Left == Right));
}

/**
  Bytes to advance Address to the next vector boundary.
**/
STATIC UINTN InternalToVectorBoundary(CONST UINT8 *Address) {
  // Address ending in 0x3 gives (16 - 3) & 15 = 13; an aligned address gives (16 - 0) & 15 = 0,
  // not 16.
  return (MEMORY_VECTOR_SIZE - ((UINTN)Address & (MEMORY_VECTOR_SIZE - 1))) & (MEMORY_VECTOR_SIZE - 1);
}

VOID InternalCopyForward(VOID *Destination, CONST VOID *Source, UINTN Length) {
  UINT8 *To;
  CONST UINT8 *From;
  UINTN Head;
  MEMORY_VECTOR A;
  MEMORY_VECTOR B;
  MEMORY_VECTOR C;
  MEMORY_VECTOR D;

  To = (UINT8 *)Destination;
  From = (CONST UINT8 *)Source;
  // Only copies of at least 64 bytes get the alignment head; it takes at most 15 bytes, so at
  // least 49 remain afterwards.
  if (Length >= MEMORY_STEP_SIZE) {
    for (Head = InternalToVectorBoundary(To); Head > 0; Head--, Length--) {
      *To++ = *From++;
    }
    // After the head To is 16-byte aligned, so these stores never straddle a vector boundary.
    for (; Length >= MEMORY_STEP_SIZE; Length -= MEMORY_STEP_SIZE) {
      A = *(CONST MEMORY_VECTOR *)From;
      B = *(CONST MEMORY_VECTOR *)(From + 16);
      C = *(CONST MEMORY_VECTOR *)(From + 32);
      D = *(CONST MEMORY_VECTOR *)(From + 48);
      *(MEMORY_VECTOR *)To = A;
      *(MEMORY_VECTOR *)(To + 16) = B;
      *(MEMORY_VECTOR *)(To + 32) = C;
      *(MEMORY_VECTOR *)(To + 48) = D;
      To += MEMORY_STEP_SIZE;
      From += MEMORY_STEP_SIZE;
    }
  }
  // Fewer than 64 bytes reach here, and this loop leaves 0 to 15. Example: Length 27 gives one
  // vector (11 left), one word (3 left), then three single bytes.
  for (; Length >= MEMORY_VECTOR_SIZE; Length -= MEMORY_VECTOR_SIZE) {
    *(MEMORY_VECTOR *)To = *(CONST MEMORY_VECTOR *)From;
    To += MEMORY_VECTOR_SIZE;
    From += MEMORY_VECTOR_SIZE;
  }
  if (Length >= sizeof(UINT64)) {
    *(MEMORY_WORD *)To = *(CONST MEMORY_WORD *)From;
    To += sizeof(UINT64);
    From += sizeof(UINT64);
    Length -= sizeof(UINT64);
  }
  for (; Length > 0; Length--) {
    *To++ = *From++;
  }
}

VOID InternalCopyBackward(VOID *Destination, CONST VOID *Source, UINTN Length) {
  UINT8 *To;
  CONST UINT8 *From;
  MEMORY_VECTOR A;
  MEMORY_VECTOR B;
  MEMORY_VECTOR C;
  MEMORY_VECTOR D;

  // Both pointers start one past the end, and each stage moves them down before it copies.
  To = (UINT8 *)Destination + Length;
  From = (CONST UINT8 *)Source + Length;
  if (Length >= MEMORY_STEP_SIZE) {
    // Moves the end of the destination down to a 16-byte boundary, one byte at a time.
    for (; ((UINTN)To & (MEMORY_VECTOR_SIZE - 1)) != 0; Length--) {
      *--To = *--From;
    }
    for (; Length >= MEMORY_STEP_SIZE; Length -= MEMORY_STEP_SIZE) {
      To -= MEMORY_STEP_SIZE;
      From -= MEMORY_STEP_SIZE;
      A = *(CONST MEMORY_VECTOR *)(From + 48);
      B = *(CONST MEMORY_VECTOR *)(From + 32);
      C = *(CONST MEMORY_VECTOR *)(From + 16);
      D = *(CONST MEMORY_VECTOR *)From;
      *(MEMORY_VECTOR *)(To + 48) = A;
      *(MEMORY_VECTOR *)(To + 32) = B;
      *(MEMORY_VECTOR *)(To + 16) = C;
      *(MEMORY_VECTOR *)To = D;
    }
  }
  for (; Length >= MEMORY_VECTOR_SIZE; Length -= MEMORY_VECTOR_SIZE) {
    To -= MEMORY_VECTOR_SIZE;
    From -= MEMORY_VECTOR_SIZE;
    *(MEMORY_VECTOR *)To = *(CONST MEMORY_VECTOR *)From;
  }
  if (Length >= sizeof(UINT64)) {
    To -= sizeof(UINT64);
    From -= sizeof(UINT64);
    Length -= sizeof(UINT64);
    *(MEMORY_WORD *)To = *(CONST MEMORY_WORD *)From;
  }
  for (; Length > 0; Length--) {
    *--To = *--From;
  }
}

VOID InternalFill(VOID *Buffer, UINTN Length, UINT8 Value) {
  UINT8 *To;
  UINTN Head;
  // Multiplying a byte by 0x0101010101010101 repeats it in all eight bytes without carries, e.g.
  // 0xAB becomes 0xABABABABABABABAB.
  UINT64 Pattern = (UINT64)Value * 0x0101010101010101ull;
  MEMORY_VECTOR Lanes = {Pattern, Pattern};

  To = (UINT8 *)Buffer;
  if (Length >= MEMORY_STEP_SIZE) {
    for (Head = InternalToVectorBoundary(To); Head > 0; Head--, Length--) {
      *To++ = Value;
    }
    for (; Length >= MEMORY_STEP_SIZE; Length -= MEMORY_STEP_SIZE) {
      *(MEMORY_VECTOR *)To = Lanes;
      *(MEMORY_VECTOR *)(To + 16) = Lanes;
      *(MEMORY_VECTOR *)(To + 32) = Lanes;
      *(MEMORY_VECTOR *)(To + 48) = Lanes;
      To += MEMORY_STEP_SIZE;
    }
  }
  for (; Length >= MEMORY_VECTOR_SIZE; Length -= MEMORY_VECTOR_SIZE) {
    *(MEMORY_VECTOR *)To = Lanes;
    To += MEMORY_VECTOR_SIZE;
  }
  if (Length >= sizeof(UINT64)) {
    *(MEMORY_WORD *)To = Pattern;
    To += sizeof(UINT64);
    Length -= sizeof(UINT64);
  }
  for (; Length > 0; Length--) {
    *To++ = Value;
  }
}

INTN InternalCompare(CONST VOID *First, CONST VOID *Second, UINTN Length) {
  CONST UINT8 *Left;
  CONST UINT8 *Right;
  UINT32 Equal;
  UINTN Index;

  Left = (CONST UINT8 *)First;
  Right = (CONST UINT8 *)Second;
  for (; Length >= MEMORY_STEP_SIZE; Length -= MEMORY_STEP_SIZE) {
    // ANDing the four masks leaves a zero bit for any lane that differs in any of the 64 bytes.
    Equal = InternalEqualLanes(Left, Right) & InternalEqualLanes(Left + 16, Right + 16) &
            InternalEqualLanes(Left + 32, Right + 32) & InternalEqualLanes(Left + 48, Right + 48);
    if (Equal != MEMORY_ALL_LANES) {
      // Left, Right and Length are left unchanged, so the vector loop scans these same 64 bytes
      // again from their start.
      break; // the vector loop below finds the lane
    }
    Left += MEMORY_STEP_SIZE;
    Right += MEMORY_STEP_SIZE;
  }
  for (; Length >= MEMORY_VECTOR_SIZE; Length -= MEMORY_VECTOR_SIZE) {
    Equal = InternalEqualLanes(Left, Right);
    if (Equal != MEMORY_ALL_LANES) {
      // ~Equal has a bit set for each differing lane, and bit 0 to 15 holds one because Equal is
      // not 0xFFFF. Example: Equal 0xFFF7 gives Index 3.
      Index = (UINTN)__builtin_ctz(~Equal);
      // Both bytes are unsigned, so the result lies between -255 and 255.
      return (INTN)Left[Index] - (INTN)Right[Index];
    }
    Left += MEMORY_VECTOR_SIZE;
    Right += MEMORY_VECTOR_SIZE;
  }
  // Fewer than 16 bytes are left.
  for (Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      return (INTN)Left[Index] - (INTN)Right[Index];
    }
  }
  return 0;
}

// Length 0 skips both loops and returns TRUE.
BOOLEAN InternalIsZero(CONST VOID *Buffer, UINTN Length) {
  CONST UINT8 *Bytes;
  MEMORY_VECTOR Any = {0, 0};
  UINTN Index;

  Bytes = (CONST UINT8 *)Buffer;
  // All whole vectors are ORed together without an early exit, so any nonzero byte leaves a
  // nonzero bit in Any.
  for (; Length >= MEMORY_VECTOR_SIZE; Length -= MEMORY_VECTOR_SIZE) {
    Any |= *(CONST MEMORY_VECTOR *)Bytes;
    Bytes += MEMORY_VECTOR_SIZE;
  }
  if ((Any[0] | Any[1]) != 0) {
    return FALSE;
  }
  for (Index = 0; Index < Length; Index++) {
    if (Bytes[Index] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}
