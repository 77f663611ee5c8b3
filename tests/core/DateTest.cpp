/*
 * Checks day number arithmetic and the conversion between local wall time and seconds counted from
 * 1901. Dates are compared with fixed day numbers and with a fixture file. Conversions that depend
 * on the time zone run through InZone in a child process, where the C library's own results serve
 * as the reference and the parent's zone stays as it was. FixedClock replaces the machine's local
 * time while it exists, and Wall computes expected seconds from a day number without going through
 * cQNTime.
 */
#include "framework/core/QNDate.h"
#include "framework/core/QNTime.h"
#include "platform/PlatProcessor.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Seconds from 1 January 1901 to 1 January 1970.
constexpr long long kUnixEpoch = 2177452800LL;

// A local clock that always reads the same time.
class FixedClock : public plat::MachineProbe {
public:
    // The object is the active probe from here until its destructor, which sets the probe to null
    // whichever clock is active. Two clocks must therefore not overlap, or the first to go would
    // switch off the other.
    explicit FixedClock(plat::LocalTime time) : m_time(time) { plat::SetMachineProbe(this); }
    ~FixedClock() override { plat::SetMachineProbe(nullptr); }
    plat::LocalTime ReadLocalTime() override { return m_time; }

private:
    plat::LocalTime m_time;
};

