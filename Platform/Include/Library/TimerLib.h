/** @file
  Delays and performance counter.
**/
#ifndef PLATFORM_LIBRARY_TIMER_LIB_H_
#define PLATFORM_LIBRARY_TIMER_LIB_H_

#include <Base.h>

UINTN EFIAPI MicroSecondDelay(IN UINTN MicroSeconds);
UINTN EFIAPI NanoSecondDelay(IN UINTN NanoSeconds);
UINT64 EFIAPI GetPerformanceCounter(VOID);
/* Returns the counter frequency in ticks per second; StartValue and EndValue, when given, receive
   the counter's first and last values, whose order tells whether it counts up or down. */
UINT64 EFIAPI GetPerformanceCounterProperties(OUT UINT64 *StartValue OPTIONAL, OUT UINT64 *EndValue OPTIONAL);
/* Converts a tick count, such as a difference of two GetPerformanceCounter values, to nanoseconds. */
UINT64 EFIAPI GetTimeInNanoSecond(IN UINT64 Ticks);

#endif
