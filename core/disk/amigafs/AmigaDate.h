#pragma once
// AmigaDOS date stamps: days since 1 January 1978, minutes past midnight, ticks (1/50 s) past the minute.

#include <cstdint>
#include <ctime>

namespace vsl::core::amigafs {

struct CalendarDate {
    int32_t year = 0;
    int32_t month = 0;  // 1 to 12
    int32_t day = 0;    // 1 to 31
};

struct DateStamp {
    uint32_t days = 0;
    uint32_t minutes = 0;
    uint32_t ticks = 0;
};

// Any day count gives a date (proleptic Gregorian calendar).
CalendarDate DaysToDate(uint32_t days);

// Days since 1978-01-01 of a calendar date; dates before 1978 give 0.
uint32_t DateToDays(int32_t year, int32_t month, int32_t day);

// The stamp of a host time (UTC), for entries the library writes.
DateStamp StampFromTime(std::time_t t);

// The host time (UTC) of a stamp, whole seconds; the inverse of StampFromTime.
std::time_t TimeFromStamp(const DateStamp& stamp);

}  // namespace vsl::core::amigafs