// Runs body in a child whose time zone is zone; the child's failures come back in its log.
void InZone(const char* zone, const std::function<void()>& body) {
    // Failures recorded in the child do not reach the parent's test state, so they travel as exit
    // status 1, with the text in the captured output.
    voxtest::ChildResult result = voxtest::RunInChild([&] {
        setenv("TZ", zone, 1);
        // localtime_r need not reread TZ by itself, so without this call the conversions could
        // still use the former zone.
        tzset();
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.output << result.errorOut;
}

// Wall time of a date and time of day, read as UTC, in seconds since 1901.
u32 Wall(const cQNDate& date, u32 hour, u32 minute, u32 second) {
    // Works in unsigned 32-bit seconds: the date must not lie before the reference day, and the
    // count wraps in February 2037. One day after the reference at 1:00:00 gives 86400 + 3600 =
    // 90000.
    return (date.GetDayNumber() - kQNReferenceDayNumber) * 86400 + hour * 3600 + minute * 60 +
           second;
}

// The arguments are month, day, year, and a date that does not exist gives 0. February 29 is
// refused for 1900 but accepted for 2000, as the Gregorian century rule demands. A year of 99 is
// read as 1999.
TEST(QNDate, DayNumbers) {
    EXPECT_EQ(cQNDate::DayNumber(1, 1, 1901), 2415386u);
    EXPECT_EQ(cQNDate::DayNumber(1, 1, 1970), 2440588u);
    EXPECT_EQ(cQNDate::DayNumber(3, 14, 99), 2451252u);
    EXPECT_EQ(cQNDate::DayNumber(3, 14, 1999), 2451252u);
    EXPECT_EQ(cQNDate::DayNumber(2, 29, 1900), 0u);
    EXPECT_EQ(cQNDate::DayNumber(2, 29, 2000), 2451604u);
    EXPECT_EQ(cQNDate::DayNumber(13, 1, 2000), 0u);
    EXPECT_EQ(cQNDate::DayNumber(4, 31, 2000), 0u);
    EXPECT_EQ(cQNDate::DayNumber(0, 1, 2000), 0u);
    EXPECT_EQ(cQNDate::DayNumber(1, 0, 2000), 0u);

    cQNDate piDay(3, 14, 1999);
    EXPECT_EQ(piDay.Day(), 14u);
    EXPECT_EQ(piDay.Month(), 3u);
    EXPECT_EQ(piDay.Year(), 1999u);
    cQNDate millennium;
    millennium.SetDayNumber(2451545);
    // 1 January 2000 was a Saturday, which is 6 when Monday counts as 1.
    EXPECT_EQ(millennium.DayOfWeek(), 6u);
}

TEST(QNDate, AgreesWithTheFixtureAndRoundTripsEveryDay) {
    std::string path = std::string(__FILE__);
    // The fixture is looked up beside this source file, so the source folder must be present when
    // the test runs.
    path = path.substr(0, path.rfind('/')) + "/fixtures/dates.txt";
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        u32 number, month, day, year, weekday;
        // Each row holds the day number, month, day, year and weekday, in that order.
        fields >> number >> month >> day >> year >> weekday;
        cQNDate date(month, day, year);
        ASSERT_EQ(date.GetDayNumber(), number) << line;
        ASSERT_EQ(date.Day(), day) << line;
        ASSERT_EQ(date.Month(), month) << line;
        ASSERT_EQ(date.Year(), year) << line;
        ASSERT_EQ(date.DayOfWeek(), weekday) << line;
        ++rows;
    }
    // Three days a month, two in the 151 Februaries of 28 days.
    EXPECT_EQ(rows, 200 * 12 * 3 - 151);

    // Covers each of the 73,049 days, not just those in the fixture. ASSERT ends the loop at the
    // first wrong day instead of printing thousands of failures.
    for (u32 n = cQNDate::DayNumber(1, 1, 1901); n <= cQNDate::DayNumber(12, 31, 2100); ++n) {
        cQNDate date;
        date.SetDayNumber(n);
        ASSERT_EQ(cQNDate::DayNumber(date.Month(), date.Day(), date.Year()), n);
    }
}

// A date that already falls on the weekday asked for is its own answer, hence the zeros on the
// diagonal, and the step back is never more than six days.
TEST(QNDate, PreviousWeekdayOverOneWeek) {
    // Days back from a date (rows, Monday first) to the weekday asked for (columns).
    const u32 back[7][7] = {
        {0, 6, 5, 4, 3, 2, 1}, {1, 0, 6, 5, 4, 3, 2}, {2, 1, 0, 6, 5, 4, 3}, {3, 2, 1, 0, 6, 5, 4},
        {4, 3, 2, 1, 0, 6, 5}, {5, 4, 3, 2, 1, 0, 6}, {6, 5, 4, 3, 2, 1, 0},
    };
    // 3 to 9 January 2000 run from Monday to Sunday.
    for (u32 day = 3; day <= 9; ++day) {
        cQNDate date(1, day, 2000);
        ASSERT_EQ(date.DayOfWeek(), day - 2);
        for (u32 weekday = 1; weekday <= 7; ++weekday) {
            // For Wednesday the 5th and weekday 7 the entry is back[2][6] = 3, which leads to
            // Sunday, 2 January.
            EXPECT_EQ(date.PreviousWeekday(weekday).GetDayNumber(),
                      date.GetDayNumber() - back[day - 3][weekday - 1])
                << day << " " << weekday;
        }
    }
    cQNDate sunday(1, 9, 2000);
    EXPECT_EQ(sunday.PreviousWeekday(7).GetDayNumber(), sunday.GetDayNumber());
}

// Day 60 of 2000 is 31 + 29, the leap day itself, so days of the year count from 1. With year 0
// the first argument is instead added to the day number of 1 January 1901, so 40 means 10 February
// 1901.
TEST(QNDate, DayOfYearConstructor) {
    cQNDate leapDay(60, 2000);
    EXPECT_EQ(leapDay.Month(), 2u);
    EXPECT_EQ(leapDay.Day(), 29u);
    EXPECT_EQ(leapDay.Year(), 2000u);
    EXPECT_EQ(cQNDate(40, 0).GetDayNumber(), 40u + 2415386u);
}

// The language code picks both the order of the fields and the separator. Years are cut to two
// digits, and a one-digit day or month is padded with a blank, so the text is eight characters
// long in each case. Codes 0 and 0xFFFFFFFF give the same form as code 1.
TEST(QNDate, FormatInTheLanguagesOrder) {
    struct Case {
        u32 language;
        const char* text;
    } cases[] = {
        {1, " 3/14/99"},  {0, " 3/14/99"},  {0xFFFFFFFF, " 3/14/99"}, {9, "99. 3.14"},
        {4, "14. 3.99"},  {7, "14- 3-99"},  {15, "99/ 3/14"},         {2, "14/ 3/99"},
        {17, "14/ 3/99"}, {25, "14/ 3/99"},
    };
    cQNDate date(3, 14, 1999);
    for (const Case& c : cases) {
        cQNString out;
        date.Format(out, c.language);
        EXPECT_EQ(out.Text(), c.text) << c.language;
    }
}

TEST(QNTime, TransitionsAgreeWithTheCLibrary) {
    // The zone is five hours behind UTC. Its clocks change at 2:00 on the first Sunday of April
    // and the last Sunday of October, and the C library applies that rule to each year tested.
    InZone("EST5EDT,M4.1.0/2,M10.5.0/2", [] {
        EXPECT_TRUE(plat::HasDaylightSaving());
        EXPECT_EQ(plat::GetTimeZoneOffset(), 5 * 3600);
        auto isDst = [](long long t) {
            time_t v = static_cast<time_t>(t);
            tm parts{};
            localtime_r(&v, &parts);
            return parts.tm_isdst > 0;
        };
        // The first instant in [from, to) whose flag differs from the one at from.
        auto change = [&](long long from, long long to) {
            // Halves the range while keeping two facts true: from still has the first flag, and to
            // has the other. That needs exactly one change in the range, which holds because
            // January to July contains only the spring change and July to January only the autumn
            // one.
            bool first = isDst(from);
            while (to - from > 1) {
                long long mid = from + (to - from) / 2;
                (isDst(mid) == first ? from : to) = mid;
            }
            return to;
        };
        const std::vector<u32> sundayFirstOfApril = {1973, 1979, 1984, 1990, 2001,
                                                     2007, 2012, 2018, 2029, 2035};
        std::vector<std::pair<u32, u32>> windows;
        for (u32 year = 1970; year <= 2036; ++year) {
            // 2440588 is the day number of 1 January 1970, so the product is a time_t at midnight
            // UTC.
            long long january = (cQNDate(1, 1, year).GetDayNumber() - 2440588LL) * 86400;
            long long july = (cQNDate(7, 1, year).GetDayNumber() - 2440588LL) * 86400;
            long long next = (cQNDate(1, 1, year + 1).GetDayNumber() - 2440588LL) * 86400;
            u32 start = static_cast<u32>(change(january, july) + kUnixEpoch);
            u32 end = static_cast<u32>(change(july, next) + kUnixEpoch);
            u32 ourStart = cQNTime::DaylightSavingStart(year).GetSeconds();
            EXPECT_EQ(cQNTime::DaylightSavingEnd(year).GetSeconds(), end) << year;
            // In these years the expected start differs from the zone rule: 6 January in 1974, 23
            // February in 1975, and 8 April where the first of April is itself a Sunday.
            bool exception = year == 1974 || year == 1975 ||
                             std::find(sundayFirstOfApril.begin(), sundayFirstOfApril.end(),
                                       year) != sundayFirstOfApril.end();
            if (!exception) {
                EXPECT_EQ(ourStart, start) << year;
                continue;
            }
            // Keeps the exception list honest: a year that agrees with the C library after all
            // would fail here.
            EXPECT_NE(ourStart, start) << year;
            cQNDate expected = year == 1974   ? cQNDate(1, 6, 1974)
                               : year == 1975 ? cQNDate(2, 23, 1975)
                                              : cQNDate(4, 8, year);
            // The change comes at 2:00 standard time, which is 7:00 UTC in this zone.
            EXPECT_EQ(ourStart, Wall(expected, 7, 0, 0)) << year;
            // The two sides are bound to disagree between the two starts. Ours is the earlier one
            // in 1974 and 1975 and the later one in the other exceptions, so the pair has to be
            // put in order.
            windows.emplace_back(std::min(start, ourStart), std::max(start, ourStart));
        }
        u32 mismatches = 0;
        // Both changes fall on a full hour, so hourly steps meet each one exactly. Stopping at the
        // start of 2037 keeps the sum with kUnixEpoch within 32 bits.
        for (long long t = 0; t < (cQNDate(1, 1, 2037).GetDayNumber() - 2440588LL) * 86400;
             t += 3600) {
            u32 s = static_cast<u32>(t + kUnixEpoch);
            bool inWindow = false;
            for (auto& w : windows) {
                inWindow = inWindow || (s >= w.first && s < w.second);
            }
            // Mismatches are counted and checked once, so a wrong rule gives one failure rather
            // than one for each hour.
            if (!inWindow && cQNTime::IsDaylightSaving(s) != isDst(t)) {
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    });
}

TEST(QNTime, WallTimesAroundTheChanges) {
    InZone("EST5EDT,M4.1.0/2,M10.5.0/2", [] {
        cQNDate springSunday(4, 2, 2000);
        cQNDate autumnSunday(10, 29, 2000);
        // The clocks jump from 2:00 to 3:00 that Sunday, so 2:30 does not exist and the answer is
        // 0.
        EXPECT_EQ(cQNTime::FromDateAndTime(springSunday, 2, 30, 0).GetSeconds(), 0u);
        // 1:30 happens twice on the autumn Sunday: the standard-time one is answered.
        EXPECT_EQ(cQNTime::FromDateAndTime(autumnSunday, 1, 30, 0).GetSeconds(),
                  Wall(autumnSunday, 6, 30, 0));
        // 3:30 is already daylight time, four hours behind UTC, which makes it 7:30. The autumn
        // case above is five hours behind.
        EXPECT_EQ(cQNTime::FromDateAndTime(springSunday, 3, 30, 0).GetSeconds(),
                  Wall(springSunday, 7, 30, 0));
        cQNDate noDate;
        // Day number 0 stands for no date, and the conversion passes that on as 0 seconds.
        noDate.SetDayNumber(0);
        EXPECT_EQ(cQNTime::FromDateAndTime(noDate, 12, 0, 0).GetSeconds(), 0u);

        struct Case {
            cQNDate date;
            u32 hour, minute, second;
        } cases[] = {
            {cQNDate(7, 4, 2000), 12, 34, 56},
            {cQNDate(1, 15, 1999), 8, 0, 0},
            {cQNDate(12, 31, 2036), 23, 59, 59},
            {cQNDate(6, 1, 1970), 0, 0, 1},
        };
        for (const Case& c : cases) {
            cQNTime time = cQNTime::FromDateAndTime(c.date, c.hour, c.minute, c.second);
            EXPECT_EQ(time.LocalSeconds(), Wall(c.date, c.hour, c.minute, c.second));
            tm parts{};
            parts.tm_year = static_cast<int>(c.date.Year()) - 1900;
            parts.tm_mon = static_cast<int>(c.date.Month()) - 1;
            parts.tm_mday = static_cast<int>(c.date.Day());
            parts.tm_hour = static_cast<int>(c.hour);
            parts.tm_min = static_cast<int>(c.minute);
            parts.tm_sec = static_cast<int>(c.second);
            // A negative flag leaves it to mktime to decide whether daylight saving applies. With
            // 0, the June and July cases would come out an hour off.
            parts.tm_isdst = -1;
            EXPECT_EQ(time.GetSeconds(), static_cast<u32>(mktime(&parts) + kUnixEpoch));
            // The date must come from local time: 23:59:59 on 31 December 2036 is already 1
            // January 2037 in UTC.
            EXPECT_EQ(cQNDate(time).GetDayNumber(), c.date.GetDayNumber());
        }
    });
}

TEST(QNTime, WithoutDaylightSavingTheWallTimeIsExact) {
    // With no offset and no daylight saving, seconds and wall time coincide, even for a July date
    // that the other zone would shift.
    InZone("UTC", [] {
        EXPECT_FALSE(plat::HasDaylightSaving());
        cQNDate date(7, 4, 2000);
        EXPECT_EQ(cQNTime::FromDateAndTime(date, 12, 34, 56).GetSeconds(), Wall(date, 12, 34, 56));
        EXPECT_FALSE(cQNTime::IsDaylightSaving(Wall(date, 12, 0, 0)));
    });
}

TEST(QNTime, NowReadsTheLocalClock) {
    InZone("EST5EDT,M4.1.0/2,M10.5.0/2", [] {
        // The fields are year, month, day, hour, minute and second of local time. June lies in
        // daylight time, so Now has to allow for the extra hour if LocalSeconds is to give the
        // same reading back.
        FixedClock clock({2000, 6, 15, 13, 45, 10});
        cQNTime now = cQNTime::Now();
        EXPECT_EQ(cQNDate(now).Year(), 2000u);
        EXPECT_EQ(now.LocalSeconds(), Wall(cQNDate(6, 15, 2000), 13, 45, 10));
        // A date built without arguments is today by the same clock, and FromTimeOfDay puts its
        // hour on that day too.
        EXPECT_EQ(cQNDate().GetDayNumber(), cQNDate(6, 15, 2000).GetDayNumber());
        EXPECT_EQ(cQNTime::FromTimeOfDay(8, 0, 0).LocalSeconds(),
                  Wall(cQNDate(6, 15, 2000), 8, 0, 0));
    });
}

TEST(QNTime, UniqueIdTimePartLeavesTheTopBitsFree) {
    {
        // 917,492,100 seconds after 2 February 1997, 07:05:00: past 2^29.
        FixedClock clock({2026, 3, 1, 10, 0, 0});
        // The remainder is 917492100 - 536870912 = 380621188, so the value wraps once the count
        // passes 2^29.
        EXPECT_EQ(cQNTime::UniqueIdTimePart(), 917492100u % (1u << 29));
        EXPECT_LT(cQNTime::UniqueIdTimePart(), 1u << 29);
    }
    {
        // The former clock ended with its block, so this one can take over. One second later the
        // part is one higher.
        FixedClock clock({2026, 3, 1, 10, 0, 1});
        EXPECT_EQ(cQNTime::UniqueIdTimePart(), 917492101u % (1u << 29));
    }
    {
        // Exactly one day after the starting moment, far below 2^29, so the count comes through
        // unreduced.
        FixedClock clock({1997, 2, 3, 7, 5, 0});
        EXPECT_EQ(cQNTime::UniqueIdTimePart(), 86400u);
    }
}

} // namespace
