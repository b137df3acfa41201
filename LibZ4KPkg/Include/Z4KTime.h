/** @file
  Time conversion of the runtime library: EFI time to seconds since
  1970-01-01 (UTC) and back to local time.
**/
#ifndef LIBZ4K_Z4K_TIME_H_
#define LIBZ4K_Z4K_TIME_H_

#include <Uefi.h>

/**
  Seconds since 1970-01-01 00:00:00 UTC of an EFI time, using its time zone
  and daylight flags.

  @param[in]   Time     The time.
  @param[out]  Seconds  The result.

  @retval TRUE   Converted.
  @retval FALSE  The time is before 1970 or not a valid date.
**/
BOOLEAN EFIAPI Z4KEfiTimeToEpoch(IN CONST EFI_TIME *Time, OUT UINT64 *Seconds);

/**
  Local time of Seconds in the time zone and daylight flags of Zone.

  @param[in]   Seconds  Seconds since 1970-01-01 00:00:00 UTC.
  @param[in]   Zone     Supplies TimeZone and Daylight.
  @param[out]  Time     The local time; TimeZone and Daylight copied from Zone.
**/
VOID EFIAPI Z4KEpochToEfiTime(IN UINT64 Seconds, IN CONST EFI_TIME *Zone, OUT EFI_TIME *Time);

#endif
