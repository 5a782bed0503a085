// The station board on a real X display (Xvfb): what each tile shows, in which colour, with which
// sound and what a screen reader learns, for every state a slot goes through; the tiles' order
// and the Tab key; and the station's calls brought over from the station's own thread.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <functional>
#include <thread>
#include <tuple>

#include "platform/ui/qt/QtAccessibility.h"
#include "quillon/station/board/PlaceOrder.h"
#include "quillon/station/board/QueuedStationObserver.h"
#include "quillon/station/board/StationBoard.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << testing::PrintToString(text.toStdString());
}

namespace {

class CRecordingSound final : public IStationSound {
public:
    void Play(Chime chime) override { chimes.push_back(chime); }
    std::vector<Chime> chimes;
};

constexpr const char* PLACE = "sim:1";

UnitRecord Record(UnitOutcome outcome, const std::string& model, const std::string& before,
                  const std::string& after, int attempts, const std::string& reason) {
    UnitRecord record;
    record.station = "line-3";
    record.place = PLACE;
    record.serial = "0020000101";
    record.model = model;
    record.firmwareBefore = before;
    if (!after.empty()) {
        record.firmwareAfter = after;
    }
    record.attempts = attempts;
    record.outcome = outcome;
    record.reason = reason;
    return record;
}

using Events = std::function<void(IStationObserver&)>;

// The colour as an operator names it from afar.
std::string Tone(const QColor& colour) {
    constexpr int GREY_SATURATION = 40;
    const int hue = colour.hsvHue();
    if (colour.hsvSaturation() < GREY_SATURATION) {
        return "grey";
    }
    if (hue <= 15 || hue >= 340) {
        return "red";
    }
    if (hue >= 35 && hue <= 65) {
        return "amber";
    }
    if (hue >= 90 && hue <= 160) {
        return "green";
    }
    return hue >= 190 && hue <= 250 ? "blue" : "other";
}

void Plug(IStationObserver& board) {
    board.SlotAppeared(PLACE, "0020000101");
}

void Update(IStationObserver& board) {
    Plug(board);
    board.UnitArrived(PLACE, "KM7-HS21");
    board.StepChanged(PLACE, "Firmware, attempt 1");
    board.PercentChanged(PLACE, 40);
}

void Pass(IStationObserver& board) {
    Update(board);
    board.UnitEnded(Record(UnitOutcome::Pass, "KM7-HS21", "1.04", "1.05", 1, ""), {1, 0, 0});
}

struct TileCase {
    const char* name;
    Events events;
    SlotPhase phase;
    std::string tone;     // of the large word's box
    QString description;  // what a screen reader hears of the tile: state, model, detail
    bool progressShown;
    std::vector<Chime> chimes;
    QString counts;
    QString announcement;  // what a screen reader is told as the unit ends
};

const TileCase TILE_CASES[] = {
    {"DongleWithoutUnit",
     Plug,
     SlotPhase::Ready,
     "grey",
     "READY, No unit, Plug in a unit",
     false,
     {},
     "Pass 0, Fail 0, Skipped 0",
     ""},
    {"Working",
     Update,
     SlotPhase::Working,
     "blue",
     "WORKING, KM7-HS21, Firmware, attempt 1, 40 %",
     true,
     {},
     "Pass 0, Fail 0, Skipped 0",
     ""},
    {"UnknownModel",
     [](IStationObserver& board) {
         Plug(board);
         board.UnitArrived(PLACE, "");
     },
     SlotPhase::Working,
     "blue",
     "WORKING, Unknown model, Checking the unit, 0 %",
     true,
     {},
     "Pass 0, Fail 0, Skipped 0",
     ""},
    {"PassAfterUpdate",
     Pass,
     SlotPhase::Pass,
     "green",
     "PASS, KM7-HS21, Firmware 1.04 \u2192 1.05",
     false,
     {Chime::Pass},
     "Pass 1, Fail 0, Skipped 0",
     "Slot sim:1: PASS, KM7-HS21"},
    {"PassAlreadyCurrent",
     [](IStationObserver& board) {
         Plug(board);
         board.UnitArrived(PLACE, "KM7-HS21");
         board.UnitEnded(Record(UnitOutcome::Pass, "KM7-HS21", "1.05", "1.05", 0, ""), {1, 0, 0});
     },
     SlotPhase::Pass,
     "green",
     "PASS, KM7-HS21, Firmware 1.05 already current",
     false,
     {Chime::Pass},
     "Pass 1, Fail 0, Skipped 0",
     "Slot sim:1: PASS, KM7-HS21"},
    {"Fail",
     [](IStationObserver& board) {
         Update(board);
         board.UnitEnded(Record(UnitOutcome::Fail, "KM7-HS21", "1.04", "", 2, "Erase timed out"),
                         {0, 1, 0});
     },
     SlotPhase::Fail,
     "red",
     "FAIL, KM7-HS21, Erase timed out",
     false,
     {Chime::Fail},
     "Pass 0, Fail 1, Skipped 0",
     "Slot sim:1: FAIL, KM7-HS21"},
    {"SkippedIsSilent",
     [](IStationObserver& board) {
         Plug(board);
         board.UnitArrived(PLACE, "KM8-HS43");
         board.UnitEnded(
             Record(UnitOutcome::Skipped, "KM8-HS43", "2.00", "", 0, "model not in the profile"),
             {0, 0, 1});
     },
     SlotPhase::Skipped,
     "amber",
     "SKIPPED, KM8-HS43, model not in the profile",
     false,
     {},
     "Pass 0, Fail 0, Skipped 1",
     "Slot sim:1: SKIPPED, KM8-HS43"},
    {"OutcomeGoesWithTheUnit",
     [](IStationObserver& board) {
         Pass(board);
         board.UnitLeft(PLACE);
     },
     SlotPhase::Ready,
     "grey",
     "READY, No unit, Plug in a unit",
     false,
     {Chime::Pass},
     "Pass 1, Fail 0, Skipped 0",
     "Slot sim:1: PASS, KM7-HS21"},
    {"DongleGone",
     [](IStationObserver& board) {
         Pass(board);
         board.SlotGone(PLACE);
     },
     SlotPhase::NoDongle,
     "grey",
     "NO DONGLE, No unit, Plug in the dongle",
     false,
     {Chime::Pass},
     "Pass 1, Fail 0, Skipped 0",
     "Slot sim:1: PASS, KM7-HS21"},
    {"DongleBack",
     [](IStationObserver& board) {
         Plug(board);
         board.SlotGone(PLACE);
         Plug(board);
     },
     SlotPhase::Ready,
     "grey",
     "READY, No unit, Plug in a unit",
     false,
     {},
     "Pass 0, Fail 0, Skipped 0",
     ""},
};

class StationBoardTest : public testing::Test {
protected:
    // The board on screen, drawn, so that colours can be read back from the display's image.
    void ShowBoard() {
        board.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
        QApplication::processEvents();
    }

