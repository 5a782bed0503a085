// The tile's widgets, its texts and its accessible group.
#include "quillon/station/board/StationTile.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "quillon/station/board/BoardText.h"

namespace {
// %1 is the place; the same text becomes the tile's accessible name.
constexpr char SLOT_NAME[] = "Slot %1";
constexpr char DONGLE_TEXT[] = "Dongle %1";
constexpr char NO_MODEL_TEXT[] = "No unit";
constexpr char UNKNOWN_MODEL_TEXT[] = "Unknown model";
constexpr char READY_DETAIL[] = "Plug in a unit";
constexpr char NO_DONGLE_DETAIL[] = "Plug in the dongle";
constexpr char CHECKING_DETAIL[] = "Checking the unit";
constexpr char UPDATED_DETAIL[] = "Firmware %1 \u2192 %2";  // before -> after
constexpr char CURRENT_DETAIL[] = "Firmware %1 already current";
constexpr char PROGRESS_NAME[] = "Progress";
constexpr char DESCRIPTION_PERCENT[] = "%1 %";
constexpr char DESCRIPTION_SEPARATOR[] = ", ";

constexpr int TILE_WIDTH = 250;
constexpr int STATE_HEIGHT = 84;
constexpr int STATE_POINT_SIZE = 30;
constexpr int STATE_MIN_POINT_SIZE = 12;
constexpr int STATE_SIDE_ROOM = 48;  // the tile's frame and margins, and the word's own
constexpr int PLACE_POINT_SIZE = 14;
// The progress bar's range is 0 to this value, and ShowPercent clamps into it.
constexpr int PERCENT_MAX = 100;
// Marks a tile for the accessible interface's factory.
constexpr const char* TILE_PROPERTY = "quillonStationTile";
// The focus frame: thick and dark, so that a keyboard user sees from afar which tile is current.
constexpr char TILE_STYLE[] =
    "QFrame[quillonStationTile=\"true\"] { border: 3px solid #c0bfbc; border-radius: 6px;"
    " background: #ffffff; }"
    "QFrame[quillonStationTile=\"true\"]:focus { border: 3px solid #241f31; }";

// Bold, and as large as every state word allows within the tile's width, whatever the font.
QFont StateFont(QFont font) {
    font.setBold(true);
    // Tries 30 points down to 13; if no size fits, the font stays at 13, the last size set.
    for (int size = STATE_POINT_SIZE; size > STATE_MIN_POINT_SIZE; --size) {
        font.setPointSize(size);
        const QFontMetrics metrics(font);
        // All six state words must fit, so one size serves every phase and the word keeps its size
        // as the phase changes. The room is 250 - 48 = 202 pixels.
        const bool fits = std::all_of(
            std::begin(SLOT_PHASES), std::end(SLOT_PHASES), [&metrics](SlotPhase phase) {
                return metrics.horizontalAdvance(FromView(LookOf(phase).state)) <=
                       TILE_WIDTH - STATE_SIDE_ROOM;
            });
        if (fits) {
            break;
        }
    }
    return font;
}

// A group a screen reader enters and names by its place; its description tells the state.
class CTileAccessible final : public QAccessibleWidget {
public:
    explicit CTileAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Grouping) {}
};

// Qt asks each installed factory; returning nullptr for anything that is not a tile leaves those
// objects to other factories and Qt's defaults.
QAccessibleInterface* TileFactory(const QString& className, QObject* object) {
    (void)className;
    auto* widget = qobject_cast<QWidget*>(object);
    // The property set in the constructor is the mark, so only CStationTile frames get the
    // grouping interface.
    if (widget == nullptr || !widget->property(TILE_PROPERTY).toBool()) {
        return nullptr;
    }
    return new CTileAccessible(widget);
}
}  // namespace

CStationTile::CStationTile(const QString& place, QWidget* parent)
    : QFrame(parent),
      place(place),
      placeLabel(new QLabel(Text(SLOT_NAME).arg(place), this)),
      serialLabel(new QLabel(this)),
      modelLabel(new QLabel(this)),
      detailLabel(new QLabel(this)),
      progress(new QProgressBar(this)),
      stateLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("tile ") + place);
    // The same property drives TILE_STYLE's selector and TileFactory's check.
    setProperty(TILE_PROPERTY, true);
    // Strong focus lets Tab and a click reach the tile, which is what turns on the :focus frame.
    setFocusPolicy(Qt::StrongFocus);
    // StateFont sizes the state word against this same TILE_WIDTH.
    setFixedWidth(TILE_WIDTH);
    setStyleSheet(Text(TILE_STYLE));
    setAccessibleName(placeLabel->text());
    QFont placeFont = placeLabel->font();
    placeFont.setBold(true);
    placeFont.setPointSize(PLACE_POINT_SIZE);
    placeLabel->setFont(placeFont);
    for (QLabel* label : {placeLabel, serialLabel, modelLabel, detailLabel, stateLabel}) {
        label->setTextFormat(Qt::PlainText);  // a device's text is shown, never interpreted
    }
    detailLabel->setWordWrap(true);
    // Room for a reason of two lines on every tile, so that all tiles have one height.
    detailLabel->setFixedHeight(2 * detailLabel->fontMetrics().lineSpacing());
    detailLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy progressPolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    progressPolicy.setRetainSizeWhenHidden(true);  // hidden, it still keeps the tiles level
    progress->setSizePolicy(progressPolicy);
    // Fixed both ways, so the grid never stretches tiles into the spare room that Arrange leaves.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    progress->setRange(0, PERCENT_MAX);
    progress->setAccessibleName(Text(PROGRESS_NAME));
    // StateFont starts from the label's own font, so the family stays and only weight and size
    // change.
    stateLabel->setFont(StateFont(stateLabel->font()));
    stateLabel->setAlignment(Qt::AlignCenter);
    stateLabel->setMinimumHeight(STATE_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{placeLabel, serialLabel, modelLabel,
                                                           detailLabel, progress}) {
        layout->addWidget(widget);
    }
    layout->addWidget(stateLabel);
    // Brings every label into line with the starting member values.
    Refresh();
}

