// What the Qt backend gives a screen reader and a scaled screen: a log that grows without being
// rewritten (caret, view and the reader's place stay), announcements that appear as
// notifications, and control edges on whole device pixels at any scale.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../ProbeDialog.h"
#include "platform/ui/qt/DialogUnits.h"
#include "platform/ui/qt/QtBackend.h"
#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtDialogWindow.h"
#include "platform/ui/qt/QtText.h"

namespace {

bool OnWholeDevicePixel(int value, qreal ratio) {
    const double device = value * ratio;
    return std::abs(device - std::round(device)) < 1e-6;
}

TEST(DevicePixelsTest, EveryEdgeStartsOnAWholeDevicePixelAfterAShortMove) {
    const QRect areas[] = {QRect(11, 121, 251, 136), QRect(10, 120, 250, 137), QRect(7, 7, 1, 1),
                           QRect(0, 0, 408, 128)};
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
        for (const QRect& area : areas) {
            SCOPED_TRACE(testing::Message() << ratio << " " << area.x() << "," << area.y() << " "
                                            << area.width() << "x" << area.height());
            const QRect aligned = AlignToDevicePixels(area, ratio);
            for (const auto& [before, after] :
                 {std::pair{area.left(), aligned.left()}, std::pair{area.top(), aligned.top()},
                  std::pair{area.right(), aligned.right()},
                  std::pair{area.bottom(), aligned.bottom()}}) {
                EXPECT_TRUE(OnWholeDevicePixel(after, ratio)) << after;
                EXPECT_LE(std::abs(after - before), 3);
            }
            if (ratio == 1.0) {
                EXPECT_EQ(aligned, area) << "nothing moves at scale 1";
            }
        }
    }
}

// Runs a probe dialog on the Qt backend and calls action with its window once its loop runs.
class QtScreenReaderTest : public testing::Test {
protected:
    void SetUp() override { InstallUiBackend(&backend); }
    void TearDown() override { InstallUiBackend(nullptr); }

    void RunProbe(std::function<void(CProbeDialog&, CQtDialogWindow&)> action) {
        CProbeDialog dialog;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            if (CQtDialogWindow* window = CQtUiBackend::WindowOf(dialog)) {
                action(dialog, *window);
                ran = true;
            }
            dialog.EndDialog(IDOK);
        });
        dialog.DoModal();
        EXPECT_TRUE(ran);
    }

    CQtUiBackend backend;
};

// Each row appends its pieces one by one: the box shows what setting their whole would show, and
// reads back exactly their whole, however a "\r\n" falls between two pieces.
TEST_F(QtScreenReaderTest, AppendedPiecesShowAndReadBackAsTheirWhole) {
    const std::vector<std::vector<std::u16string>> rows = {
        {u"Sync complete\r\n", u"Erase begin\r\n"},
        {u"Erase begin\r", u"\nErase complete\r\n"},
        {u"Start Update: Fri Dec 11 03:52:06 2026\n", u"\r\nDo not disconnect\r\n"},
        {u"a\r", u"\r", u"\n", u"b"},
    };
    RunProbe([&](CProbeDialog& dialog, CQtDialogWindow& window) {
        auto* log = qobject_cast<QPlainTextEdit*>(window.Control(ID_LOG));
        ASSERT_NE(log, nullptr);
        for (const auto& pieces : rows) {
            std::u16string whole;
            dialog.SetDlgItemText(ID_LOG, u"");
            for (const std::u16string& piece : pieces) {
                dialog.AppendDlgItemText(ID_LOG, piece);
                whole += piece;
            }
            SCOPED_TRACE(ToQString(whole).toStdString());
            EXPECT_EQ(log->toPlainText(), ToDisplayLines(ToQString(whole)));
            EXPECT_EQ(dialog.GetDlgItemText(ID_LOG), whole);
        }
    });
}

// The document changes only by the new text inserted at its end (what Qt tells a screen reader
// as its one text event), and the caret a reader reads at stays where it was; the view follows
// the end only when it was there.
TEST_F(QtScreenReaderTest, AppendOnlyInsertsTheNewTextAndKeepsCaretAndView) {
    RunProbe([&](CProbeDialog& dialog, CQtDialogWindow& window) {
        auto* log = qobject_cast<QPlainTextEdit*>(window.Control(ID_LOG));
        ASSERT_NE(log, nullptr);
        std::u16string lines;
        for (int i = 0; i < 60; ++i) {
            lines += u"Line " + FromQString(QString::number(i)) + u"\r\n";
        }
        dialog.SetDlgItemText(ID_LOG, lines);
        QTextCursor caret = log->textCursor();
        caret.setPosition(7);
        log->setTextCursor(caret);
        QScrollBar* bar = log->verticalScrollBar();
        bar->setValue(0);
        const int length = log->document()->characterCount();

        struct Change {
            int position;
            int removed;
            int added;
        };
        std::vector<Change> changes;
        QObject::connect(log->document(), &QTextDocument::contentsChange,
                         [&](int position, int removed, int added) {
                             changes.push_back({position, removed, added});
                         });
        dialog.AppendDlgItemText(ID_LOG, u"Erase complete\r\n");
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].position, length - 1);
        EXPECT_EQ(changes[0].removed, 0);
        EXPECT_EQ(changes[0].added, 15);  // "Erase complete" and its line end
        EXPECT_EQ(log->textCursor().position(), 7);
        EXPECT_EQ(bar->value(), 0) << "a reader scrolled back keeps reading there";

        bar->setValue(bar->maximum());
        dialog.AppendDlgItemText(ID_LOG, u"Starting Firmware transfer\r\n");
        EXPECT_EQ(bar->value(), bar->maximum()) << "a view at the end follows the end";
        EXPECT_EQ(dialog.GetDlgItemText(ID_LOG),
                  lines + u"Erase complete\r\nStarting Firmware transfer\r\n");
    });
}

// Counts how often a widget is shown.
class CShowCounter final : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        shown += event->type() == QEvent::Show ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
};

// A screen reader sees the announcement as a notification that carries the text and appears anew
// with each one (it speaks a notification as it appears); it takes no room on screen.
TEST_F(QtScreenReaderTest, AnnouncementIsANotificationThatAppearsWithEachText) {
    RunProbe([&](CProbeDialog& dialog, CQtDialogWindow& window) {
        const QList<QWidget*> before = window.findChildren<QWidget*>();
        dialog.Announce(u"Sync error");
        QWidget* notice = nullptr;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            notice = before.contains(child) ? notice : child;
        }
        ASSERT_NE(notice, nullptr);
        CShowCounter counter;
        notice->installEventFilter(&counter);
        dialog.Announce(u"Update Successful, OK to disconnect");

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(notice);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Notification);
        EXPECT_EQ(accessible->text(QAccessible::Name),
                  QStringLiteral("Update Successful, OK to disconnect"));
        EXPECT_EQ(counter.shown, 1) << "shown again for the second text";
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->size().isEmpty()) << "nothing to see on screen";
    });
}

}  // namespace