    QString Announcement() const {
        const auto* label = board.findChild<QLabel*>(QStringLiteral("announcement"));
        return label != nullptr ? label->text() : QString();
    }

    CRecordingSound sound;
    CStationBoard board{QStringLiteral("line-3"), sound};
    CStationTileAccessibility tileAccessibility;
};

class TileStateTest : public StationBoardTest, public testing::WithParamInterface<TileCase> {};

TEST_P(TileStateTest, ShowsTheSlotsStateInItsColourAndTellsIt) {
    const TileCase& expected = GetParam();
    expected.events(board);
    ShowBoard();
    CStationTile* tile = board.Tile(PLACE);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Phase(), expected.phase);
    const SlotLook& look = LookOf(expected.phase);
    const QString state = QString::fromUtf8(look.state.data(), qsizetype(look.state.size()));

    // The large word, drawn in its state's colour: a pixel in the word's box off the letters.
    QLabel* word = nullptr;
    for (QLabel* label : tile->findChildren<QLabel*>()) {
        word = label->text() == state ? label : word;
    }
    ASSERT_NE(word, nullptr) << state.toStdString();
    const QImage drawn = word->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(4, 4).name(),
              QString::fromUtf8(look.background.data(), qsizetype(look.background.size())));
    EXPECT_EQ(Tone(drawn.pixelColor(4, 4)), expected.tone);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Slot sim:1");
    EXPECT_EQ(accessible->text(QAccessible::Description), expected.description);

    auto* progress = tile->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->isVisible(), expected.progressShown);
    EXPECT_EQ(sound.chimes, expected.chimes);
    EXPECT_EQ(board.CountsText(), expected.counts);
    EXPECT_EQ(Announcement(), expected.announcement);
}

