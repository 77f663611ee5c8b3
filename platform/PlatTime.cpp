#include "PlatTime.h"

#include <cerrno>
#include <ctime>

namespace plat {

u32 TimeGetTime() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    u64 ms = static_cast<u64>(now.tv_sec) * 1000u + static_cast<u64>(now.tv_nsec) / 1000000u;
    return static_cast<u32>(ms);
}

void Sleep(u32 ms) {
    timespec left;
    left.tv_sec = ms / 1000;
    left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

LocalTime GetLocalTime() {
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

} // namespace plat
