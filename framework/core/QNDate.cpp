/*
 * Converts between calendar dates and a single day number, which turns stepping and weekday
 * arithmetic into integer sums. DayNumber and Split are each other's inverse and both count months
 * from March, so that the leap day falls at the end of the counted year. Day number 0 stands for
 * no date, and has to be ruled out before the parts of a date are asked for.
 */
#include "QNDate.h"

#include "QNTime.h"

#include "platform/PlatTime.h"

namespace {

const u32 kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

cQNDate::cQNDate() {
    plat::LocalTime now = plat::GetLocalTime();
    m_dayNumber = DayNumber(static_cast<u32>(now.month), static_cast<u32>(now.day),
                            static_cast<u32>(now.year));
}

cQNDate::cQNDate(const cQNTime& time) {
    if (time.GetSeconds() != 0) {
        m_dayNumber = time.LocalSeconds() / 86400 + kQNReferenceDayNumber;
    }
}

cQNDate::cQNDate(u32 dayOfYear, u32 year) {
    if (year == 0) {
        // Here 0 is 1 January 1901, while in the branch below 1 is the first of January.
        m_dayNumber = dayOfYear + kQNReferenceDayNumber;
    } else {
        // 31 December of the year before serves as day 0. The day is not bounded, so 366 in a
        // common year runs on to the next 1 January.
        m_dayNumber = DayNumber(12, 31, year - 1) + dayOfYear;
    }
}

cQNDate::cQNDate(u32 month, u32 day, u32 year) : m_dayNumber(DayNumber(month, day, year)) {}

bool cQNDate::IsLeapYear(u32 year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

u32 cQNDate::DaysInMonth(u32 month, u32 year) {
    if (month < 1 || month > 12) {
        return 0;
    }
    return kMonthLengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool cQNDate::IsValidDate(u32 month, u32 day, u32 year) {
    return day >= 1 && month >= 1 && month <= 12 && day <= DaysInMonth(month, year);
}

u32 cQNDate::DayNumber(u32 month, u32 day, u32 year) {
    if (year < 100) {
        year += 1900;
    }
    if (!IsValidDate(month, day, year)) {
        return 0;
    }
    u32 m;
    u32 y = year;
    if (month > 2) {
        m = month - 3;
    } else {
        m = month + 9;
        y = year - 1;
    }
    u32 c = y / 100;
    // Sums the days of whole centuries, years and months. 1 January 1901 has m 10, y 1900 and c
    // 19: 693960 + 0 + 306 + 1 + 1721119 = 2415386, the reference day.
    return (c * 146097) / 4 + (1461 * (y - 100 * c)) / 4 + (153 * m + 2) / 5 + day + 1721119;
}

void cQNDate::Split(u32* month, u32* day, u32* year) const {
    // Counts in quarter days, as a year averages 1461 / 4 days. 2415386 gives c 19, r 1224, y 0, t
    // 1535, m 10 and d 1, which the last step turns into 1 January 1901.
    u32 j = (m_dayNumber - 1721119) * 4;
    u32 c = (j - 1) / 146097;
    u32 r = (j - 146097 * c - 1) & ~3u;
    u32 y = (r + 3) / 1461;
    u32 t = ((r - 1461 * y + 7) / 4) * 5;
    u32 m = (t - 3) / 153;
    u32 d = (t - 153 * m + 2) / 5;
    y += 100 * c;
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        ++y;
    }
    *month = m;
    *day = d;
    *year = y;
}

u32 cQNDate::Day() const {
    u32 m, d, y;
    Split(&m, &d, &y);
    return d;
}

u32 cQNDate::Month() const {
    u32 m, d, y;
    Split(&m, &d, &y);
    return m;
}

u32 cQNDate::Year() const {
    u32 m, d, y;
    Split(&m, &d, &y);
    return y;
}

u32 cQNDate::DayOfWeek() const {
    return ((m_dayNumber + 1) % 7 + 6) % 7 + 1;
}

cQNDate cQNDate::PreviousWeekday(u32 weekday) const {
    u32 d = DayOfWeek() - 1;
    cQNDate result(*this);
    // Weekday has to be 1 to 7. From a Tuesday, d is 1: Friday (5) lies in the week before and
    // takes off 1 + 8 - 5 = 4 days, Monday takes off 1.
    if (weekday - 1 > d) {
        result.m_dayNumber -= d + 8 - weekday;
    } else {
        result.m_dayNumber -= d - (weekday - 1);
    }
    return result;
}

void cQNDate::Reserved1(u32, u32) {}

void cQNDate::Reserved2(u32, u32) {}

void cQNDate::Format(cQNString& out, u32 language) {
    if (language == 0) {
        language = 1;
    }
    u32 month, day, year;
    Split(&month, &day, &year);
    year %= 100;
    switch (language) {
    case 1:
    case 0xFFFFFFFF:
        cQNString::Format(&out, "%2u/%2u/%2u", month, day, year);
        break;
    case 3:
    case 4:
    case 10:
    case 11:
        cQNString::Format(&out, "%2u.%2u.%2u", day, month, year);
        break;
    case 9:
        cQNString::Format(&out, "%2u.%2u.%2u", year, month, day);
        break;
    case 7:
    case 8:
    case 14:
        cQNString::Format(&out, "%2u-%2u-%2u", day, month, year);
        break;
    case 15:
        cQNString::Format(&out, "%2u/%2u/%2u", year, month, day);
        break;
    default:
        cQNString::Format(&out, "%2u/%2u/%2u", day, month, year);
        break;
    }
}
