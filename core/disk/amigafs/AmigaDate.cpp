/*
 * Converts between AmigaDOS stamps, calendar dates and host seconds by way of days since 1970,
 * shifted by the 2922 days between the two epochs. Two private helpers, inverses of each other, do
 * the calendar arithmetic in 64 bits. The public functions apply the shift and turn anything
 * before 1978 into zero, since the stamp fields are unsigned.
 */
#include "core/disk/amigafs/AmigaDate.h"

namespace vsl::core::amigafs {

namespace {

// 1978-01-01 counted from 1970-01-01.
constexpr int64_t kEpochOffsetDays = 2922;

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
CalendarDate CivilFromUnixDays(int64_t z)
{
    // Counting from 1 March of year 0 puts the leap day last in its year. 1978-01-01 becomes
    // 722390: era 4, year 377 of it, day 306, which gives mp 10, so January of the year after
    // 1977.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

int64_t UnixDaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

CalendarDate DaysToDate(uint32_t days)
{
    return CivilFromUnixDays(int64_t{days} + kEpochOffsetDays);
}

uint32_t DateToDays(int32_t year, int32_t month, int32_t day)
{
    const int64_t days = UnixDaysFromCivil(year, month, day) - kEpochOffsetDays;
    if (days < 0) return 0;
    return days > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(days);
}

DateStamp StampFromTime(std::time_t t)
{
    const int64_t secs = static_cast<int64_t>(t) - kEpochOffsetDays * 86400;
    if (secs < 0) return {};
    DateStamp stamp;
    stamp.days = static_cast<uint32_t>(secs / 86400);
    const int64_t rest = secs % 86400;
    stamp.minutes = static_cast<uint32_t>(rest / 60);
    // Seconds become ticks of 1/50 s, at most 59 * 50 = 2950.
    stamp.ticks = static_cast<uint32_t>((rest % 60) * 50);
    return stamp;
}

std::time_t TimeFromStamp(const DateStamp& stamp)
{
    // Ticks short of a whole second are dropped: 149 ticks add 2 seconds.
    return static_cast<std::time_t>((static_cast<int64_t>(stamp.days) + kEpochOffsetDays) * 86400 +
                                    static_cast<int64_t>(stamp.minutes) * 60 + stamp.ticks / 50);
}

}  // namespace vsl::core::amigafs
