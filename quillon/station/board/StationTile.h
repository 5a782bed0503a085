// One slot of the station board: its place, its dongle, the unit's model, what is being done to
// the unit, and in large type the slot's state. An outcome stays until the unit is taken off.
// For a screen reader the tile is one focusable group, named by its place, whose description
// says its state, model and detail in that order.
#pragma once

#include <QFrame>
#include <QString>

#include "quillon/station/UnitRecord.h"
#include "quillon/station/board/SlotLook.h"

class QLabel;
class QProgressBar;

class CStationTile final : public QFrame {
public:
    CStationTile(const QString& place, QWidget* parent);

    void ShowDongle(const QString& serial);  // a dongle (again) without a unit: ready
    void ShowNoDongle();
    void ShowUnit(const QString& model);  // a unit arrived: working
    void ShowStep(const QString& step);
    void ShowPercent(int percent);
    void ShowOutcome(const UnitRecord& record);
    void ShowUnitLeft();  // ready for the next unit

    const QString& Place() const { return place; }
    SlotPhase Phase() const { return phase; }
    int Percent() const { return percent; }

private:
    void Refresh();

    QString place;
    QString serial;
    QString model;
    QString detail;
    int percent = 0;
    SlotPhase phase = SlotPhase::Ready;
    QLabel* placeLabel;
    QLabel* serialLabel;
    QLabel* modelLabel;
    QLabel* detailLabel;
    QProgressBar* progress;
    QLabel* stateLabel;
};

// Installs the tiles' accessible interface (a focusable group) while it lives; construct it after
// the QApplication.
class CStationTileAccessibility {
public:
    CStationTileAccessibility();
    ~CStationTileAccessibility();
    CStationTileAccessibility(const CStationTileAccessibility&) = delete;
    CStationTileAccessibility& operator=(const CStationTileAccessibility&) = delete;
};
