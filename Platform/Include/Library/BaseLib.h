/** @file
  Base library: strings, linked lists, bit and math helpers, and the processor
  intrinsics (CPUID, MSRs, TSC, pause, dead loop).
**/
#ifndef PLATFORM_LIBRARY_BASE_LIB_H_
#define PLATFORM_LIBRARY_BASE_LIB_H_

#include <Base.h>

//
// UTF-16 strings.
//
UINTN EFIAPI StrLen(IN CONST CHAR16 *String);
// Counts bytes including the terminator, unlike StrLen's character count: L"abc" has length 3 and
// size 8.
UINTN EFIAPI StrSize(IN CONST CHAR16 *String);
// Gives a character count capped at MaxSize, so the scan ends there even without a terminator.
UINTN EFIAPI StrnLenS(IN CONST CHAR16 *String, IN UINTN MaxSize);
UINTN EFIAPI StrnSizeS(IN CONST CHAR16 *String, IN UINTN MaxSize);
INTN EFIAPI StrCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString);
INTN EFIAPI StrnCmp(IN CONST CHAR16 *FirstString, IN CONST CHAR16 *SecondString, IN UINTN Length);
// DestMax counts CHAR16 slots including the terminator; when the destination is too short, these S
// functions return an error status instead of truncating.
RETURN_STATUS EFIAPI StrCpyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source);
RETURN_STATUS EFIAPI StrnCpyS(OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source, IN UINTN Length);
RETURN_STATUS EFIAPI StrCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source);
RETURN_STATUS EFIAPI StrnCatS(IN OUT CHAR16 *Destination, IN UINTN DestMax, IN CONST CHAR16 *Source, IN UINTN Length);
CHAR16 *EFIAPI StrStr(IN CONST CHAR16 *String, IN CONST CHAR16 *SearchString);
// The non-S converters return only the value; StrDecimalToUintnS and StrHexToUintnS also report a
// status, and through EndPointer they report where parsing stopped.
UINTN EFIAPI StrDecimalToUintn(IN CONST CHAR16 *String);
UINT64 EFIAPI StrDecimalToUint64(IN CONST CHAR16 *String);
UINTN EFIAPI StrHexToUintn(IN CONST CHAR16 *String);
UINT64 EFIAPI StrHexToUint64(IN CONST CHAR16 *String);
RETURN_STATUS EFIAPI StrDecimalToUintnS(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL, OUT UINTN *Data);
RETURN_STATUS EFIAPI StrHexToUintnS(IN CONST CHAR16 *String, OUT CHAR16 **EndPointer OPTIONAL, OUT UINTN *Data);
RETURN_STATUS EFIAPI UnicodeStrToAsciiStrS(IN CONST CHAR16 *Source, OUT CHAR8 *Destination, IN UINTN DestMax);
CHAR16 EFIAPI CharToUpper(IN CHAR16 Char);

//
// ASCII strings.
//
UINTN EFIAPI AsciiStrLen(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrSize(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrnLenS(IN CONST CHAR8 *String, IN UINTN MaxSize);
INTN EFIAPI AsciiStrCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);
INTN EFIAPI AsciiStriCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString);
INTN EFIAPI AsciiStrnCmp(IN CONST CHAR8 *FirstString, IN CONST CHAR8 *SecondString, IN UINTN Length);
RETURN_STATUS EFIAPI AsciiStrCpyS(OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source);
RETURN_STATUS EFIAPI AsciiStrnCpyS(OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source, IN UINTN Length);
RETURN_STATUS EFIAPI AsciiStrCatS(IN OUT CHAR8 *Destination, IN UINTN DestMax, IN CONST CHAR8 *Source);
CHAR8 *EFIAPI AsciiStrStr(IN CONST CHAR8 *String, IN CONST CHAR8 *SearchString);
UINTN EFIAPI AsciiStrDecimalToUintn(IN CONST CHAR8 *String);
UINTN EFIAPI AsciiStrHexToUintn(IN CONST CHAR8 *String);
UINT64 EFIAPI AsciiStrHexToUint64(IN CONST CHAR8 *String);
RETURN_STATUS EFIAPI AsciiStrToUnicodeStrS(IN CONST CHAR8 *Source, OUT CHAR16 *Destination, IN UINTN DestMax);
CHAR8 EFIAPI AsciiCharToUpper(IN CHAR8 Chr);

//
// Linked lists.
//
#define INITIALIZE_LIST_HEAD_VARIABLE(ListHead)                                                                        \
  { &(ListHead), &(ListHead) }
// An empty list is a head whose ForwardLink and BackLink point to itself, so a head must pass
// through here or through INITIALIZE_LIST_HEAD_VARIABLE before any insert.
LIST_ENTRY *EFIAPI InitializeListHead(IN OUT LIST_ENTRY *ListHead);
LIST_ENTRY *EFIAPI InsertHeadList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry);
LIST_ENTRY *EFIAPI InsertTailList(IN OUT LIST_ENTRY *ListHead, IN OUT LIST_ENTRY *Entry);
// On an empty list this returns the head itself, so a walk stops when IsNull(List, Node) becomes
// TRUE.
LIST_ENTRY *EFIAPI GetFirstNode(IN CONST LIST_ENTRY *List);
LIST_ENTRY *EFIAPI GetNextNode(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);
BOOLEAN EFIAPI IsListEmpty(IN CONST LIST_ENTRY *ListHead);
BOOLEAN EFIAPI IsNull(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);
BOOLEAN EFIAPI IsNodeAtEnd(IN CONST LIST_ENTRY *List, IN CONST LIST_ENTRY *Node);
// Unlinks Entry and returns the node that followed it, so a walk can continue after the removal.
LIST_ENTRY *EFIAPI RemoveEntryList(IN CONST LIST_ENTRY *Entry);