INSTANTIATE_TEST_SUITE_P(Slots, TileStateTest, testing::ValuesIn(TILE_CASES),
                         [](const testing::TestParamInfo<TileCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs of digits compare as numbers, whatever their leading zeros; the rest as bytes.
TEST(PlaceOrderTest, CountsDigitRunsAsNumbers) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"sim:2", "sim:10", true}, {"sim:10", "sim:2", false}, {"1-2.3", "1-10", true},
        {"1-2", "1-2.1", true},    {"1-2.1", "1-2", false},    {"sim:2", "sim:2", false},
        {"sim:02", "sim:3", true}, {"sim:2", "sim:02", true},  {"1-9", "2-1", true},
        {"a", "b", true},          {"sim:1", "1-1", false},
    };
    for (const auto& [a, b, before] : cases) {
        EXPECT_EQ(PlaceBefore(a, b), before) << a << " before " << b;
    }
}

// Places stand in the order a person counts them, and Tab goes from tile to tile in that order.
TEST_F(StationBoardTest, TilesStandInPlaceOrderAndTabWalksThem) {
    for (const char* place : {"sim:10", "1-10", "sim:2", "1-2.3"}) {
        board.SlotAppeared(place, "0020000100");
    }
    ShowBoard();
    board.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&board));
    const std::vector<CStationTile*> tiles = board.Tiles();
    std::vector<QString> places;
    for (CStationTile* tile : tiles) {
        places.push_back(tile->Place());
    }
    EXPECT_EQ(places, (std::vector<QString>{"1-2.3", "1-10", "sim:2", "sim:10"}));
    tiles.front()->setFocus();
    for (std::size_t next = 1; next < tiles.size(); ++next) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), tiles[next]) << next;
    }
    // Left to right in rows: the fifth place starts the second row.
    EXPECT_LT(tiles[0]->x(), tiles[1]->x());
    EXPECT_EQ(tiles[0]->y(), tiles[3]->y());
}

// The line under the counts says whether units still start, and whether sessions are stopped.
TEST_F(StationBoardTest, StatusFollowsEachStop) {
    EXPECT_EQ(board.Status(), "Watching for units: plug a unit into any slot");
    board.Stopping(false);
    EXPECT_EQ(board.Status(), "Stopping: no new unit starts; units being updated finish");
    board.Stopping(true);
    EXPECT_EQ(board.Status(), "Stopping: the running sessions are being stopped");
    board.Finished();
    EXPECT_EQ(board.Status(), "Stopped");
}

// Calls made on the station's thread reach the board on the GUI thread, all and in order.
TEST_F(StationBoardTest, QueuedCallsArriveOnTheBoardsThreadInOrder) {
    CQueuedStationObserver queued(board, board);
    std::thread station([&queued] {
        Plug(queued);
        queued.UnitArrived(PLACE, "KM7-HS21");
        for (int percent = 0; percent <= 100; ++percent) {
            queued.PercentChanged(PLACE, percent);
        }
        queued.UnitEnded(Record(UnitOutcome::Pass, "KM7-HS21", "1.04", "1.05", 1, ""), {1, 0, 0});
    });
    station.join();
    EXPECT_EQ(board.Tile(PLACE), nullptr);  // nothing is drawn from the station's thread
    QApplication::processEvents();
    ASSERT_NE(board.Tile(PLACE), nullptr);
    EXPECT_EQ(board.Tile(PLACE)->Phase(), SlotPhase::Pass);
    EXPECT_EQ(board.Tile(PLACE)->Percent(), 100);
    EXPECT_EQ(sound.chimes, std::vector<Chime>{Chime::Pass});
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    QApplication application(argc, argv);
    CQtAccessibleWidgets announcements;
    return RUN_ALL_TESTS();
}
