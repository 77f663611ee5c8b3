// Calendar dates held as Julian day numbers.
#pragma once

#include "QNString.h"
#include "QNTypes.h"

class cQNTime;

// 1 January 1901, from which every conversion between days and seconds counts.
constexpr u32 kQNReferenceDayNumber = 2415386;

class cQNDate {
public:
    // Today, by the local clock.
    cQNDate();
    // The local date of a time; no date for time 0.
    explicit cQNDate(const cQNTime& time);
    // Day of the year (1 = 1 January) in a year; year 0 counts from 1 January 1901.
    cQNDate(u32 dayOfYear, u32 year);
    cQNDate(u32 month, u32 day, u32 year);

    static bool IsValidDate(u32 month, u32 day, u32 year);
    // 0 for an invalid date; years below 100 are read as 19xx.
    static u32 DayNumber(u32 month, u32 day, u32 year);
    static bool IsLeapYear(u32 year);
    static u32 DaysInMonth(u32 month, u32 year);

    u32 GetDayNumber() const { return m_dayNumber; }
    void SetDayNumber(u32 dayNumber) { m_dayNumber = dayNumber; }

    u32 Day() const;
    u32 Month() const;
    u32 Year() const;
    // 1 = Monday to 7 = Sunday.
    u32 DayOfWeek() const;
    // The latest date on or before this one that falls on that weekday.
    cQNDate PreviousWeekday(u32 weekday) const;

    virtual void Reserved1(u32, u32);
    virtual void Reserved2(u32, u32);
    // Two-digit numeric date in the order of the language (codes of the locale).
    virtual void Format(cQNString& out, u32 language);

private:
    void Split(u32* month, u32* day, u32* year) const;

    u32 m_dayNumber = 0;
};
