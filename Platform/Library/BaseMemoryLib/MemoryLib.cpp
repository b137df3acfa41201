/** @file
  Memory copy, fill, compare and scan.
**/
#include <Base.h>
#include <Library/BaseMemoryLib.h>
#include "MemoryLibInternal.h"

/**
  Copy bytes; the buffers may overlap.

  @param[out]  DestinationBuffer  Target.
  @param[in]   SourceBuffer       Source.
  @param[in]   Length             Number of bytes.

  @return DestinationBuffer.
**/
VOID *EFIAPI CopyMem(OUT VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  if (Length == 0 || DestinationBuffer == SourceBuffer) {
    return DestinationBuffer;
  }
  if ((UINTN)DestinationBuffer > (UINTN)SourceBuffer && (UINTN)DestinationBuffer - (UINTN)SourceBuffer < Length) {
    InternalCopyBackward(DestinationBuffer, SourceBuffer, Length);
  } else {
    InternalCopyForward(DestinationBuffer, SourceBuffer, Length);
  }
  return DestinationBuffer;
}

/**
  Fill bytes with a value.

  @param[out]  Buffer  Target.
  @param[in]   Length  Number of bytes.
  @param[in]   Value   Fill byte.

  @return Buffer.
**/
VOID *EFIAPI SetMem(OUT VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  InternalFill(Buffer, Length, Value);
  return Buffer;
}

/**
  Store a little-endian value of Width bytes at every Width-th byte of
  Length bytes; a trailing partial element is left untouched. Works at any
  alignment.
**/
STATIC VOID *InternalFillElements(VOID *Buffer, UINTN Length, UINT32 Value, UINTN Width) {
  volatile UINT8 *To;
  UINTN Byte;

  To = (volatile UINT8 *)Buffer;
  for (; Length >= Width; Length -= Width) {
    for (Byte = 0; Byte < Width; Byte++) {
      *To++ = (UINT8)(Value >> (8 * Byte));
    }
  }
  return Buffer;
}

/**
  Fill with a 16-bit value.

  @param[out]  Buffer  Target.
  @param[in]   Length  Number of bytes (a multiple of 2).
  @param[in]   Value   Fill value.

  @return Buffer.
**/
VOID *EFIAPI SetMem16(OUT VOID *Buffer, IN UINTN Length, IN UINT16 Value) {
  return InternalFillElements(Buffer, Length, Value, sizeof(UINT16));
}

/**
  Fill with a 32-bit value.

  @param[out]  Buffer  Target.
  @param[in]   Length  Number of bytes (a multiple of 4).
  @param[in]   Value   Fill value.

  @return Buffer.
**/
VOID *EFIAPI SetMem32(OUT VOID *Buffer, IN UINTN Length, IN UINT32 Value) {
  return InternalFillElements(Buffer, Length, Value, sizeof(UINT32));
}

/**
  Fill with zeros.

  @param[out]  Buffer  Target.
  @param[in]   Length  Number of bytes.

  @return Buffer.
**/
VOID *EFIAPI ZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  return SetMem(Buffer, Length, 0);
}

/**
  Compare bytes.

  @param[in]  DestinationBuffer  First buffer.
  @param[in]  SourceBuffer       Second buffer.
  @param[in]  Length             Number of bytes.

  @return 0 when equal, else first differing byte of DestinationBuffer minus that of SourceBuffer.
**/
INTN EFIAPI CompareMem(IN CONST VOID *DestinationBuffer, IN CONST VOID *SourceBuffer, IN UINTN Length) {
  if (Length == 0 || DestinationBuffer == SourceBuffer) {
    return 0;
  }
  return InternalCompare(DestinationBuffer, SourceBuffer, Length);
}

/**
  Find a byte.

  @param[in]  Buffer  Bytes to scan.
  @param[in]  Length  Number of bytes.
  @param[in]  Value   Byte to find.

  @return The first match, or NULL.
**/
VOID *EFIAPI ScanMem8(IN CONST VOID *Buffer, IN UINTN Length, IN UINT8 Value) {
  CONST UINT8 *Bytes;
  UINTN Index;

  Bytes = (CONST UINT8 *)Buffer;
  for (Index = 0; Index < Length; Index++) {
    if (Bytes[Index] == Value) {
      return (VOID *)&Bytes[Index];
    }
  }
  return NULL;
}

/**
  Find a 16-bit value among the 16-bit elements of a buffer.

  @param[in]  Buffer  Elements to scan.
  @param[in]  Length  Number of bytes (a trailing odd byte is ignored).
  @param[in]  Value   Value to find.

  @return The first matching element, or NULL.
**/
VOID *EFIAPI ScanMem16(IN CONST VOID *Buffer, IN UINTN Length, IN UINT16 Value) {
  CONST UINT8 *Bytes;
  UINTN Index;

  Bytes = (CONST UINT8 *)Buffer;
  for (Index = 0; Index + sizeof(UINT16) <= Length; Index += sizeof(UINT16)) {
    if ((UINT16)(Bytes[Index] | (Bytes[Index + 1] << 8)) == Value) {
      return (VOID *)&Bytes[Index];
    }
  }
  return NULL;
}

/**
  Copy a GUID.

  @param[out]  DestinationGuid  Target.
  @param[in]   SourceGuid       Source.

  @return DestinationGuid.
**/
GUID *EFIAPI CopyGuid(OUT GUID *DestinationGuid, IN CONST GUID *SourceGuid) {
  return (GUID *)CopyMem(DestinationGuid, SourceGuid, sizeof(GUID));
}

/**
  Compare two GUIDs.

  @param[in]  Guid1  First GUID.
  @param[in]  Guid2  Second GUID.

  @retval TRUE   Equal.
  @retval FALSE  Different.
**/
BOOLEAN EFIAPI CompareGuid(IN CONST GUID *Guid1, IN CONST GUID *Guid2) {
  return (BOOLEAN)(CompareMem(Guid1, Guid2, sizeof(GUID)) == 0);
}

/**
  Report whether every byte of a buffer is zero.

  @param[in]  Buffer  Bytes.
  @param[in]  Length  Number of bytes.

  @retval TRUE   All zero (or Length is 0).
  @retval FALSE  Some byte is not zero.
**/
BOOLEAN EFIAPI IsZeroBuffer(IN CONST VOID *Buffer, IN UINTN Length) {
  return InternalIsZero(Buffer, Length);
}

/**
  Report whether a GUID is all zeros.

  @param[in]  Guid  GUID.

  @retval TRUE   All zero.
  @retval FALSE  Otherwise.
**/
BOOLEAN EFIAPI IsZeroGuid(IN CONST GUID *Guid) {
  return IsZeroBuffer(Guid, sizeof(GUID));
}
