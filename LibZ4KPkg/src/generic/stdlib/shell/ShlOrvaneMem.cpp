/** @file
  Pool memory, copies, fills and comparisons of the tool's runtime library.
**/
#include <Uefi.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Z4KPrint.h>
#include <Z4KStdLib.h>

// Trace lines of this file name it and the line the tool has always reported.
#define SHL_MEM_SOURCE "ShlOrvaneMem"
#define SHL_MEM_FREE_LINE 38

// The pool comes from boot-services data and is released with Z4KFree; any failing status gives
// NULL.
VOID *EFIAPI Z4KAlloc(IN UINTN Size) {
  VOID *Buffer = NULL;
  if (gBS->AllocatePool(EfiBootServicesData, Size, &Buffer) != EFI_SUCCESS) {
    return NULL;
  }
  return Buffer;
}

// Always returns 0, also for NULL, where it only writes a trace line.
UINT32 EFIAPI Z4KFree(IN VOID *Buffer) {
  if (Buffer == NULL) {
    // Level 0 passes whenever the trace is on.
    Z4KDebugTrace(0, SHL_MEM_SOURCE, SHL_MEM_FREE_LINE, "Z4KFree", "ERROR:Try to free the null pointer.\n");
    return 0;
  }
  gBS->FreePool(Buffer);
  return 0;
}

// The boot-services CopyMem copes with overlapping buffers.
VOID *EFIAPI Z4KCopyMem(OUT VOID *Destination, IN CONST VOID *Source, IN UINTN Length) {
  gBS->CopyMem(Destination, const_cast<VOID *>(Source), Length);
  return Destination;
}

// The boot-services SetMem takes the length before the value, hence the swapped argument order.
VOID *EFIAPI Z4KSetMem(OUT VOID *Buffer, IN UINT8 Value, IN UINTN Length) {
  gBS->SetMem(Buffer, Length, Value);
  return Buffer;
}

VOID *EFIAPI Z4KZeroMem(OUT VOID *Buffer, IN UINTN Length) {
  if (Buffer == NULL) {
    return NULL;
  }
  return Z4KSetMem(Buffer, 0, Length);
}

// Bytes compare unsigned, so the result is the difference of the first differing pair: 0x01
// against 0xFF gives -254. Length 0 gives 0.
INTN EFIAPI Z4KMemCmp(IN CONST VOID *First, IN CONST VOID *Second, IN UINTN Length) {
  CONST UINT8 *A = static_cast<CONST UINT8 *>(First);
  CONST UINT8 *B = static_cast<CONST UINT8 *>(Second);
  for (UINTN Index = 0; Index < Length; Index++) {
    if (A[Index] != B[Index]) {
      return static_cast<INTN>(A[Index]) - static_cast<INTN>(B[Index]);
    }
  }
  return 0;
}

// Allocates one CHAR16 per byte plus the terminator, so "abc" needs 8 bytes. The caller frees
// *Result with Z4KFree; on any failure *Result is left untouched.
UINT32 EFIAPI Z4KAsciiToUnicodeAlloc(IN CONST CHAR8 *String, OUT CHAR16 **Result) {
  if (String == NULL || Result == NULL) {
    return Z4K_STD_NULL_PARAMETER;
  }
  UINTN Length = 0;
  while (String[Length] != '\0') {
    Length++;
  }
  CHAR16 *Wide = static_cast<CHAR16 *>(Z4KAlloc(2 * Length + 2));
  if (Wide == NULL) {
    return Z4K_STD_OUT_OF_MEMORY;
  }
  Z4KAsciiToUnicodeN(String, Length, Wide);
  *Result = Wide;
  return Z4K_STD_SUCCESS;
}

// Destination must hold Count + 1 units, and the returned count includes the terminator.
UINTN EFIAPI Z4KAsciiToUnicodeN(IN CONST CHAR8 *Source, IN UINTN Count, OUT CHAR16 *Destination) {
  for (UINTN Index = 0; Index < Count; Index++) {
    // No code page: the byte value is the UTF-16 unit.
    Destination[Index] = static_cast<CHAR16>(static_cast<UINT8>(Source[Index]));
  }
  Destination[Count] = 0;
  return Count + 1;
}

CHAR16 *EFIAPI Z4KAsciiToUnicodeDup(IN CONST CHAR8 *String) {
  CHAR16 *Wide = NULL;
  if (Z4KAsciiToUnicodeAlloc(String, &Wide) != Z4K_STD_SUCCESS) {
    return NULL;
  }
  return Wide;
}

UINTN EFIAPI Z4KStrLen(IN CONST CHAR16 *String) {
  if (String == NULL) {
    return 0;
  }
  UINTN Length = 0;
  while (String[Length] != 0) {
    Length++;
  }
  return Length;
}

// Counts bytes including the terminator: "ab" gives 6, and NULL gives 2.
UINTN EFIAPI Z4KStrSize(IN CONST CHAR16 *String) {
  return (Z4KStrLen(String) + 1) * sizeof(CHAR16);
}

// Skips blanks and tabs, then reads digits up to the first non-digit. There is no sign handling,
// so "-5" gives 0 and " 42x" gives 42. Returns -1 when the value would pass 18446744073709551615;
// otherwise returns its low 32 bits.
INT32 EFIAPI Z4KAtoi(IN CONST CHAR8 *String) {
  // Beyond this a further digit overflows 64 bits.
  CONST UINT64 Limit = 0x1999999999999999ull;
  if (String == NULL) {
    return 0;
  }
  while (*String == ' ' || *String == '\t') {
    String++;
  }
  UINT64 Value = 0;
  for (; *String >= '0' && *String <= '9'; String++) {
    UINT64 Digit = static_cast<UINT64>(*String - '0');
    if (Value > Limit || (Value == Limit && Digit > 5)) {
      return -1;
    }
    Value = Value * 10 + Digit;
  }
  return static_cast<INT32>(static_cast<UINT32>(Value));
}

// Printable ASCII only: tab (9) and DEL (127) are not printable.
BOOLEAN EFIAPI Z4KIsPrint(IN UINTN Character) {
  return Character >= 32 && Character <= 126;
}
