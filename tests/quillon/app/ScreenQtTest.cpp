// Quillon's real windows as a screen reader and a scaled screen meet them: every control of the
// main window and both updaters has a name that says what it is and the right role; the
// Connected indicator reads clearly in both states; the log box keeps its whole border and the
// About picture its proportions at any scale (the ScaledWindows run repeats those at 1.5); and,
// in an AT-SPI session (the AssistiveTechnologyEvents run), a screen reader hears each new log
// line, the result of a session and the indicator's change.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/WideText.h"
#include "platform/ui/qt/DialogUnits.h"
#include "platform/ui/qt/QtBackend.h"
#include "platform/ui/qt/QtDialogWindow.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/app/AboutDlg.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/app/Resources.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/Cymor.h"
#include "quillon/link/BridgePort.h"
#include "tests/quillon/history/TempStateHome.h"
#include "tests/support/AccessibleEvents.h"
#include "tests/support/TempDir.h"

namespace {

const std::string SAMPLES = QUILLON_SAMPLES_DIR;
const char* const ATSPI_VARIABLE = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";
constexpr int POLL_MS = 20;

const nlohmann::json KM7_TARGET = {
    {"model", "KM7-HS21"}, {"bootloader", "r6"}, {"firmware", "1.04"}, {"erase_ms", 50}};
const nlohmann::json KQVTR_TARGET = {{"model", "KQ-VTR"}, {"erase_ms", 50}};

enum class ShownWindow { Main, Generic, Kqvtr };

// One dongle with a current serial number and the given target, plugged in and, when asked,
// opened as the main window's Connect opens it.
class ScreenQt : public testing::Test {
protected:
    void SetUp() override { InstallUiBackend(&backend); }
    void TearDown() override {
        bridgePort.Close();
        InstallUsbBridge(nullptr);
        InstallUiBackend(nullptr);
    }

    void Plug(nlohmann::json target, bool open) {
        const nlohmann::json state = {
            {"dongles", {{{"serial", "0020001234"}, {"target", target}}}}};
        CTempDir::Write(dir.File("state.json"), state.dump());
        library = std::make_unique<CSimUsbBridge>(dir.File("state.json"));
        InstallUsbBridge(library.get());
        if (open) {
            ASSERT_EQ(bridgePort.Open(1), PORT_OK);
        }
    }

    // Runs dialog and calls action with its window once its loop runs; then ends it.
    static void RunWith(CDialog& dialog, std::function<void(CQtDialogWindow&)> action) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            if (CQtDialogWindow* window = CQtUiBackend::WindowOf(dialog)) {
                action(*window);
                ran = true;
            }
            dialog.EndDialog(IDCANCEL);
        });
        dialog.DoModal();
        EXPECT_TRUE(ran) << "the dialog did not open";
    }

    // Opens the window of the given kind; its dongle must be plugged in with a fitting target.
    static void OpenWindow(ShownWindow kind, std::function<void(CQtDialogWindow&)> action) {
        switch (kind) {
            case ShownWindow::Main: {
                CQuillonDlg dialog;
                RunWith(dialog, action);
                break;
            }
            case ShownWindow::Generic: {
                Cymor dialog;
                dialog.modelName = u"KM7-HS21";
                RunWith(dialog, action);
                break;
            }
            case ShownWindow::Kqvtr: {
                Ckqvtr dialog;
                RunWith(dialog, action);
                break;
            }
        }
    }

    CTempStateHome stateHome;  // sessions go into a history of the test's own
    CQtUiBackend backend;
    CTempDir dir;
    std::unique_ptr<CSimUsbBridge> library;
};

struct NamedControl {
    ShownWindow window;
    int id;
    const char* name;
    QAccessible::Role role;
};

