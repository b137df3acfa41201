/** @file
  Conversion between EFI time and seconds since 1970-01-01 (UTC).
**/
#include <Uefi.h>
#include <Z4KTime.h>

namespace {

constexpr UINT64 kSecondsPerDay = 86400;
constexpr INT64 kSecondsPerMinute = 60;
constexpr INT64 kSecondsPerHour = 3600;
constexpr UINT16 kEpochYear = 1970;
constexpr UINT16 kLastYear = 9999;

// Gregorian rule: 2000 is a leap year, 1900 is not.
BOOLEAN IsLeapYear(UINT64 Year) {
  return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

// Month must be 1 to 12; both callers keep it in that range.
UINT8 DaysInMonth(UINT64 Year, UINT8 Month) {
  STATIC CONST UINT8 Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (Month == 2 && IsLeapYear(Year)) ? 29 : Days[Month - 1];
}

/// Offset of local time from UTC in seconds (local = UTC + offset).
INT64 LocalOffset(CONST EFI_TIME *Zone) {
  INT64 Offset = 0;
  if (Zone->TimeZone != EFI_UNSPECIFIED_TIMEZONE) {
    // EFI defines the zone as minutes to add to local time to reach UTC.
    Offset -= (INT64)Zone->TimeZone * kSecondsPerMinute;
  }
  if ((Zone->Daylight & EFI_TIME_IN_DAYLIGHT) != 0) {
    Offset += kSecondsPerHour;
  }
  return Offset;
}

} // namespace

// Rejects out-of-range fields, then counts days from 1970 to the date, adds the time of day and
// subtracts the local offset: 1970-01-02 00:00:00 with no zone gives 86400. A result before the
// epoch fails.
BOOLEAN EFIAPI Z4KEfiTimeToEpoch(IN CONST EFI_TIME *Time, OUT UINT64 *Seconds) {
  if (Time == NULL || Seconds == NULL || Time->Year < kEpochYear || Time->Year > kLastYear || Time->Month < 1 ||
      Time->Month > 12 || Time->Day < 1 || Time->Day > DaysInMonth(Time->Year, Time->Month) || Time->Hour > 23 ||
      Time->Minute > 59 || Time->Second > 59) {
    return FALSE;
  }
  UINT64 Days = 0;
  for (UINT64 Year = kEpochYear; Year < Time->Year; Year++) {
    Days += IsLeapYear(Year) ? 366 : 365;
  }
  for (UINT8 Month = 1; Month < Time->Month; Month++) {
    Days += DaysInMonth(Time->Year, Month);
  }
  Days += Time->Day - 1;
  INT64 Local =
      (INT64)(Days * kSecondsPerDay) + Time->Hour * kSecondsPerHour + Time->Minute * kSecondsPerMinute + Time->Second;
  INT64 Utc = Local - LocalOffset(Time);
  if (Utc < 0) {
    return FALSE;
  }
  *Seconds = (UINT64)Utc;
  return TRUE;
}

// Inverse of Z4KEfiTimeToEpoch in Zone's offset: 90061 with no zone gives 1970-01-02 01:01:01. A
// local time before the epoch is clamped to 1970-01-01 00:00:00. Nanoseconds are set to 0, and the
// zone fields are copied from Zone.
VOID EFIAPI Z4KEpochToEfiTime(IN UINT64 Seconds, IN CONST EFI_TIME *Zone, OUT EFI_TIME *Time) {
  INT64 Local = (INT64)Seconds + LocalOffset(Zone);
  if (Local < 0) {
    Local = 0;
  }
  UINT64 Days = (UINT64)Local / kSecondsPerDay;
  UINT64 Rest = (UINT64)Local % kSecondsPerDay;
  UINT64 Year = kEpochYear;
  while (Days >= (IsLeapYear(Year) ? 366u : 365u)) {
    Days -= IsLeapYear(Year) ? 366 : 365;
    Year++;
  }
  UINT8 Month = 1;
  while (Days >= DaysInMonth(Year, Month)) {
    Days -= DaysInMonth(Year, Month);
    Month++;
  }
  Time->Year = (UINT16)Year;
  Time->Month = Month;
  Time->Day = (UINT8)(Days + 1);
  Time->Hour = (UINT8)(Rest / kSecondsPerHour);
  Time->Minute = (UINT8)(Rest % kSecondsPerHour / kSecondsPerMinute);
  Time->Second = (UINT8)(Rest % kSecondsPerMinute);
  Time->Nanosecond = 0;
  Time->TimeZone = Zone->TimeZone;
  Time->Daylight = Zone->Daylight;
}
