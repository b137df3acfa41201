/** @file
  Host target: processor intrinsics answered by the virtual machine.
**/
#include <Library/BaseLib.h>
#include "HostBridgeAccess.h"

// Interrupt state here is only this flag, starting as enabled: the functions below read and write
// it and make no bridge call, so nothing is actually masked or delivered.
STATIC BOOLEAN mInterruptsEnabled = TRUE;

VOID EFIAPI CpuPause(VOID) {
  VP_BRIDGE_CALL(CpuPause);
}

VOID EFIAPI CpuDeadLoop(VOID) {
  // A dead loop on a board waits for a debugger; here it ends the run.
  VP_BRIDGE_CALL(Halt, "CpuDeadLoop");
}

VOID EFIAPI CpuBreakpoint(VOID) {
  VP_BRIDGE_CALL(Halt, "CpuBreakpoint");
}

VOID EFIAPI EnableInterrupts(VOID) {
  mInterruptsEnabled = TRUE;
}

VOID EFIAPI DisableInterrupts(VOID) {
  mInterruptsEnabled = FALSE;
}

BOOLEAN EFIAPI GetInterruptState(VOID) {
  return mInterruptsEnabled;
}

// Returns the state from before the call, so a caller can later pass it to SetInterruptState to
// put back exactly what it found.
BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID) {
  BOOLEAN Previous = mInterruptsEnabled;
  mInterruptsEnabled = FALSE;
  return Previous;
}

// The return value is the state just requested, not the one it replaced; use
// SaveAndDisableInterrupts to learn the earlier state.
BOOLEAN EFIAPI SetInterruptState(IN BOOLEAN InterruptState) {
  mInterruptsEnabled = InterruptState;
  return InterruptState;
}

UINT32 EFIAPI AsmCpuidEx(IN UINT32 Index, IN UINT32 SubIndex, OUT UINT32 *RegisterEax OPTIONAL,
                         OUT UINT32 *RegisterEbx OPTIONAL, OUT UINT32 *RegisterEcx OPTIONAL,
                         OUT UINT32 *RegisterEdx OPTIONAL) {
  // Zero-filled first, so any register the bridge leaves unwritten comes back as zero; the slots
  // hold EAX, EBX, ECX and EDX in that order.
  UINT32 Registers[4] = {0, 0, 0, 0};
  VP_BRIDGE_CALL(Cpuid, Index, SubIndex, Registers);
  if (RegisterEax != NULL) {
    *RegisterEax = Registers[0];
  }
  if (RegisterEbx != NULL) {
    *RegisterEbx = Registers[1];
  }
  if (RegisterEcx != NULL) {
    *RegisterEcx = Registers[2];
  }
  if (RegisterEdx != NULL) {
    *RegisterEdx = Registers[3];
  }
  // The leaf index is returned unchanged, whatever the bridge answered.
  return Index;
}

UINT32 EFIAPI AsmCpuid(IN UINT32 Index, OUT UINT32 *RegisterEax OPTIONAL, OUT UINT32 *RegisterEbx OPTIONAL,
                       OUT UINT32 *RegisterEcx OPTIONAL, OUT UINT32 *RegisterEdx OPTIONAL) {
  // Plain CPUID is the extended form with subleaf 0.
  return AsmCpuidEx(Index, 0, RegisterEax, RegisterEbx, RegisterEcx, RegisterEdx);
}

UINT64 EFIAPI AsmReadMsr64(IN UINT32 Index) {
  return VP_BRIDGE_CALL(ReadMsr, Index);
}

UINT64 EFIAPI AsmWriteMsr64(IN UINT32 Index, IN UINT64 Value) {
  VP_BRIDGE_CALL(WriteMsr, Index, Value);
  return Value;
}

// Only the low 32 bits of the 64-bit bridge read are kept; the matching write zero-extends, so it
// clears the MSR's upper half.
UINT32 EFIAPI AsmReadMsr32(IN UINT32 Index) {
  return (UINT32)AsmReadMsr64(Index);
}

UINT32 EFIAPI AsmWriteMsr32(IN UINT32 Index, IN UINT32 Value) {
  AsmWriteMsr64(Index, Value);
  return Value;
}

UINT64 EFIAPI AsmMsrOr64(IN UINT32 Index, IN UINT64 OrData) {
  // Two separate bridge calls, a read and then a write; the value returned is the one written.
  return AsmWriteMsr64(Index, AsmReadMsr64(Index) | OrData);
}

UINT64 EFIAPI AsmMsrAnd64(IN UINT32 Index, IN UINT64 AndData) {
  return AsmWriteMsr64(Index, AsmReadMsr64(Index) & AndData);
}

UINT64 EFIAPI AsmReadTsc(VOID) {
  return VP_BRIDGE_CALL(ReadTsc);
}

// Does nothing on this target and makes no bridge call.
VOID EFIAPI AsmWbinvd(VOID) {}

VOID EFIAPI MemoryFence(VOID) {
  // A sequentially consistent fence of the host process, ordering both compiler and processor
  // memory accesses.
  __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
