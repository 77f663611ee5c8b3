/*
 * Converts between local wall time and UTC seconds counted from the reference day, in 32-bit
 * arithmetic that wraps. FromDateAndTime goes to UTC and LocalSeconds comes back, and both ask
 * IsDaylightSaving whether the hour's shift applies. That test builds its bounds with MakeTime,
 * which knows only standard time.
 */
#include "QNTime.h"

#include "QNDate.h"

#include "platform/PlatTime.h"

namespace {

constexpr u32 kSecondsPerDay = 86400;

// The reference day in seconds, modulo 2^32 as every count here.
constexpr u32 kReferenceSeconds = static_cast<u32>(u64{kQNReferenceDayNumber} * kSecondsPerDay);

// Seconds to add to local standard time to reach UTC, for example 18000 five hours west of it. A
// negative offset wraps and still adds up correctly modulo 2^32.
u32 ZoneOffset() {
    return static_cast<u32>(plat::GetTimeZoneOffset());
}

} // namespace

cQNTime cQNTime::Now() {
    plat::LocalTime now = plat::GetLocalTime();
    cQNDate today(static_cast<u32>(now.month), static_cast<u32>(now.day),
                  static_cast<u32>(now.year));
    return FromDateAndTime(today, static_cast<u32>(now.hour), static_cast<u32>(now.minute),
                           static_cast<u32>(now.second));
}

cQNTime cQNTime::FromTimeOfDay(u32 hour, u32 minute, u32 second) {
    return FromDateAndTime(cQNDate(), hour, minute, second);
}

cQNTime cQNTime::FromDateAndTime(const cQNDate& date, u32 hour, u32 minute, u32 second) {
    if (date.GetDayNumber() == 0) {
        return cQNTime();
    }
    u32 u = ((hour + date.GetDayNumber() * 24) * 60 + minute) * 60 + second - kReferenceSeconds;
    // From here a stands for the wall time read as daylight time, and a + 3600 for the same wall
    // time read as standard time.
    u32 a = u - 3600;
    if (a != 0) {
        a += ZoneOffset();
    }
    bool later = IsDaylightSaving(a + 3600);
    // In the autumn hour that occurs twice, 1:30 read as daylight time lies before the end and
    // read as standard time after it; the standard reading is chosen.
    if (IsDaylightSaving(a)) {
        return cQNTime(later ? a : a + 3600);
    }
    // Daylight saving an hour later but not now: the wall time lies in the skipped hour.
    return cQNTime(later ? 0 : a + 3600);
}

// Daylight saving is tested on the UTC value, where the bounds of its window lie.
u32 cQNTime::LocalSeconds() const {
    u32 local = m_seconds - ZoneOffset();
    if (IsDaylightSaving(m_seconds)) {
        local += 3600;
    }
    return local;
}

bool cQNTime::IsDaylightSaving(u32 seconds) {
    if (!plat::HasDaylightSaving()) {
        return false;
    }
    cQNDate date;
    date.SetDayNumber(seconds / kSecondsPerDay + kQNReferenceDayNumber);
    // The UTC year may differ from the local one around New Year, which does no harm because the
    // windows lie well away from it.
    u32 year = date.Year();
    return DaylightSavingStart(year).GetSeconds() <= seconds &&
           seconds < DaylightSavingEnd(year).GetSeconds();
}

cQNTime cQNTime::DaylightSavingStart(u32 year) {
    // United States law moved the start forward in these two years, so the April rule does not fit
    // them.
    if (year == 1974) {
        return MakeTime(cQNDate(1, 6, year), 2);
    }
    if (year == 1975) {
        return MakeTime(cQNDate(2, 23, year), 2);
    }
    return MakeTime(cQNDate(4, 8, year).PreviousWeekday(7), 2);
}

cQNTime cQNTime::DaylightSavingEnd(u32 year) {
    // Clocks go back at 2:00 daylight time, which is 1:00 in the standard time that MakeTime
    // expects.
    return MakeTime(cQNDate(10, 31, year).PreviousWeekday(7), 1);
}

// Applies no daylight correction: the bounds of the window are made here, and going through
// FromDateAndTime would lead back into IsDaylightSaving without end.
cQNTime cQNTime::MakeTime(const cQNDate& date, u32 hour) {
    return cQNTime((hour + date.GetDayNumber() * 24) * 3600 - kReferenceSeconds + ZoneOffset());
}

u32 cQNTime::UniqueIdTimePart() {
    return UniqueIdTimePart(plat::GetLocalTime());
}

u32 cQNTime::UniqueIdTimePart(const plat::LocalTime& now) {
    u32 today = cQNDate::DayNumber(static_cast<u32>(now.month), static_cast<u32>(now.day),
                                   static_cast<u32>(now.year));
    u32 start = cQNDate::DayNumber(2, 2, 1997);
    // Counted modulo 2^32, of which 2^29 is a divisor.
    u32 seconds = (today - start) * kSecondsPerDay +
                  static_cast<u32>((now.hour * 60 + now.minute) * 60 + now.second) -
                  (7 * 60 + 5) * 60;
    // At 07:05:10 on the start day this gives 25510 - 25500 = 10. The value repeats after
    // 536870912 seconds, about 17 years.
    return seconds & ((1u << 29) - 1);
}
