// Brings a station's observer calls, made on the thread that runs the station, to the thread of a
// Qt object, in the order they were made, each with its own copy of what it carries: the station
// never waits for the board to draw.
#pragma once

#include <QObject>

#include "quillon/station/StationObserver.h"

class CQueuedStationObserver final : public IStationObserver {
public:
    // Calls target on context's thread; target lives as long as context takes calls.
    CQueuedStationObserver(QObject& context, IStationObserver& target)
        : context(context), target(target) {}

    void SlotAppeared(const std::string& place, const std::string& serial) override;
    void SlotGone(const std::string& place) override;
    void UnitArrived(const std::string& place, const std::string& model) override;
    void StepChanged(const std::string& place, const std::string& step) override;
    void PercentChanged(const std::string& place, int percent) override;
    void UnitEnded(const UnitRecord& record, const StationCounts& counts) override;
    void UnitLeft(const std::string& place) override;
    void Stopping(bool second) override;

private:
    template <class Call>
    void Queue(Call call) {
        QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
    }

    QObject& context;
    IStationObserver& target;
};