// Every control that takes part in an update, by window. A combo box's name is its field's, which
// is what takes the focus (on Linux the combo box itself tells its value in place of a name).
const NamedControl NAMED_CONTROLS[] = {
    {ShownWindow::Main, IDC_BRAMLET_GROUP, "Bramlet", QAccessible::Grouping},
    {ShownWindow::Main, IDC_CONNECT, "Connect", QAccessible::Button},
    {ShownWindow::Main, IDC_RESET, "Reset", QAccessible::Button},
    {ShownWindow::Main, IDC_CONNECTED_CHECK, "Connected", QAccessible::CheckBox},
    {ShownWindow::Main, IDC_SERIAL_BOX, "Serial number", QAccessible::EditableText},
    {ShownWindow::Main, IDC_INTERFACE_GROUP, "Interface select", QAccessible::Grouping},
    {ShownWindow::Main, IDC_MODEL_COMBO, "Model", QAccessible::ComboBox},
    {ShownWindow::Main, IDC_GO, "Go", QAccessible::Button},
    {ShownWindow::Main, IDCANCEL, "Cancel", QAccessible::Button},
    {ShownWindow::Generic, IDC_BOOTLOADER_BOX, "Bootloader", QAccessible::EditableText},
    {ShownWindow::Generic, IDC_FIRMWARE_BOX, "Firmware", QAccessible::EditableText},
    {ShownWindow::Generic, IDC_UPDATE_FIRMWARE, "Update Firmware", QAccessible::Button},
    {ShownWindow::Generic, IDC_LOG_BOX, "Session log", QAccessible::EditableText},
    {ShownWindow::Generic, IDC_PROGRESS_BAR, "Transfer progress", QAccessible::ProgressBar},
    {ShownWindow::Kqvtr, IDC_BOOTLOADER_BOX, "Bootloader", QAccessible::EditableText},
    {ShownWindow::Kqvtr, IDC_FIRMWARE_BOX, "Firmware", QAccessible::EditableText},
    {ShownWindow::Kqvtr, IDC_DATABASE_BOX, "Database", QAccessible::EditableText},
    {ShownWindow::Kqvtr, IDC_UPDATE_FIRMWARE, "Update Firmware", QAccessible::Button},
    {ShownWindow::Kqvtr, IDC_UPDATE_DATABASE, "Update Database", QAccessible::Button},
    {ShownWindow::Kqvtr, IDC_LOG_BOX, "Session log", QAccessible::EditableText},
    {ShownWindow::Kqvtr, IDC_PROGRESS_BAR, "Transfer progress", QAccessible::ProgressBar},
};

class ScreenQtNames : public ScreenQt, public testing::WithParamInterface<ShownWindow> {};

// The screen reader's view of each control of the window: its name and role; a version box's
// name is its label's, which it is labelled by, and never the version it shows.
TEST_P(ScreenQtNames, EveryControlSaysWhatItIs) {
    const ShownWindow kind = GetParam();
    Plug(kind == ShownWindow::Kqvtr ? KQVTR_TARGET : KM7_TARGET, kind != ShownWindow::Main);
    auto check = [&](CQtDialogWindow& window) {
        for (const NamedControl& row : NAMED_CONTROLS) {
            if (row.window != kind) {
                continue;
            }
            SCOPED_TRACE(row.name);
            QWidget* widget = window.Control(row.id);
            ASSERT_NE(widget, nullptr);
            QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->role(), row.role);
            QAccessibleInterface* named = control;
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                named = QAccessible::queryAccessibleInterface(combo->lineEdit());
            }
            EXPECT_EQ(named->text(QAccessible::Name), QString::fromUtf8(row.name));
            if (row.role == QAccessible::EditableText &&
                !named->text(QAccessible::Value).isEmpty()) {
                EXPECT_NE(named->text(QAccessible::Name), named->text(QAccessible::Value));
            }
            const auto labels = control->relations(QAccessible::Label);
            if (std::string(row.name) == "Bootloader" || std::string(row.name) == "Firmware" ||
                std::string(row.name) == "Database") {
                ASSERT_EQ(labels.size(), 1);
                EXPECT_EQ(labels[0].first->text(QAccessible::Name),
                          QString::fromUtf8(row.name) + u':');
            }
        }
        // Nothing else the window shows is nameless but the generic updater's note, which it
        // always keeps empty.
        QAccessibleInterface* whole = QAccessible::queryAccessibleInterface(&window);
        EXPECT_EQ(whole->role(), QAccessible::Dialog);
        EXPECT_EQ(whole->text(QAccessible::Name), window.windowTitle());
        for (int i = 0; i < whole->childCount(); ++i) {
            QAccessibleInterface* child = whole->child(i);
            if (child->state().invisible || child->object() == window.Control(IDC_NOTE_TEXT)) {
                continue;
            }
            EXPECT_FALSE(child->text(QAccessible::Name).isEmpty())
                << child->object()->metaObject()->className() << " "
                << child->object()->objectName().toStdString();
        }
    };
    OpenWindow(kind, check);
}

