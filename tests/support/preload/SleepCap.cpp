// Preloaded into a program a test starts: with TESTBED_SLEEP_CAP_MS set, every relative sleep of a
// second or more lasts at most that many milliseconds. A program's waits for a person (Bramlet
// Update's dialogue) then pass at once, so a test of what the program does with its dongle need not
// sit through them, and a test can start a second program while the first one works on its dongle.
// Shorter sleeps (a chip's time to answer, a poll) and absolute deadlines are left as they are.
#include <dlfcn.h>
#include <time.h>

#include <cstdlib>

namespace {

constexpr const char* SLEEP_CAP_VARIABLE = "TESTBED_SLEEP_CAP_MS";
constexpr time_t LONG_SLEEP_SECONDS = 1;

using NanosleepFunction = int (*)(const timespec*, timespec*);
using ClockNanosleepFunction = int (*)(clockid_t, int, const timespec*, timespec*);

// The sleep a program asked for, cut to the cap when it is a long one and a cap is set.
const timespec* Capped(const timespec* requested, timespec* capped) {
    const char* cap = std::getenv(SLEEP_CAP_VARIABLE);
    if (cap == nullptr || requested == nullptr || requested->tv_sec < LONG_SLEEP_SECONDS) {
        return requested;
    }
    const unsigned long ms = std::strtoul(cap, nullptr, 10);
    *capped = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    return capped;
}

}  // namespace

extern "C" int nanosleep(const timespec* requested, timespec* remaining) {
    static const auto next = reinterpret_cast<NanosleepFunction>(dlsym(RTLD_NEXT, "nanosleep"));
    timespec capped{};
    return next(Capped(requested, &capped), remaining);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* requested,
                               timespec* remaining) {
    static const auto next =
        reinterpret_cast<ClockNanosleepFunction>(dlsym(RTLD_NEXT, "clock_nanosleep"));
    timespec capped{};
    // An absolute time is a deadline, not a wait: it is left as it is.
    return next(clock, flags, flags == 0 ? Capped(requested, &capped) : requested, remaining);
}
