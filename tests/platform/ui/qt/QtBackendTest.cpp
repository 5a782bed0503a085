// The Qt backend on the offscreen platform: geometry from dialog units, controls from their
// templates, clicks and keys reaching the dialog, timers and nested loops, message boxes with
// their icons and places, and the conversion of chooser filters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>

#include "../ProbeDialog.h"
#include "platform/text/WideText.h"
#include "platform/ui/qt/DialogUnits.h"
#include "platform/ui/qt/FileFilter.h"
#include "platform/ui/qt/QtBackend.h"
#include "platform/ui/qt/QtDialogWindow.h"
#include "platform/ui/qt/QtText.h"

namespace {

struct FilterCase {
    std::u16string_view mfc;
    std::u16string_view qt;
};

// Each case is a pipe-separated filter of alternating descriptions and patterns, ended by "||".
// "Images|*.png;*.bmp||" pairs "Images" with "*.png;*.bmp", and the semicolons become spaces
// inside the parentheses, giving "Images (*.png *.bmp)". "*.*" comes out as "(*)", and pairs are
// joined by ";;". Conversion stops at the first empty field, so anything after a "||" is dropped.
// A string without the closing "||" still converts, and an empty one gives an empty filter.
TEST(QtFileFilterTest, MfcFilterBecomesQtNameFilters) {
    const FilterCase cases[] = {
        {u"Firmware File|*.kmx|All Files|*.*||", u"Firmware File (*.kmx);;All Files (*)"},
        {u"EEPROM File|*.kdx|All Files|*.*||", u"EEPROM File (*.kdx);;All Files (*)"},
        {u"Images|*.png;*.bmp||", u"Images (*.png *.bmp)"},
        {u"Text|*.txt", u"Text (*.txt)"},
        {u"Text|*.txt||Ignored|*.x||", u"Text (*.txt)"},
        {u"", u""},
    };
    for (const FilterCase& c : cases) {
        // The input, streamed as UTF-8, names the case that failed.
        EXPECT_EQ(QtFileFilter(c.mfc), c.qt) << ToUtf8(c.mfc);
    }
}

// The horizontal base unit is the average letter width rounded to the nearest pixel: 312 / 52 = 6
// exactly, while 350 / 52 = 6.73 gives 7. The vertical unit is the height as given.
TEST(DialogUnitsTest, UnitsBecomePixelsRoundedFromTheBaseUnits) {
    // A font whose 52 letters span 312 pixels and whose height is 13: base units 6 x 13.
    const BaseUnits base = BaseUnitsFromMetrics(312, 13);
    EXPECT_EQ(base.horizontal, 6);
    EXPECT_EQ(base.vertical, 13);
    EXPECT_EQ(BaseUnitsFromMetrics(350, 15).horizontal, 7);  // 6.73 per letter rounds up

    // Pixels are x * horizontal / 4 and y * vertical / 8, with halves rounding up. Left is 7 * 6 /
    // 4 = 10.5, giving 11; top is 7 * 13 / 8 = 11.375, giving 11; width is 123 * 6 / 4 = 184.5,
    // giving 185; height is 65 * 13 / 8 = 105.625, giving 106.
    EXPECT_EQ(DialogUnitsToPixels(7, 7, 123, 65, base), QRect(11, 11, 185, 106));
    EXPECT_EQ(DialogUnitsToPixels(0, 0, 272, 79, base), QRect(0, 0, 408, 128));
    EXPECT_EQ(DialogUnitsToPixels(145, 21, 63, 59, {7, 16}), QRect(254, 42, 110, 118));
}

// Recomputes the conversion apart from the code under test. Dividing in double keeps 184.5 from
// truncating to 184, and floor(x + 0.5) sends halves upward.
int Scaled(int units, int base, int divisor) {
    return static_cast<int>(std::floor(units * base / static_cast<double>(divisor) + 0.5));
}

// Installs the Qt backend before each test and removes it after, so every dialog made in a test
// opens as a Qt window.
class QtDialogTest : public ::testing::Test {
protected:
    void SetUp() override { InstallUiBackend(&backend); }
    void TearDown() override { InstallUiBackend(nullptr); }

    // Runs the dialog; once its loop runs, calls action with its window.
    int Run(CProbeDialog& dialog, std::function<void(CQtDialogWindow&)> action) {
        // A zero-delay single shot fires only once DoModal's event loop is running, so the window
        // exists by then. Capturing dialog by reference holds because DoModal blocks until the
        // dialog ends. A failed assertion here leaves only this lambda.
        QTimer::singleShot(0, [&dialog, action] {
            CQtDialogWindow* window = CQtUiBackend::WindowOf(dialog);
            ASSERT_NE(window, nullptr);
            action(*window);
        });
        // DoModal returns the value the dialog was ended with.
        return dialog.DoModal();
    }