std::string WindowName(const testing::TestParamInfo<ShownWindow>& info) {
    static const char* const NAMES[] = {"Main", "Generic", "Kqvtr"};
    return NAMES[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenQtNames,
                         testing::Values(ShownWindow::Main, ShownWindow::Generic,
                                         ShownWindow::Kqvtr),
                         WindowName);

// WCAG's relative luminance and contrast ratio.
double Luminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of area (in the widget's own pixels) has against ground.
double StrongestContrast(const QImage& image, const QRectF& area, const QColor& ground) {
    const qreal ratio = image.devicePixelRatio();
    const QRect pixels =
        QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & image.rect();
    double strongest = 1.0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            strongest = std::max(strongest, Contrast(image.pixelColor(x, y), ground));
        }
    }
    return strongest;
}

// The indicator's label and box stand out at 4.5:1 from the window in both states, the check mark
// from the box when checked, and nothing marks the box when not; a screen reader reads its state
// and can reach it, and the user cannot change it.
TEST_F(ScreenQt, ConnectedIndicatorReadsClearlyInBothStates) {
    Plug(KM7_TARGET, false);
    CQuillonDlg dialog;
    RunWith(dialog, [&](CQtDialogWindow& window) {
        auto* indicator = qobject_cast<QCheckBox*>(window.Control(IDC_CONNECTED_CHECK));
        ASSERT_NE(indicator, nullptr);
        for (const bool connected : {false, true}) {
            SCOPED_TRACE(connected ? "connected" : "not connected");
            if (connected) {
                QTest::mouseClick(window.Control(IDC_CONNECT), Qt::LeftButton);
            }
            ASSERT_EQ(indicator->isChecked(), connected);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(indicator);
            EXPECT_EQ(accessible->state().checked, connected);
            EXPECT_TRUE(accessible->state().focusable);
            EXPECT_FALSE(accessible->state().disabled);

            QStyleOptionButton option;
            option.initFrom(indicator);
            const QRect box = indicator->style()->subElementRect(QStyle::SE_CheckBoxIndicator,
                                                                 &option, indicator);
            const QRect label =
                indicator->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, indicator);
            const QImage shown = indicator->grab().toImage();
            const QColor window = indicator->palette().color(QPalette::Window);
            const QColor base = indicator->palette().color(QPalette::Base);
            EXPECT_GE(StrongestContrast(shown, label, window), 4.5) << "the label";
            EXPECT_GE(StrongestContrast(shown, QRectF(box.left(), box.center().y(), 1, 1), window),
                      4.5)
                << "the box's edge";
            const QRectF inside = QRectF(box).adjusted(2, 2, -2, -2);
            if (connected) {
                EXPECT_GE(StrongestContrast(shown, inside, base), 4.5) << "the check mark";
            } else {
                EXPECT_LT(StrongestContrast(shown, inside, base), 1.1) << "an empty box";
            }
        }
        QTest::mouseClick(indicator, Qt::LeftButton);
        EXPECT_TRUE(indicator->isChecked()) << "the user cannot change it";
    });
}

// The ratio of device pixels to pixels the ScaledWindows run asks for, 1 otherwise.
qreal AskedScale() {
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    return asked.isEmpty() ? 1.0 : asked.toDouble();
}

bool OnWholeDevicePixel(int value, qreal ratio) {
    return std::abs(value * ratio - std::round(value * ratio)) < 1e-6;
}

