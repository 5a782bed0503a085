// The board's layout, its counts and status, and the questions a close asks.
#include "quillon/station/board/StationBoard.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/ui/qt/QtAccessibility.h"
#include "quillon/station/board/BoardText.h"

namespace {
constexpr char WINDOW_TITLE[] = "Quillon Station \u2014 %1";
constexpr char PASS_COUNT[] = "Pass %1";
constexpr char FAIL_COUNT[] = "Fail %1";
constexpr char SKIPPED_COUNT[] = "Skipped %1";
constexpr char COUNTS_SEPARATOR[] = ", ";
constexpr char WATCHING_STATUS[] = "Watching for units: plug a unit into any slot";
constexpr char STOPPING_STATUS[] = "Stopping: no new unit starts; units being updated finish";
constexpr char STOPPING_SESSIONS_STATUS[] = "Stopping: the running sessions are being stopped";
constexpr char STOPPED_STATUS[] = "Stopped";
constexpr char SIMULATED_TEXT[] = "Simulated Bramlet: no real dongle is updated";
// Filled by UnitEnded, e.g. "Slot 1-2.3: PASS, " followed by the model, which may be empty.
constexpr char OUTCOME_ANNOUNCEMENT[] = "Slot %1: %2, %3";  // place, state, model
constexpr char STOP_CAPTION[] = "Quillon Station";
constexpr char STOP_QUESTION[] =
    "Stop the station? No new unit starts; units being updated now finish first.";
constexpr char STOP_SESSIONS_QUESTION[] =
    "Stop the running sessions too? Units being updated now end as failed.";

// Tiles fill a row of four before starting the next.
constexpr int COLUMNS = 4;
constexpr int TITLE_POINT_SIZE = 18;
constexpr int COUNT_POINT_SIZE = 16;
constexpr int COUNT_PADDING_PX = 8;
constexpr int INITIAL_WIDTH = 1100;
constexpr int INITIAL_HEIGHT = 640;

// A count in the colours of its outcome's tiles.
QLabel* NewCount(QWidget* parent, SlotPhase phase) {
    auto* label = new QLabel(parent);
    const SlotLook& look = LookOf(phase);
    // The count takes its outcome's background and text colours from LookOf, so "Pass" at the top
    // matches the PASS tiles.
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: %3px;")
                             .arg(FromView(look.background), FromView(look.foreground))
                             .arg(COUNT_PADDING_PX));
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(COUNT_POINT_SIZE);
    label->setFont(font);
    return label;
}
}  // namespace

// Members are initialised in declaration order, which puts tileArea before grid; grid's
// constructor needs tileArea to exist. tileArea starts without a parent and gets one from the
// scroll area below.
CStationBoard::CStationBoard(const QString& station, IStationSound& sound)
    : sound(sound),
      passCount(NewCount(this, SlotPhase::Pass)),
      failCount(NewCount(this, SlotPhase::Fail)),
      skippedCount(NewCount(this, SlotPhase::Skipped)),
      simulatedLabel(new QLabel(Text(SIMULATED_TEXT), this)),
      statusLabel(new QLabel(Text(WATCHING_STATUS), this)),
      tileArea(new QWidget),
      grid(new QGridLayout(tileArea)) {
    setWindowTitle(Text(WINDOW_TITLE).arg(station));
    auto* title = new QLabel(station, this);
    // Plain text, so a station name is never read as rich-text markup.
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(TITLE_POINT_SIZE);
    title->setFont(titleFont);
    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addWidget(simulatedLabel);
    simulatedLabel->hide();
    header->addStretch();
    for (QLabel* count : {passCount, failCount, skippedCount}) {
        header->addWidget(count);
    }
    auto* scroll = new QScrollArea(this);
    // setWidget makes tileArea a child of the scroll area, which then scrolls it once the tiles
    // outgrow the window.
    scroll->setWidget(tileArea);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from tile to tile, not to the area
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(statusLabel);
    layout->addWidget(scroll, 1);
    resize(INITIAL_WIDTH, INITIAL_HEIGHT);
    ShowCounts();
}

void CStationBoard::Finished() {
    // Set before close(), so closeEvent accepts this close without asking.
    finished = true;
    statusLabel->setText(Text(STOPPED_STATUS));
    close();
}

void CStationBoard::MarkSimulated() {
    simulatedLabel->show();
}

void CStationBoard::SlotAppeared(const std::string& place, const std::string& serial) {
    // TileOf creates the tile the first time a place is named, so any observer call can add one.
    TileOf(place).ShowDongle(FromStd(serial));
}

void CStationBoard::SlotGone(const std::string& place) {
    // The tile keeps its spot: the board's layout stays that of the hub's ports.
    TileOf(place).ShowNoDongle();
}

void CStationBoard::UnitArrived(const std::string& place, const std::string& model) {
    TileOf(place).ShowUnit(FromStd(model));
}

void CStationBoard::StepChanged(const std::string& place, const std::string& step) {
    TileOf(place).ShowStep(FromStd(step));
}

