// What a station tells whoever shows it: slots coming and going, each unit's step and percent,
// its outcome with its record, and the counts. A terminal board, the one-line-per-event log and
// a graphical board all follow the same calls.
#pragma once

#include <string>

#include "quillon/station/UnitRecord.h"

// Units ended so far in this run.
struct StationCounts {
    int pass = 0;
    int fail = 0;
    int skipped = 0;

    bool operator==(const StationCounts&) const = default;
};

// Contract: every call comes from the thread that runs CStation::Run, one at a time, in the
// order things happen; a slot is named by its place, which stays the same while its dongle is
// plugged. A call must return promptly (a board that draws on another thread queues the event).
// Every call has an empty default, so an observer takes only what it shows.
class IStationObserver {
public:
    virtual ~IStationObserver() = default;

    // A dongle appeared: a new, idle slot.
    virtual void SlotAppeared([[maybe_unused]] const std::string& place,
                              [[maybe_unused]] const std::string& serial) {}
    // Its dongle went away; a unit still on it has ended (UnitEnded came first).
    virtual void SlotGone([[maybe_unused]] const std::string& place) {}
    // A unit arrived on the slot: its target answered as model (empty when it answered as no
    // model of the sixteen).
    virtual void UnitArrived([[maybe_unused]] const std::string& place,
                             [[maybe_unused]] const std::string& model) {}
    // What the unit's session is doing now, as one line ("Erasing", "Attempt 2", ...).
    virtual void StepChanged([[maybe_unused]] const std::string& place,
                             [[maybe_unused]] const std::string& step) {}
    // The running transfer's progress, 0 to 100.
    virtual void PercentChanged([[maybe_unused]] const std::string& place,
                                [[maybe_unused]] int percent) {}
    // The unit's outcome, its record (as written to the history) and the counts including it.
    // The slot shows the outcome until UnitLeft or SlotGone.
    virtual void UnitEnded([[maybe_unused]] const UnitRecord& record,
                           [[maybe_unused]] const StationCounts& counts) {}
    // The ended unit was taken off its dongle (its target stopped answering); the slot is idle.
    virtual void UnitLeft([[maybe_unused]] const std::string& place) {}
    // A stop was asked: no new unit starts; second is true once running sessions are stopped too.
    virtual void Stopping([[maybe_unused]] bool second) {}
};