// At any scale each side of the log box's frame shows: a line darker than the window within the
// first device pixels inside each edge, half way along it.
TEST_F(ScreenQt, ScaledLogBoxBorderIsWhole) {
    Plug(KM7_TARGET, true);
    Cymor dialog;
    dialog.modelName = u"KM7-HS21";
    RunWith(dialog, [&](CQtDialogWindow& window) {
        const QImage shown = window.grab().toImage();
        const qreal ratio = shown.devicePixelRatio();
        EXPECT_DOUBLE_EQ(ratio, AskedScale());
        const QRect log = window.Control(IDC_LOG_BOX)->geometry();
        for (int edge : {log.left(), log.top(), log.right(), log.bottom()}) {
            EXPECT_TRUE(OnWholeDevicePixel(edge, ratio)) << edge;
        }
        const int ground = window.palette().color(QPalette::Window).lightness();
        const auto dark = [&](int x, int y) {
            return shown.pixelColor(x, y).lightness() < ground - 20;
        };
        const int left = static_cast<int>(std::round(log.left() * ratio));
        const int top = static_cast<int>(std::round(log.top() * ratio));
        const int right = static_cast<int>(std::round((log.right() + 1) * ratio)) - 1;
        const int bottom = static_cast<int>(std::round((log.bottom() + 1) * ratio)) - 1;
        const int midX = (left + right) / 2;
        const int midY = (top + bottom) / 2;
        bool sides[4] = {};
        for (int inward = 0; inward < 2; ++inward) {
            sides[0] |= dark(left + inward, midY);
            sides[1] |= dark(midX, top + inward);
            sides[2] |= dark(right - inward, midY);
            sides[3] |= dark(midX, bottom - inward);
        }
        EXPECT_TRUE(sides[0]) << "left";
        EXPECT_TRUE(sides[1]) << "top";
        EXPECT_TRUE(sides[2]) << "right";
        EXPECT_TRUE(sides[3]) << "bottom";
    });
}

// The bitmap fills a frame of its own proportions inside the template's area, whatever the font
// and the scale make of that area.
TEST_F(ScreenQt, ScaledAboutPictureKeepsItsProportions) {
    CAboutDlg dialog;
    RunWith(dialog, [&](CQtDialogWindow& window) {
        const ControlTemplate& frame = ABOUT_DIALOG_TEMPLATE.controls[0];
        ASSERT_EQ(frame.kind, ControlKind::Picture);
        const QRect area =
            DialogUnitsToPixels(frame.x, frame.y, frame.width, frame.height, window.Units());
        QLabel* picture = nullptr;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            picture = label->pixmap().isNull() ? picture : label;
        }
        ASSERT_NE(picture, nullptr);
        const QSize bitmap = picture->pixmap().size();
        const QSize inside = picture->contentsRect().size();
        // Its proportions to within a stretch no one sees: the few pixels that placing the
        // frame on whole device pixels may take (a stretched bitmap is off by a sixth or more).
        const double stretch =
            (double(inside.width()) / inside.height()) / (double(bitmap.width()) / bitmap.height());
        EXPECT_NEAR(stretch, 1.0, 0.04) << inside.width() << "x" << inside.height();
        EXPECT_TRUE(area.adjusted(-3, -3, 3, 3).contains(picture->geometry()));
    });
}

bool AccessibilityBridgeOn() {
    QElapsedTimer waited;
    waited.start();
    // Generous: the bridge connects to the accessibility bus as the session starts, which a
    // loaded machine may take seconds to answer.
    while (!QAccessible::isActive() && waited.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, POLL_MS);
    }
    return QAccessible::isActive();
}

#define REQUIRE_ATSPI_SESSION()                                                              \
    do {                                                                                     \
        if (!qEnvironmentVariableIsSet(ATSPI_VARIABLE)) {                                    \
            GTEST_SKIP() << "runs in an AT-SPI session: ctest -R AssistiveTechnologyEvents"; \
        }                                                                                    \
        ASSERT_TRUE(AccessibilityBridgeOn()) << "Qt's AT-SPI bridge did not come on";        \
    } while (false)

struct SessionCase {
    const char* name;
    bool kqvtr;
    nlohmann::json target;
    int button;
    std::string file;
    QString result;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.name;
}

class AssistiveTechnology : public ScreenQt, public testing::WithParamInterface<SessionCase> {};

QString Plain(QString text) {
    return text.replace(QChar::ParagraphSeparator, u'\n');
}

