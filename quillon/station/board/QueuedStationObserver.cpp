// Each call copies its arguments into the queued call.
#include "quillon/station/board/QueuedStationObserver.h"

// Captures the target's address, not this, so a queued call needs only the target to be alive.
// place and serial are copied into the lambda, since the station's strings may be gone when the
// GUI thread runs it.
void CQueuedStationObserver::SlotAppeared(const std::string& place, const std::string& serial) {
    Queue([to = &target, place, serial] { to->SlotAppeared(place, serial); });
}

void CQueuedStationObserver::SlotGone(const std::string& place) {
    Queue([to = &target, place] { to->SlotGone(place); });
}

void CQueuedStationObserver::UnitArrived(const std::string& place, const std::string& model) {
    Queue([to = &target, place, model] { to->UnitArrived(place, model); });
}

void CQueuedStationObserver::StepChanged(const std::string& place, const std::string& step) {
    Queue([to = &target, place, step] { to->StepChanged(place, step); });
}

void CQueuedStationObserver::PercentChanged(const std::string& place, int percent) {
    Queue([to = &target, place, percent] { to->PercentChanged(place, percent); });
}

// The record and the counts are copied whole, so the board reads the values from the moment the
// unit ended even if the station changes them afterwards.
void CQueuedStationObserver::UnitEnded(const UnitRecord& record, const StationCounts& counts) {
    Queue([to = &target, record, counts] { to->UnitEnded(record, counts); });
}

void CQueuedStationObserver::UnitLeft(const std::string& place) {
    Queue([to = &target, place] { to->UnitLeft(place); });
}

void CQueuedStationObserver::Stopping(bool second) {
    Queue([to = &target, second] { to->Stopping(second); });
}
