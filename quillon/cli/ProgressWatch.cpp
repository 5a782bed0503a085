// The wait texts follow the session's phases: choose file, sync, erase, transfer, end.
#include "quillon/cli/ProgressWatch.h"

#include <array>

#include "quillon/cli/CliOptions.h"
#include "quillon/cli/ConsoleObserver.h"

namespace {
constexpr std::int64_t MICROS_PER_SECOND = 1'000'000;

constexpr std::array<const char*, 5> WAITS = {
    "the file check",
    "the target to answer the sync",
    "the target to confirm the erase",
    "the target to take the next block",
    "the target to confirm the end of the update",
};
}  // namespace

CProgressWatch::CProgressWatch(CConsoleObserver& console, int timeoutSeconds)
    : console(console), timeoutMicros(std::int64_t{timeoutSeconds} * MICROS_PER_SECOND) {}

bool CProgressWatch::Expired(std::int64_t nowMicros, const SessionProgress& progress) {
    if (expired) {
        return true;
    }
    if (since < 0 || !(progress == last)) {
        last = progress;
        since = nowMicros;
        noted = false;
        return false;
    }
    const std::int64_t waited = nowMicros - since;
    if (!noted && waited >= NOTE_AFTER_MICROS) {
        console.PrintLine("Waiting for " + WaitText() + "...");
        noted = true;
    }
    expired = timeoutMicros > 0 && waited >= timeoutMicros;
    return expired;
}

std::string CProgressWatch::ExpiryMessage() const {
    return std::string(CLI_PROGRAM) + ": no progress for " +
           std::to_string(timeoutMicros / MICROS_PER_SECOND) + " s while waiting for " +
           WaitText() + "; the update did not finish (see --timeout)";
}

std::string CProgressWatch::WaitText() const {
    return WAITS[static_cast<std::size_t>(last.phase)];
}
