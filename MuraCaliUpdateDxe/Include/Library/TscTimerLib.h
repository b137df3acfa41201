/** @file
  Time-stamp-counter timer shared by the platform's small drivers.

  The instance implements the TimerLib class (Library/TimerLib.h) on the
  processor's time-stamp counter. Its constructor, TscTimerInit, must be in
  the module's constructor list: it finds the frequency in the
  EFI_TSC_FREQUENCY_GUID configuration table, or computes it from the
  current P-state and publishes it there for the drivers that load later.
**/
#ifndef MURA_CALI_LIBRARY_TSC_TIMER_LIB_H_
#define MURA_CALI_LIBRARY_TSC_TIMER_LIB_H_

#include <Uefi.h>
#include <Library/TimerLib.h>

/// MSR holding the current P-state number in bits 2:0.
#define TSC_TIMER_MSR_PSTATE_STATUS 0xC0010063u
/// MSR of the P0 definition; P-state n is defined at this address + n.
#define TSC_TIMER_MSR_PSTATE_DEF0 0xC0010064u

/**
  Library constructor: find, or compute and publish, the TSC frequency and
  cache it for this module.

  @param[in]  ImageHandle  This image.
  @param[in]  SystemTable  The system table.

  @retval EFI_SUCCESS  Always; a frequency that cannot be determined leaves
                       the delays on the boot-services Stall.
**/
EFI_STATUS EFIAPI TscTimerInit(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

/**
  The frequency this module uses, in Hz.

  @return The cached TSC frequency; 0 when it could not be determined.
**/
UINT64 EFIAPI TscTimerGetFrequency(VOID);

/**
  Frequency in Hz that a P-state definition stands for: FID x 200 / DID MHz,
  rounded to the nearest 100 MHz.

  @param[in]  PStateDefinition  Value of the P-state definition MSR.

  @return The frequency in Hz; 0 when the divisor id is 0.
**/
UINT64 EFIAPI TscTimerFrequencyFromPState(IN UINT64 PStateDefinition);

#endif