    CQtUiBackend backend;
};

TEST_F(QtDialogTest, WindowAndControlsFollowTheTemplate) {
    CProbeDialog dialog;
    // The names go in unsorted, and the checks on the combo below show the order the combo keeps.
    dialog.onInit = [](CProbeDialog& d) {
        for (const char16_t* name : {u"yMOR", u"KQ-VTR", u"ZTRNWQ5"}) {
            d.AddComboString(ID_COMBO, name);
        }
        d.SetDlgItemText(ID_LOG, u"Sync complete\r\nErase begin\r\n");
    };
    Run(dialog, [&](CQtDialogWindow& window) {
        const QFontMetrics metrics(window.font());
        const int letters = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        const BaseUnits base = window.Units();
        // letters / 26 is twice the average width, truncated; adding 1 and halving rounds it to
        // the nearest pixel. For 312 that is 12, then 13 / 2 = 6; for 350 it is 13, then 14 / 2 =
        // 7.
        EXPECT_EQ(base.horizontal, (letters / 26 + 1) / 2);
        EXPECT_EQ(base.vertical, metrics.height());
        // The window is 272 by 191 dialog units, converted with the same rounding as the controls.
        EXPECT_EQ(window.size(),
                  QSize(Scaled(272, base.horizontal, 4), Scaled(191, base.vertical, 8)));

        for (int id : {ID_GO, ID_FLAG, ID_LOG, ID_PROGRESS, ID_LINK}) {
            // Every id in the list must appear in PROBE_CONTROLS, because the iterator find_if
            // returns is dereferenced without a check.
            const ControlTemplate& c =
                *std::find_if(std::begin(PROBE_CONTROLS), std::end(PROBE_CONTROLS),
                              [id](const ControlTemplate& t) { return t.id == id; });
            const QRect expected(Scaled(c.x, base.horizontal, 4), Scaled(c.y, base.vertical, 8),
                                 Scaled(c.width, base.horizontal, 4),
                                 Scaled(c.height, base.vertical, 8));
            EXPECT_EQ(window.Control(id)->geometry(), expected) << id;
        }

        // IDOK exists but is hidden; Return in a field still reaches it (see the EnterKey case
        // below).
        EXPECT_TRUE(window.Control(IDOK)->isHidden());
        EXPECT_TRUE(window.Control(ID_GO)->isVisible());
        auto* indicator = qobject_cast<QCheckBox*>(window.Control(ID_INDICATOR));
        ASSERT_NE(indicator, nullptr);
        // Right-to-left puts the check box on the right of its text.
        EXPECT_EQ(indicator->layoutDirection(), Qt::RightToLeft);
        // A disabled check box shows a state the user cannot change, by mouse or key.
        QTest::mouseClick(indicator, Qt::LeftButton);
        QTest::keyClick(indicator, Qt::Key_Space);
        // Neither the click nor the Space key changes it, yet CheckDlgButton below still does.
        EXPECT_FALSE(indicator->isChecked());
        dialog.CheckDlgButton(ID_INDICATOR, 1);
        EXPECT_TRUE(indicator->isChecked()) << "the dialog sets it";
        auto* log = qobject_cast<QPlainTextEdit*>(window.Control(ID_LOG));
        ASSERT_NE(log, nullptr);
        EXPECT_TRUE(log->isReadOnly());
        // The widget holds bare line feeds, while GetDlgItemText gives back the "\r\n" it was set
        // with.
        EXPECT_EQ(log->toPlainText(), QStringLiteral("Sync complete\nErase begin\n"));
        EXPECT_EQ(dialog.GetDlgItemText(ID_LOG), u"Sync complete\r\nErase begin\r\n");
        // A time stamp ends in a lone line feed before the log's "\r\n": no blank line shows,
        // and the text reads back exactly as set, so appending keeps it unchanged.
        const std::u16string stamped = u"Start Update: Fri Dec 11 03:52:06 2026\n\r\nDo not\r\n";
        dialog.SetDlgItemText(ID_LOG, stamped);
        // The lone "\n" followed by "\r\n" shows as a single line break.
        EXPECT_EQ(log->toPlainText(),
                  QStringLiteral("Start Update: Fri Dec 11 03:52:06 2026\nDo not\n"));
        EXPECT_EQ(dialog.GetDlgItemText(ID_LOG), stamped);
        auto* combo = qobject_cast<QComboBox*>(window.Control(ID_COMBO));
        ASSERT_NE(combo, nullptr);
        EXPECT_TRUE(combo->isEditable());
        // The strings were added as yMOR, KQ-VTR, ZTRNWQ5. The combo orders them ignoring case as
        // KQ-VTR, yMOR, ZTRNWQ5, so yMOR lands between the other two.
        EXPECT_EQ(combo->itemText(0), QStringLiteral("KQ-VTR"));
        EXPECT_EQ(combo->itemText(2), QStringLiteral("ZTRNWQ5"));
        // No item is picked at first, so the edit text is empty.
        EXPECT_EQ(combo->currentText(), QString());
        EXPECT_GE(combo->maxVisibleItems(), 1);
        EXPECT_EQ(window.findChild<QGroupBox*>()->title(), QStringLiteral("Bramlet"));
        dialog.SetProgressPos(ID_PROGRESS, 250);
        // 250 is clamped to 100, the top of the range.
        EXPECT_EQ(dialog.GetProgressPos(ID_PROGRESS), 100);
        dialog.EndDialog(IDOK);
    });
}

// One user action, with the last event the probe dialog should log and the value DoModal should
// return.
struct ActionCase {
    const char* name;
    std::function<void(CQtDialogWindow&)> action;
    std::string expectedEvent;
    int expectedResult;
};

// Lets gtest print a case by its name instead of dumping the bytes of its std::function.
void PrintTo(const ActionCase& c, std::ostream* os) {
    *os << c.name;
}

class QtActionTest : public QtDialogTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(QtActionTest, UserActionReachesTheDialog) {
    CProbeDialog dialog;
    // Go ends with 77, a value distinct from IDOK and IDCANCEL, so the result shows that the Go
    // handler ran.
    dialog.onGo = [](CProbeDialog& d) { d.EndDialog(77); };

