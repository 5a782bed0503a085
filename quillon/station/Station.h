// The production station: watches every Bramlet for units, updates each unit that arrives with
// the profile's pinned file, in parallel up to the profile's jobs, and records every unit.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "quillon/station/StationObserver.h"
#include "quillon/station/StationProfile.h"

struct StationSettings {
    // The quillon-cli executable each session runs in, one process per session.
    std::string sessionProgram;
    // How often an idle slot asks its target whether a unit is there, and a slot's unit whether
    // it is still there; never more often than every 500 ms.
    int askEveryMs = 500;
};

class CStationEngine;

class CStation {
public:
    // The process's USB bridge library must be installed; the observer outlives the station.
    CStation(StationProfile profile, StationSettings settings, IStationObserver& observer);
    ~CStation();
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // Watches and updates until a stop is asked and the last running session has ended. Each
    // unit's record goes to the history and the journal before the observer hears of it.
    // Returns 0 when no unit failed, 1 otherwise.
    int Run();

    // Safe from a signal handler or another thread. The first call: no new unit starts, running
    // sessions finish. The second: running sessions are stopped as a stray close would stop
    // them, and end as failed.
    void RequestStop();

    StationCounts Counts() const;

private:
    std::atomic<int> stopRequests{0};
    std::unique_ptr<CStationEngine> engine;
};