// Plays the technician on a running updater: the update button, the file in the chooser, and the
// window closed once the session is over. Returns the log box, only to compare with.
const QObject* PlaySession(CUpdaterDialog& updater, const SessionCase& c) {
    const QObject* log = nullptr;
    bool started = false;
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, [&] {
        if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            chooser->selectFile(QString::fromStdString(c.file));
            static_cast<QDialog*>(chooser)->accept();
            return;
        }
        CQtDialogWindow* window = CQtUiBackend::WindowOf(updater);
        if (window == nullptr) {
            return;
        }
        if (!started) {
            started = true;
            log = window->Control(IDC_LOG_BOX);
            QTimer::singleShot(0, qobject_cast<QPushButton*>(window->Control(c.button)),
                               &QPushButton::click);
        } else if (updater.busy == 0 && !updater.GetDlgItemText(IDC_LOG_BOX).empty()) {
            updater.EndDialog(IDCANCEL);
        }
    });
    poller.start(POLL_MS);
    updater.DoModal();
    return log;
}

// Each line the session adds to the log reaches the screen reader as inserted text alone (the
// log is not rewritten), and its result is spoken as a notification when the session ends.
TEST_P(AssistiveTechnology, HearsEachNewLogLineAndTheResult) {
    REQUIRE_ATSPI_SESSION();
    const SessionCase& c = GetParam();
    Plug(c.target, true);
    CAccessibleEvents events;
    const QObject* log = nullptr;
    if (c.kqvtr) {
        Ckqvtr updater;
        log = PlaySession(updater, c);
    } else {
        Cymor updater;
        updater.modelName = u"KM7-HS21";
        log = PlaySession(updater, c);
    }
    ASSERT_NE(log, nullptr);
    std::vector<QString> announced;
    for (const AccessibleEvent& shown : events.Of(QAccessible::ObjectShow)) {
        if (shown.role == QAccessible::Notification) {
            announced.push_back(shown.name);
        }
    }
    EXPECT_EQ(announced, std::vector<QString>{c.result});

    // After the session's first lines replace the log, every change only adds text.
    std::optional<std::size_t> lastRewrite;
    const auto& all = events.Events();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].object == log &&
            (all[i].type == QAccessible::TextRemoved || all[i].type == QAccessible::TextUpdated)) {
            lastRewrite = i;
        }
    }
    ASSERT_TRUE(lastRewrite) << "the session's first lines replace the log";
    QString added;
    int insertions = 0;
    for (std::size_t i = *lastRewrite + 1; i < all.size(); ++i) {
        if (all[i].object == log && all[i].type == QAccessible::TextInserted) {
            added += Plain(all[i].inserted);
            ++insertions;
        }
    }
    EXPECT_GE(insertions, 2);
    EXPECT_TRUE(added.endsWith(c.result + u'\n')) << added.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, AssistiveTechnology,
    testing::Values(SessionCase{"KqvtrDatabaseSuccess", true, KQVTR_TARGET, IDC_UPDATE_DATABASE,
                                SAMPLES + "/Vellmar/Update Files/KQ-VTR/KQ-VTR-0033-small.kdx",
                                QStringLiteral("Update Successful, OK to disconnect")},
                    SessionCase{"GenericSyncError",
                                false,
                                {{"model", "KM7-HS21"}, {"no_sync_reply", true}},
                                IDC_UPDATE_FIRMWARE,
                                SAMPLES + "/Vellmar/UpdateFiles/KM7-HS21/KM7-HS21-1.05.kmx",
                                QStringLiteral("Sync error")}),
    [](const auto& info) { return std::string(info.param.name); });

// Connecting ticks the indicator, and the screen reader is told its checked state changed.
TEST_F(ScreenQt, AssistiveTechnologyHearsTheConnectedIndicatorChange) {
    REQUIRE_ATSPI_SESSION();
    Plug(KM7_TARGET, false);
    CQuillonDlg dialog;
    RunWith(dialog, [&](CQtDialogWindow& window) {
        CAccessibleEvents events;
        QTest::mouseClick(window.Control(IDC_CONNECT), Qt::LeftButton);
        bool told = false;
        for (const AccessibleEvent& change :
             events.Of(QAccessible::StateChanged, window.Control(IDC_CONNECTED_CHECK))) {
            told |= change.checkedChanged && change.name == QStringLiteral("Connected");
        }
        EXPECT_TRUE(told);
    });
}

}  // namespace
