/** @file
  Processor intrinsics for x64 firmware: interrupts, CPUID, MSRs, TSC, cache
  and the dead loop, as inline assembly.
**/
#include <Base.h>
#include <Library/BaseLib.h>

/// Interrupt enable flag in RFLAGS.
#define RFLAGS_IF BIT9

/**
  Hint to the processor that the caller is in a spin-wait loop.
**/
VOID EFIAPI CpuPause(VOID) {
  __asm__ __volatile__("pause" ::: "memory");
}

/**
  Stop here for good. The index is volatile so that a debugger can set it to
  a non-zero value and step out of the loop.
**/
VOID EFIAPI CpuDeadLoop(VOID) {
  volatile UINTN Index;

  for (Index = 0; Index == 0;) {
    CpuPause();
  }
}

/**
  Break into an attached debugger.
**/
VOID EFIAPI CpuBreakpoint(VOID) {
  __asm__ __volatile__("int3" ::: "memory");
}

/**
  Set the interrupt flag.
**/
VOID EFIAPI EnableInterrupts(VOID) {
  __asm__ __volatile__("sti" ::: "memory");
}

/**
  Clear the interrupt flag.
**/
VOID EFIAPI DisableInterrupts(VOID) {
  __asm__ __volatile__("cli" ::: "memory");
}

/**
  Read RFLAGS.

  @return The current flags register.
**/
STATIC UINT64 ReadFlags(VOID) {
  UINT64 Flags;

  __asm__ __volatile__("pushfq\n\tpopq %0" : "=r"(Flags) : : "memory");
  return Flags;
}

/**
  Report whether interrupts are enabled.

  @retval TRUE   The interrupt flag is set.
  @retval FALSE  The interrupt flag is clear.
**/
BOOLEAN EFIAPI GetInterruptState(VOID) {
  return (ReadFlags() & RFLAGS_IF) != 0 ? TRUE : FALSE;
}

/**
  Disable interrupts and report whether they were enabled before.

  @return The interrupt state before the call.
**/
BOOLEAN EFIAPI SaveAndDisableInterrupts(VOID) {
  BOOLEAN InterruptState;

  InterruptState = GetInterruptState();
  DisableInterrupts();
  return InterruptState;
}

/**
  Restore an interrupt state saved by SaveAndDisableInterrupts().

  @param[in]  InterruptState  TRUE to enable interrupts, FALSE to disable them.

  @return InterruptState.
**/
BOOLEAN EFIAPI SetInterruptState(IN BOOLEAN InterruptState) {
  if (InterruptState) {
    EnableInterrupts();
  } else {
    DisableInterrupts();
  }
  return InterruptState;
}

/**
  Execute CPUID with a leaf and sub-leaf.

  @param[in]   Index        Leaf in EAX.
  @param[in]   SubIndex     Sub-leaf in ECX.
  @param[out]  RegisterEax  EAX result, if not NULL.
  @param[out]  RegisterEbx  EBX result, if not NULL.
  @param[out]  RegisterEcx  ECX result, if not NULL.
  @param[out]  RegisterEdx  EDX result, if not NULL.

  @return Index.
**/
UINT32 EFIAPI AsmCpuidEx(IN UINT32 Index, IN UINT32 SubIndex, OUT UINT32 *RegisterEax OPTIONAL,
                         OUT UINT32 *RegisterEbx OPTIONAL, OUT UINT32 *RegisterEcx OPTIONAL,
                         OUT UINT32 *RegisterEdx OPTIONAL) {
  UINT32 Eax;
  UINT32 Ebx;
  UINT32 Ecx;
  UINT32 Edx;

  __asm__ __volatile__("cpuid" : "=a"(Eax), "=b"(Ebx), "=c"(Ecx), "=d"(Edx) : "a"(Index), "c"(SubIndex));
  if (RegisterEax != NULL) {
    *RegisterEax = Eax;
  }
  if (RegisterEbx != NULL) {
    *RegisterEbx = Ebx;
  }
  if (RegisterEcx != NULL) {
    *RegisterEcx = Ecx;
  }
  if (RegisterEdx != NULL) {
    *RegisterEdx = Edx;
  }
  return Index;
}