void CStationBoard::PercentChanged(const std::string& place, int percent) {
    TileOf(place).ShowPercent(percent);
}

// counts comes whole from the station rather than being tallied here.
void CStationBoard::UnitEnded(const UnitRecord& record, const StationCounts& newCounts) {
    CStationTile& tile = TileOf(record.place);
    // Must run before tile.Phase() is read below, so the announcement names the outcome word, not
    // WORKING.
    tile.ShowOutcome(record);
    counts = newCounts;
    ShowCounts();
    // A skipped unit plays no chime.
    if (record.outcome == UnitOutcome::Pass) {
        sound.Play(Chime::Pass);
    } else if (record.outcome == UnitOutcome::Fail) {
        sound.Play(Chime::Fail);
    }
    AnnounceIn(*this, Text(OUTCOME_ANNOUNCEMENT)
                          .arg(FromStd(record.place), FromView(LookOf(tile.Phase()).state),
                               FromStd(record.model)));
}

void CStationBoard::UnitLeft(const std::string& place) {
    TileOf(place).ShowUnitLeft();
}

void CStationBoard::Stopping(bool second) {
    statusLabel->setText(Text(second ? STOPPING_SESSIONS_STATUS : STOPPING_STATUS));
}

CStationTile* CStationBoard::Tile(const std::string& place) const {
    const auto found = tiles.find(place);
    // Only looks the place up; unlike TileOf, it never creates a tile.
    return found == tiles.end() ? nullptr : found->second;
}

std::vector<CStationTile*> CStationBoard::Tiles() const {
    std::vector<CStationTile*> ordered;
    // The map is ordered by CPlaceOrder, so walking it yields board order, "sim:2" before
    // "sim:10".
    for (const auto& [place, tile] : tiles) {
        ordered.push_back(tile);
    }
    return ordered;
}

QString CStationBoard::CountsText() const {
    // For example "Pass 3, Fail 1, Skipped 0", read back from the labels themselves.
    return QStringList{passCount->text(), failCount->text(), skippedCount->text()}.join(
        Text(COUNTS_SEPARATOR));
}

QString CStationBoard::Status() const {
    return statusLabel->text();
}

void CStationBoard::closeEvent(QCloseEvent* event) {
    if (finished) {
        event->accept();
        return;
    }
    // Every close is refused until Finished has run; the window itself closes only through
    // Finished.
    event->ignore();
    // Declining leaves stopsAsked alone, so the same question comes back on the next close. After
    // two confirmed stops, further closes are ignored without asking. With no stopRequest set, a
    // confirmed stop is only counted.
    if (stopsAsked < 2 && ConfirmStop()) {
        ++stopsAsked;
        if (stopRequest) {
            stopRequest();
        }
    }
}

CStationTile& CStationBoard::TileOf(const std::string& place) {
    if (CStationTile* tile = Tile(place)) {
        return *tile;
    }
    // The new place may fall between existing ones, so the whole grid is rebuilt.
    auto* tile = new CStationTile(FromStd(place), tileArea);
    tiles.emplace(place, tile);
    Arrange();
    return *tile;
}

void CStationBoard::Arrange() {
    const std::vector<CStationTile*> ordered = Tiles();
    for (CStationTile* tile : ordered) {
        // Every tile is taken out first, so each can be re-added at its new cell.
        grid->removeWidget(tile);
    }
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const int index = static_cast<int>(i);
        // Index 5 with four columns lands at row 1, column 1.
        grid->addWidget(ordered[i], index / COLUMNS, index % COLUMNS);
        ordered[i]->show();
        if (i > 0) {
            setTabOrder(ordered[i - 1], ordered[i]);
        }
    }
    // The space left over goes below and to the right of the tiles, not between them.
    for (int row = 0; row < grid->rowCount(); ++row) {
        // Clears stretch that an earlier arrangement set on a row now holding tiles.
        grid->setRowStretch(row, 0);
    }
    // The first row below the tiles takes the stretch: 5 tiles give (5 + 3) / 4 = 2, and 4 tiles
    // give row 1.
    grid->setRowStretch(static_cast<int>(ordered.size() + COLUMNS - 1) / COLUMNS, 1);
    // Column 4 is the one just past the last tile column.
    grid->setColumnStretch(COLUMNS, 1);
}

void CStationBoard::ShowCounts() {
    passCount->setText(Text(PASS_COUNT).arg(counts.pass));
    failCount->setText(Text(FAIL_COUNT).arg(counts.fail));
    skippedCount->setText(Text(SKIPPED_COUNT).arg(counts.skipped));
}

bool CStationBoard::ConfirmStop() {
    // The first stop's question is asked until one stop is confirmed, then the question about
    // running sessions.
    const QString question = Text(stopsAsked == 0 ? STOP_QUESTION : STOP_SESSIONS_QUESTION);
    // No is the default button, so pressing Enter without choosing keeps the station running.
    return QMessageBox::question(this, Text(STOP_CAPTION), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}
