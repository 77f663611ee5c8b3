// Points in time held as seconds since 1 January 1901, 00:00 UTC, with the local
// time zone and United States daylight-saving rules.
#pragma once

#include "platform/PlatTime.h"

#include "QNTypes.h"

class cQNDate;

class cQNTime {
public:
    cQNTime() = default;
    explicit cQNTime(u32 seconds) : m_seconds(seconds) {}

    u32 GetSeconds() const { return m_seconds; }
    void SetSeconds(u32 seconds) { m_seconds = seconds; }

    // Now, by the local clock.
    static cQNTime Now();
    // Today at that local time.
    static cQNTime FromTimeOfDay(u32 hour, u32 minute, u32 second);
    // A local wall time; 0 for no date and for the hour the spring change skips.
    static cQNTime FromDateAndTime(const cQNDate& date, u32 hour, u32 minute, u32 second);

    // The local wall time of this time, in seconds since 1901.
    u32 LocalSeconds() const;

    static bool IsDaylightSaving(u32 seconds);
    static cQNTime DaylightSavingStart(u32 year);
    static cQNTime DaylightSavingEnd(u32 year);
    // That hour of a date, read as local standard time.
    static cQNTime MakeTime(const cQNDate& date, u32 hour);

    // The time part of a unique id: the local seconds from 2 February 1997, 07:05:00 to
    // now, modulo 2^29, so that bits 29 to 31 stay free for the random part.
    static u32 UniqueIdTimePart();
    static u32 UniqueIdTimePart(const plat::LocalTime& now);

private:
    u32 m_seconds = 0;
};