/**
  Execute CPUID for a leaf without sub-leaves (ECX is zero).

  @param[in]   Index        Leaf in EAX.
  @param[out]  RegisterEax  EAX result, if not NULL.
  @param[out]  RegisterEbx  EBX result, if not NULL.
  @param[out]  RegisterEcx  ECX result, if not NULL.
  @param[out]  RegisterEdx  EDX result, if not NULL.

  @return Index.
**/
UINT32 EFIAPI AsmCpuid(IN UINT32 Index, OUT UINT32 *RegisterEax OPTIONAL, OUT UINT32 *RegisterEbx OPTIONAL,
                       OUT UINT32 *RegisterEcx OPTIONAL, OUT UINT32 *RegisterEdx OPTIONAL) {
  return AsmCpuidEx(Index, 0, RegisterEax, RegisterEbx, RegisterEcx, RegisterEdx);
}

/**
  Read a model-specific register.

  @param[in]  Index  MSR number.

  @return The 64-bit MSR value.
**/
UINT64 EFIAPI AsmReadMsr64(IN UINT32 Index) {
  UINT32 Low;
  UINT32 High;

  __asm__ __volatile__("rdmsr" : "=a"(Low), "=d"(High) : "c"(Index));
  return ((UINT64)High << 32) | Low;
}

/**
  Write a model-specific register.

  @param[in]  Index  MSR number.
  @param[in]  Value  Value to write.

  @return Value.
**/
UINT64 EFIAPI AsmWriteMsr64(IN UINT32 Index, IN UINT64 Value) {
  __asm__ __volatile__("wrmsr" : : "c"(Index), "a"((UINT32)Value), "d"((UINT32)(Value >> 32)) : "memory");
  return Value;
}

/**
  Read the low 32 bits of a model-specific register.

  @param[in]  Index  MSR number.

  @return The low 32 bits of the MSR.
**/
UINT32 EFIAPI AsmReadMsr32(IN UINT32 Index) {
  return (UINT32)AsmReadMsr64(Index);
}

/**
  Write a model-specific register with the upper 32 bits cleared.

  @param[in]  Index  MSR number.
  @param[in]  Value  Value for the low 32 bits.

  @return Value.
**/
UINT32 EFIAPI AsmWriteMsr32(IN UINT32 Index, IN UINT32 Value) {
  AsmWriteMsr64(Index, Value);
  return Value;
}

/**
  Read a model-specific register, OR bits in and write it back.

  @param[in]  Index   MSR number.
  @param[in]  OrData  Bits to set.

  @return The value written.
**/
UINT64 EFIAPI AsmMsrOr64(IN UINT32 Index, IN UINT64 OrData) {
  return AsmWriteMsr64(Index, AsmReadMsr64(Index) | OrData);
}

/**
  Read a model-specific register, AND it with a mask and write it back.

  @param[in]  Index    MSR number.
  @param[in]  AndData  Bits to keep.

  @return The value written.
**/
UINT64 EFIAPI AsmMsrAnd64(IN UINT32 Index, IN UINT64 AndData) {
  return AsmWriteMsr64(Index, AsmReadMsr64(Index) & AndData);
}

/**
  Read the time-stamp counter.

  @return The 64-bit TSC.
**/
UINT64 EFIAPI AsmReadTsc(VOID) {
  UINT32 Low;
  UINT32 High;

  __asm__ __volatile__("rdtsc" : "=a"(Low), "=d"(High));
  return ((UINT64)High << 32) | Low;
}

/**
  Write back and invalidate the processor caches.
**/
VOID EFIAPI AsmWbinvd(VOID) {
  __asm__ __volatile__("wbinvd" ::: "memory");
}

/**
  Order every earlier load and store before every later one.
**/
VOID EFIAPI MemoryFence(VOID) {
  __asm__ __volatile__("mfence" ::: "memory");
}
