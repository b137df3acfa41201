/** @file
  TimerLib instance on the time-stamp counter. The frequency is determined
  once per boot by the first driver that links this library and shared with
  the others through a configuration table, so every driver agrees on one
  value even if the current P-state changes in between.
**/
#include <Uefi.h>
#include <Guid/TscFrequency.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/TscTimerLib.h>
#include <Library/UefiBootServicesTableLib.h>

#define TSC_PSTATE_NUMBER_MASK 0x7u
#define TSC_PSTATE_FID_MASK 0xFFu
#define TSC_PSTATE_DID_SHIFT 8
#define TSC_PSTATE_DID_MASK 0x3Fu
#define TSC_FID_STEP_MHZ 200u
#define TSC_ROUNDING_MHZ 100u
#define TSC_HZ_PER_MHZ 1000000u
#define TSC_US_PER_SECOND 1000000u
#define TSC_NS_PER_SECOND 1000000000u

/// This module's copy of the frequency, in Hz; 0 while unknown.
STATIC UINT64 mTscFrequency;

UINT64 EFIAPI TscTimerFrequencyFromPState(IN UINT64 PStateDefinition) {
  UINT32 Fid;
  UINT32 Did;
  UINT32 Mhz;
  UINT32 Remainder;

  Fid = (UINT32)PStateDefinition & TSC_PSTATE_FID_MASK;
  Did = (UINT32)(PStateDefinition >> TSC_PSTATE_DID_SHIFT) & TSC_PSTATE_DID_MASK;
  if (Did == 0) {
    //
    // Not a valid definition; dividing would fault the processor.
    //
    return 0;
  }
  Mhz = Fid * TSC_FID_STEP_MHZ / Did;
  Remainder = Mhz % TSC_ROUNDING_MHZ;
  Mhz -= Remainder;
  if (Remainder >= TSC_ROUNDING_MHZ / 2) {
    Mhz += TSC_ROUNDING_MHZ;
  }
  return (UINT64)Mhz * TSC_HZ_PER_MHZ;
}

/**
  Compute the frequency from the current P-state's definition.

  @return The frequency in Hz; 0 when the definition is unusable.
**/
STATIC UINT64 TscComputeFrequency(VOID) {
  UINT32 PState;

  PState = (UINT32)AsmReadMsr64(TSC_TIMER_MSR_PSTATE_STATUS) & TSC_PSTATE_NUMBER_MASK;
  return TscTimerFrequencyFromPState(AsmReadMsr64(TSC_TIMER_MSR_PSTATE_DEF0 + PState));
}

/**
  Look the shared frequency up in the configuration table.

  @param[in]  SystemTable  The system table.

  @return The entry's value pointer, or NULL when the table is absent.
**/
STATIC UINT64 *TscFindPublishedFrequency(IN EFI_SYSTEM_TABLE *SystemTable) {
  UINTN Index;

  for (Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (CompareGuid(&SystemTable->ConfigurationTable[Index].VendorGuid, &gEfiTscFrequencyGuid)) {
      return (UINT64 *)SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }
  return NULL;
}

EFI_STATUS EFIAPI TscTimerInit(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  UINT64 *Published;
  UINT64 Frequency;
  EFI_STATUS Status;

  (VOID) ImageHandle;
  Published = TscFindPublishedFrequency(SystemTable);
  if (Published != NULL) {
    mTscFrequency = *Published;
    return EFI_SUCCESS;
  }

  Frequency = TscComputeFrequency();
  mTscFrequency = Frequency;
  if (Frequency == 0) {
    //
    // Publishing 0 would leave every later driver without a timer; let the
    // next one try again instead.
    //
    return EFI_SUCCESS;
  }

  //
  // The entry outlives this driver's use of it: it is never freed.
  //
  Status = SystemTable->BootServices->AllocatePool(EfiBootServicesData, sizeof(UINT64), (VOID **)&Published);
  if (EFI_ERROR(Status)) {
    return EFI_SUCCESS;
  }
  *Published = Frequency;
  Status = SystemTable->BootServices->InstallConfigurationTable(&gEfiTscFrequencyGuid, Published);
  if (EFI_ERROR(Status)) {
    SystemTable->BootServices->FreePool(Published);
  }
  return EFI_SUCCESS;
}

UINT64 EFIAPI TscTimerGetFrequency(VOID) {
  return mTscFrequency;
}

/**
  TSC ticks in a number of microseconds, without overflowing the product for
  long delays.

  @param[in]  MicroSeconds  The delay.

  @return frequency x MicroSeconds / 1,000,000.
**/
STATIC UINT64 TscTicksFor(IN UINT64 MicroSeconds) {
  UINT64 Whole;
  UINT32 Fraction;

  Whole = DivU64x32Remainder(mTscFrequency, TSC_US_PER_SECOND, &Fraction);
  return MultU64x64(Whole, MicroSeconds) + DivU64x32(MultU64x64(Fraction, MicroSeconds), TSC_US_PER_SECOND);
}

UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds) {
  UINT64 Start;
  UINT64 End;

  if (mTscFrequency == 0) {
    gBS->Stall(MicroSeconds);
    return MicroSeconds;
  }
  Start = AsmReadTsc();
  End = Start + TscTicksFor(MicroSeconds);
  while (End >= AsmReadTsc()) {
    CpuPause();
  }
  return MicroSeconds;
}

UINTN EFIAPI NanoSecondDelay(IN UINTN NanoSeconds) {
  MicroSecondDelay((NanoSeconds + 999) / 1000);
  return NanoSeconds;
}

UINT64 EFIAPI GetPerformanceCounter(VOID) {
  return AsmReadTsc();
}

UINT64 EFIAPI GetPerformanceCounterProperties(OUT UINT64 *StartValue OPTIONAL, OUT UINT64 *EndValue OPTIONAL) {
  if (StartValue != NULL) {
    *StartValue = 0;
  }
  if (EndValue != NULL) {
    *EndValue = MAX_UINT64;
  }
  return mTscFrequency;
}

UINT64 EFIAPI GetTimeInNanoSecond(IN UINT64 Ticks) {
  UINT64 Seconds;
  UINT64 Remainder;

  if (mTscFrequency == 0) {
    return 0;
  }
  Seconds = DivU64x64Remainder(Ticks, mTscFrequency, &Remainder);
  return MultU64x64(Seconds, TSC_NS_PER_SECOND) +
         DivU64x64Remainder(MultU64x64(Remainder, TSC_NS_PER_SECOND), mTscFrequency, NULL);
}