void CStationTile::ShowDongle(const QString& dongleSerial) {
    serial = dongleSerial;
    // A newly seen dongle has no unit yet, so the tile goes to Ready with the serial kept.
    ShowUnitLeft();
}

void CStationTile::ShowNoDongle() {
    // serial is left as it was, so the tile still shows the last dongle's serial.
    phase = SlotPhase::NoDongle;
    model.clear();
    detail = Text(NO_DONGLE_DETAIL);
    percent = 0;
    Refresh();
}

void CStationTile::ShowUnit(const QString& unitModel) {
    phase = SlotPhase::Working;
    // An empty model shows "Unknown model", which differs from "No unit", meaning no unit at all.
    model = unitModel.isEmpty() ? Text(UNKNOWN_MODEL_TEXT) : unitModel;
    detail = Text(CHECKING_DETAIL);
    percent = 0;
    Refresh();
}

void CStationTile::ShowStep(const QString& step) {
    detail = step;
    Refresh();
}

void CStationTile::ShowPercent(int unitPercent) {
    // 130 becomes 100, and -5 becomes 0.
    percent = std::clamp(unitPercent, 0, PERCENT_MAX);
    Refresh();
}

void CStationTile::ShowOutcome(const UnitRecord& record) {
    switch (record.outcome) {
        case UnitOutcome::Pass:
            phase = SlotPhase::Pass;
            // Zero attempts means the unit already held the pinned version: "Firmware 1.2 already
            // current". Otherwise the text reads "Firmware 1.1 → 1.2", with an empty after version
            // when none was read.
            detail = record.attempts == 0 ? Text(CURRENT_DETAIL).arg(FromStd(record.firmwareBefore))
                                          : Text(UPDATED_DETAIL)
                                                .arg(FromStd(record.firmwareBefore),
                                                     FromStd(record.firmwareAfter.value_or("")));
            break;
        case UnitOutcome::Fail:
            phase = SlotPhase::Fail;
            detail = FromStd(record.reason);
            break;
        case UnitOutcome::Skipped:
            phase = SlotPhase::Skipped;
            detail = FromStd(record.reason);
            break;
    }
    // An empty record model keeps what ShowUnit put there, such as "Unknown model".
    if (!record.model.empty()) {
        model = FromStd(record.model);
    }
    Refresh();
}

void CStationTile::ShowUnitLeft() {
    phase = SlotPhase::Ready;
    model.clear();
    detail = Text(READY_DETAIL);
    percent = 0;
    Refresh();
}

void CStationTile::Refresh() {
    const SlotLook& look = LookOf(phase);
    const QString state = FromView(look.state);
    // Without a serial, the line is blank rather than "Dongle ".
    serialLabel->setText(serial.isEmpty() ? QString() : Text(DONGLE_TEXT).arg(serial));
    modelLabel->setText(model.isEmpty() ? Text(NO_MODEL_TEXT) : model);
    detailLabel->setText(detail);
    progress->setValue(percent);
    // Shown only while Working; percent is not reset on an outcome but stays out of sight.
    progress->setVisible(phase == SlotPhase::Working);
    stateLabel->setText(state);
    stateLabel->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px;")
                                  .arg(FromView(look.background), FromView(look.foreground)));
    // The description reads, for example, "WORKING, Unknown model, Checking the unit, 40 %"; the
    // percent is added only while Working.
    QStringList description{state, modelLabel->text(), detail};
    if (phase == SlotPhase::Working) {
        description << Text(DESCRIPTION_PERCENT).arg(percent);
    }
    setAccessibleDescription(description.join(Text(DESCRIPTION_SEPARATOR)));
}

CStationTileAccessibility::CStationTileAccessibility() {
    // The factory is installed for exactly this object's lifetime and removed in the destructor,
    // so tiles get their grouping interface only while such an object exists.
    QAccessible::installFactory(&TileFactory);
}

CStationTileAccessibility::~CStationTileAccessibility() {
    QAccessible::removeFactory(&TileFactory);
}