//
// Bits and arithmetic.
//
UINT64 EFIAPI LShiftU64(IN UINT64 Operand, IN UINTN Count);
UINT64 EFIAPI RShiftU64(IN UINT64 Operand, IN UINTN Count);
UINT64 EFIAPI MultU64x32(IN UINT64 Multiplicand, IN UINT32 Multiplier);
UINT64 EFIAPI MultU64x64(IN UINT64 Multiplicand, IN UINT64 Multiplier);
UINT64 EFIAPI DivU64x32(IN UINT64 Dividend, IN UINT32 Divisor);
// Remainder is optional; pass NULL when only the quotient is needed.
UINT64 EFIAPI DivU64x32Remainder(IN UINT64 Dividend, IN UINT32 Divisor, OUT UINT32 *Remainder OPTIONAL);
UINT64 EFIAPI DivU64x64Remainder(IN UINT64 Dividend, IN UINT64 Divisor, OUT UINT64 *Remainder OPTIONAL);
UINT32 EFIAPI ModU64x32(IN UINT64 Dividend, IN UINT32 Divisor);
// Returns the index of the highest set bit, or -1 for zero: 0x100 gives 8.
INTN EFIAPI HighBitSet64(IN UINT64 Operand);
// Returns the index of the lowest set bit, or -1 for zero: 0x18 gives 3.
INTN EFIAPI LowBitSet32(IN UINT32 Operand);
UINT16 EFIAPI SwapBytes16(IN UINT16 Value);
UINT32 EFIAPI SwapBytes32(IN UINT32 Value);
// These read or write through pointers that need not be aligned to the value's size.
UINT16 EFIAPI ReadUnaligned16(IN CONST UINT16 *Buffer);
UINT32 EFIAPI ReadUnaligned32(IN CONST UINT32 *Buffer);
UINT64 EFIAPI ReadUnaligned64(IN CONST UINT64 *Buffer);
UINT16 EFIAPI WriteUnaligned16(OUT UINT16 *Buffer, IN UINT16 Value);
UINT32 EFIAPI WriteUnaligned32(OUT UINT32 *Buffer, IN UINT32 Value);
UINT64 EFIAPI WriteUnaligned64(OUT UINT64 *Buffer, IN UINT64 Value);
UINT8 EFIAPI CalculateSum8(IN CONST UINT8 *Buffer, IN UINTN Length);
// Returns the byte that makes the buffer's 8-bit sum zero: bytes summing to 0x10 give 0xF0.
UINT8 EFIAPI CalculateCheckSum8(IN CONST UINT8 *Buffer, IN UINTN Length);
UINT32 EFIAPI CalculateCrc32(IN VOID *Buffer, IN UINTN Length);

//
// Processor intrinsics. The host instance forwards them to the virtual machine.
//
VOID EFIAPI CpuPause(VOID);
// On the host target a dead loop or breakpoint does not spin; it reaches the bridge's Halt and
// ends the run.
VOID EFIAPI CpuDeadLoop(VOID);
VOID EFIAPI CpuBreakpoint(VOID);
VOID EFIAPI EnableInterrupts(VOID);
VOID EFIAPI DisableInterrupts(VOID);
BOOLEAN EFIAPI GetInterruptState(VOID);
// Returns the state from before disabling, to be handed back to SetInterruptState so that nested
// sections restore what they found.
BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID);
BOOLEAN EFIAPI SetInterruptState(IN BOOLEAN InterruptState);
// Any output pointer may be NULL to skip that register; the return value is Index.
UINT32 EFIAPI AsmCpuid(IN UINT32 Index, OUT UINT32 *RegisterEax OPTIONAL, OUT UINT32 *RegisterEbx OPTIONAL,
                       OUT UINT32 *RegisterEcx OPTIONAL, OUT UINT32 *RegisterEdx OPTIONAL);
// Works as AsmCpuid but adds a sub-leaf, matching the bridge's Cpuid(Leaf, SubLeaf).
UINT32 EFIAPI AsmCpuidEx(IN UINT32 Index, IN UINT32 SubIndex, OUT UINT32 *RegisterEax OPTIONAL,
                         OUT UINT32 *RegisterEbx OPTIONAL, OUT UINT32 *RegisterEcx OPTIONAL,
                         OUT UINT32 *RegisterEdx OPTIONAL);
UINT64 EFIAPI AsmReadMsr64(IN UINT32 Index);
UINT64 EFIAPI AsmWriteMsr64(IN UINT32 Index, IN UINT64 Value);
// Returns the low 32 bits of the MSR.
UINT32 EFIAPI AsmReadMsr32(IN UINT32 Index);
UINT32 EFIAPI AsmWriteMsr32(IN UINT32 Index, IN UINT32 Value);
// Performs a read-modify-write of the MSR; the return value is what was written.
UINT64 EFIAPI AsmMsrOr64(IN UINT32 Index, IN UINT64 OrData);
UINT64 EFIAPI AsmMsrAnd64(IN UINT32 Index, IN UINT64 AndData);
// Returns a raw tick count; dividing a difference by the Hz value in the TSC frequency
// configuration table gives seconds.
UINT64 EFIAPI AsmReadTsc(VOID);
VOID EFIAPI AsmWbinvd(VOID);
VOID EFIAPI MemoryFence(VOID);

#endif