    const int result = Run(dialog, GetParam().action);

    EXPECT_EQ(result, GetParam().expectedResult);
    ASSERT_FALSE(dialog.log.empty());
    EXPECT_EQ(dialog.log.back(), GetParam().expectedEvent);
}

// Escape maps to cancel and the close box to close, both returning IDCANCEL. Return in the field
// triggers the hidden default OK, which logs "ddx:save" before returning IDOK. A posted command
// reaches Go just as a click does.
const ActionCase ACTION_CASES[] = {
    {"ClickMappedButton",
     [](CQtDialogWindow& w) { QTest::mouseClick(w.Control(ID_GO), Qt::LeftButton); }, "go", 77},
    {"EscapeKey", [](CQtDialogWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, "cancel",
     IDCANCEL},
    {"EnterKeyGivesHiddenDefaultOk",
     [](CQtDialogWindow& w) { QTest::keyClick(w.Control(ID_FIELD), Qt::Key_Return); }, "ddx:save",
     IDOK},
    {"CloseBox", [](CQtDialogWindow& w) { w.close(); }, "close", IDCANCEL},
    {"PostedCommand", [](CQtDialogWindow& w) { w.PostCommand(ID_GO); }, "go", 77},
};

// Test names come from each case's name, so the names must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Qt, QtActionTest, ::testing::ValuesIn(ACTION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A second template with its own id and caption but the probe's controls, so two probe dialogs can
// run at once.
constexpr DialogTemplate INNER_TEMPLATE = {600, u"Inner", u"MS Shell Dlg", 8,
                                           100, 50,       DS_NONE,         PROBE_CONTROLS};

TEST_F(QtDialogTest, OuterTimerKeepsFiringWhileAnInnerDialogRuns) {
    CProbeDialog outer;
    CProbeDialog inner(INNER_TEMPLATE);
    int ticksDuringInner = 0;
    int innerResult = 0;
    outer.onInit = [](CProbeDialog& d) {
        // Timer 1 starts ticking during init, and the posted Go runs once the outer loop is
        // running, starting the inner dialog from inside it.
        d.SetTimer(1, 5);
        d.PostCommand(ID_GO);
    };
    outer.onGo = [&](CProbeDialog& d) {
        innerResult = inner.DoModal();
        d.EndDialog(IDOK);
    };
    outer.onTimer = [&](CProbeDialog&, unsigned) {
        // The short-circuit counts only ticks that arrive while the inner dialog runs. The third
        // such tick ends it with 55, which shows the outer timer kept firing inside the nested
        // loop.
        if (inner.IsRunning() && ++ticksDuringInner == 3) {
            inner.EndDialog(55);
        }
    };

    EXPECT_EQ(outer.DoModal(), IDOK);

    EXPECT_EQ(innerResult, 55);
    EXPECT_EQ(ticksDuringInner, 3);
    // The inner dialog was ended from outside, so it logged no "ddx:save", "cancel" or "close".
    EXPECT_EQ(inner.log, (std::vector<std::string>{"create", "init", "ddx:load"}));
}

struct BoxCase {
    const char* name;
    std::u16string_view caption;
    unsigned type;
    QMessageBox::StandardButton press;
    int expectedAnswer;
    QMessageBox::Icon expectedIcon;
    // A key or the close button instead of the button press.
    std::function<void(QMessageBox&)> act = nullptr;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

// Maps a caption to an icon flag; the box cases below show when it applies.
const CaptionIcon CAPTION_ICONS[] = {{u"WARNING", MB_ICONWARNING}, {u"ERROR", MB_ICONERROR}};

class QtMessageBoxTest : public QtDialogTest, public ::testing::WithParamInterface<BoxCase> {
protected:
    void SetUp() override {
        QtDialogTest::SetUp();
        // The table is set after the backend is installed and cleared before the backend is
        // removed, so no later test sees the mapping.
        SetCaptionIcons(CAPTION_ICONS);
    }
    void TearDown() override {
        SetCaptionIcons({});
        QtDialogTest::TearDown();
    }
};

TEST_P(QtMessageBoxTest, BoxHasTheIconOfItsKindTheCaptionAndTheButtonsOfItsType) {
    const BoxCase& c = GetParam();
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // The box runs its own loop; this single shot fires inside that loop and records the box
    // before acting on it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        if (c.act) {
            c.act(*box);
        } else {
            // Used only when act is empty; every case that presses NoButton supplies act instead.
            box->button(c.press)->click();
        }
    });

