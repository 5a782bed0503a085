// The operator's board of a running station: its name and counts at the top, what it is doing,
// and one tile per slot in the order of the slots' places. It follows the station's observer
// calls on the GUI thread (CQueuedStationObserver brings them there), rings on a pass and on a
// fail, and tells a screen reader each unit's outcome as it comes. Closing the window asks first:
// the first stop lets running units finish, a second one stops their sessions.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

#include "quillon/station/StationObserver.h"
#include "quillon/station/board/PlaceOrder.h"
#include "quillon/station/board/StationSound.h"
#include "quillon/station/board/StationTile.h"

class QGridLayout;
class QLabel;

class CStationBoard final : public QWidget, public IStationObserver {
public:
    CStationBoard(const QString& station, IStationSound& sound);

    // Called when the user confirms a stop: once to stop starting units, once more to stop the
    // running sessions.
    void SetStopRequest(std::function<void()> request) { stopRequest = std::move(request); }
    // The station has ended: the window closes without asking.
    void Finished();
    // Says on the board that its dongles are the simulator's, not real ones.
    void MarkSimulated();

    void SlotAppeared(const std::string& place, const std::string& serial) override;
    void SlotGone(const std::string& place) override;
    void UnitArrived(const std::string& place, const std::string& model) override;
    void StepChanged(const std::string& place, const std::string& step) override;
    void PercentChanged(const std::string& place, int percent) override;
    void UnitEnded(const UnitRecord& record, const StationCounts& counts) override;
    void UnitLeft(const std::string& place) override;
    void Stopping(bool second) override;

    // The tile of the place; nullptr before its slot appeared.
    CStationTile* Tile(const std::string& place) const;
    // The tiles in the order they stand on the board (and the Tab key takes).
    std::vector<CStationTile*> Tiles() const;
    // The counts as they stand at the top, and the line under them.
    QString CountsText() const;
    QString Status() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CStationTile& TileOf(const std::string& place);
    void Arrange();
    void ShowCounts();
    // Asks whether to stop (the first stop, or the second); the default answer keeps running.
    bool ConfirmStop();

    IStationSound& sound;
    std::function<void()> stopRequest;
    std::map<std::string, CStationTile*, CPlaceOrder> tiles;  // in the order they stand
    StationCounts counts;
    int stopsAsked = 0;
    bool finished = false;
    QLabel* passCount;
    QLabel* failCount;
    QLabel* skippedCount;
    QLabel* simulatedLabel;
    QLabel* statusLabel;
    QWidget* tileArea;
    QGridLayout* grid;
};