    const int answer =
        TheUiBackend().MessageBox(nullptr, u"Bramlet needs to be updated", c.caption, c.type);

    EXPECT_EQ(answer, c.expectedAnswer);
    EXPECT_EQ(caption, ToQString(c.caption));
    EXPECT_EQ(icon, c.expectedIcon);
    // MB_TYPEMASK keeps only the button type; every type other than yes/no expects a lone OK
    // button.
    const bool yesNo = (c.type & MB_TYPEMASK) == MB_YESNO;
    EXPECT_EQ(buttons, yesNo ? (QMessageBox::Yes | QMessageBox::No)
                             : QMessageBox::StandardButtons(QMessageBox::Ok));
}

// An icon in the type wins. A listed caption gives its icon only on an OK box: "No" has the
// caption WARNING yet shows Question. A yes/no box with no icon shows Question. Escape or the
// close button on a yes/no box gives IDNO, and Escape on an OK box gives IDOK.
const BoxCase BOX_CASES[] = {
    {"WarningCaption", u"WARNING", MB_OK, QMessageBox::Ok, IDOK, QMessageBox::Warning},
    {"ErrorCaption", u"ERROR", MB_OK, QMessageBox::Ok, IDOK, QMessageBox::Critical},
    {"Yes", u"Quillon", MB_YESNO | MB_SYSTEMMODAL, QMessageBox::Yes, IDYES, QMessageBox::Question},
    {"No", u"WARNING", MB_YESNO, QMessageBox::No, IDNO, QMessageBox::Question},
    {"IconInTheType", u"Quillon", MB_OK | MB_ICONINFORMATION, QMessageBox::Ok, IDOK,
     QMessageBox::Information},
    {"UnlistedCaption", u"Quillon", MB_OK, QMessageBox::Ok, IDOK, QMessageBox::NoIcon},
    {"ReturnGivesTheSecondButtonWhenItIsTheDefault", u"KM7-HS21",
     MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, QMessageBox::NoButton, IDNO, QMessageBox::Warning,
     [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
    {"ReturnGivesYesByDefault", u"Quillon", MB_YESNO, QMessageBox::NoButton, IDYES,
     QMessageBox::Question, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
    {"EscapeGivesNo", u"Quillon", MB_YESNO, QMessageBox::NoButton, IDNO, QMessageBox::Question,
     [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
    {"CloseButtonGivesNo", u"Quillon", MB_YESNO, QMessageBox::NoButton, IDNO, QMessageBox::Question,
     [](QMessageBox& box) { box.close(); }},
    {"EscapeOnAnOkBoxGivesOk", u"WARNING", MB_OK, QMessageBox::NoButton, IDOK, QMessageBox::Warning,
     [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
};

INSTANTIATE_TEST_SUITE_P(Qt, QtMessageBoxTest, ::testing::ValuesIn(BOX_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a box went: the window it belongs to, and how far its centre is from that window's.
struct BoxPlace {
    // Null, with offCentre left at -1, when the box had no parent to measure against.
    QWidget* parent = nullptr;
    int offCentre = -1;
};

int Distance(QPoint a, QPoint b) {
    // Sum of the horizontal and vertical distances.
    return (a - b).manhattanLength();
}

// Looks at the next box once it is open, then closes it.
void InspectNextBox(BoxPlace& place) {
    // Must be called before the call that opens the box; the single shot then runs inside that
    // box's loop. Clicking the first button closes the box whatever its type.
    QTimer::singleShot(0, [&place] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        place.parent = box->parentWidget();
        if (place.parent != nullptr) {
            place.offCentre =
                Distance(box->frameGeometry().center(), place.parent->frameGeometry().center());
        }
        box->buttons().front()->click();
    });
}

// A few pixels for rounding; a box placed anywhere else is off by far more.
constexpr int CENTRE_TOLERANCE = 4;

TEST_F(QtDialogTest, BoxesAndDialogsOpenOverTheirWindow) {
    CProbeDialog outer;
    CProbeDialog inner(INNER_TEMPLATE);
    BoxPlace ownBox;
    BoxPlace duringCreation;
    BoxPlace applicationBox;
    BoxPlace innerBox;
    int innerOffCentre = -1;
    CQtDialogWindow* outerWindow = nullptr;
    CQtDialogWindow* innerWindow = nullptr;

    // The box opens while the inner window is being created, before it is on screen, so it should
    // centre on the outer window.
    inner.onCreate = [&](CProbeDialog& d) {
        InspectNextBox(duringCreation);
        d.MessageBox(u"Device and request mismatch.", u"ERROR");
        return 0;
    };
    // Posting Go from init makes the Go handler run inside the inner dialog's loop.
    inner.onInit = [](CProbeDialog& d) { d.PostCommand(ID_GO); };
    inner.onGo = [&](CProbeDialog& d) {
        innerWindow = CQtUiBackend::WindowOf(d);
        innerOffCentre =
            Distance(innerWindow->frameGeometry().center(), outerWindow->frameGeometry().center());
        InspectNextBox(applicationBox);
        // This box belongs to no dialog, so it should go over the main window, the outer one.
        AppMessageBox(u"Application will close", MB_YESNO);
        InspectNextBox(innerBox);
        d.MessageBox(u"Error opening the selected file.", u"ERROR");
        d.EndDialog(IDOK);
    };

    Run(outer, [&](CQtDialogWindow& window) {
        outerWindow = &window;
        InspectNextBox(ownBox);
        outer.MessageBox(u"Device not found.", u"WARNING");
        inner.DoModal();
        outer.EndDialog(IDOK);
    });

    EXPECT_EQ(ownBox.parent, outerWindow);
    EXPECT_LE(ownBox.offCentre, CENTRE_TOLERANCE);
    EXPECT_EQ(duringCreation.parent, outerWindow) << "the new window is not on screen yet";
    EXPECT_LE(duringCreation.offCentre, CENTRE_TOLERANCE);
    EXPECT_LE(innerOffCentre, CENTRE_TOLERANCE) << "the dialog opens over the one in front";
    EXPECT_EQ(applicationBox.parent, outerWindow) << "over the main window";
    EXPECT_LE(applicationBox.offCentre, CENTRE_TOLERANCE);
    ASSERT_NE(innerWindow, nullptr);
    EXPECT_EQ(innerBox.parent, innerWindow);
    EXPECT_LE(innerBox.offCentre, CENTRE_TOLERANCE);
}

// With OFN_PATHMUSTEXIST only the folder has to exist, and the file may be missing; without the
// flag every path passes. The cases expect /tmp to exist on the machine running them.
TEST(QtFileChooserTest, PathMustExistRefusesAMissingFolderButNotAMissingFile) {
    struct Case {
        std::u16string path;
        unsigned options;
        bool acceptable;
    };
    const Case cases[] = {
        {u"/no-such-folder/a.kmx", OFN_PATHMUSTEXIST, false},
        {u"/tmp/no-such-file.kmx", OFN_PATHMUSTEXIST, true},
        {u"/tmp", OFN_PATHMUSTEXIST, true},
        {u"/no-such-folder/a.kmx", 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooserPathAcceptable(c.path, c.options), c.acceptable) << ToUtf8(c.path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest runs first so that gtest's own flags are removed from argv before
    // QApplication sees it.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no display
    }
    // The application must exist before any test makes a widget, and it outlives RUN_ALL_TESTS.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
