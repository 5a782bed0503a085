// quillon-tour: plays a technician through Quillon's own windows on the simulated Bramlet named by
// BRAMLET_SIMULATOR and saves screenshots of what the user sees, for the demo and the docs.
// Run it on an X display with a window manager; scripts/demo.sh runs it on a virtual one.
//
//   quillon-tour MODEL FILE FOLDER
//   quillon-tour --in-use FOLDER
//
// Connect (the model list open), Go, the update button for FILE (".kdx": Update Database), the
// file chosen, the transfer, Escape during it (the question whether to stop, answered with
// Return: No), "Update Successful"; then Go while disconnected (the warning over the main window),
// the context menu and the About box. With --in-use, only Connect while another program holds
// the dongle, and the message that names it. Exits 1 when a step does not come.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/shell/Shell.h"
#include "platform/text/WideText.h"
#include "platform/ui/qt/QtBackend.h"
#include "platform/ui/qt/QtDialogWindow.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "quillon/app/QuillonApp.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/app/Resources.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/UpdaterDialog.h"
#include "quillon/dialogs/UpdaterTexts.h"

namespace {

constexpr int POLL_MS = 20;
// Long enough for the window manager to map and frame a new window and for it to paint.
constexpr qint64 SETTLE_MS = 500;
constexpr qint64 TIME_LIMIT_MS = 180000;
constexpr int PROGRESS_DURING = 40;
// Escape is pressed early in the transfer, so that the question shows over a running transfer.
constexpr int PROGRESS_ASKED = 5;
constexpr int SHOT_MARGIN = 8;
constexpr const char* USAGE =
    "usage: quillon-tour MODEL FILE FOLDER\n       quillon-tour --in-use FOLDER\n";
constexpr const char* IN_USE_OPTION = "--in-use";

enum class Step {
    Connect,
    InUse,
    ListOpen,
    Go,
    UpdateButton,
    Transfer,
    Question,
    Finished,
    Disconnect,
    Warning,
    Menu,
    About,
    End,
};

const char* NameOf(Step step) {
    static const std::map<Step, const char*> names = {
        {Step::Connect, "Connect"},
        {Step::InUse, "the message that the dongle is in use"},
        {Step::ListOpen, "the model list"},
        {Step::Go, "Go"},
        {Step::UpdateButton, "the updater"},
        {Step::Transfer, "the transfer"},
        {Step::Question, "the question whether to stop"},
        {Step::Finished, "the finished update"},
        {Step::Disconnect, "closing the updater"},
        {Step::Warning, "the warning"},
        {Step::Menu, "the context menu"},
        {Step::About, "the About box"},
        {Step::End, "the end"},
    };
    return names.at(step);
}

template <class T>
T* VisibleTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(widget); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// Clicks from a fresh event: a click that opens a modal window runs its loop, and the poller
// would not fire inside the handler that made the click.
void Click(CQtDialogWindow& window, int id) {
    if (auto* button = qobject_cast<QPushButton*>(window.Control(id))) {
        QTimer::singleShot(0, button, &QPushButton::click);
    }
}

class CTour {
public:
    CTour(QString model, QString file, QString folder, bool inUse)
        : model(std::move(model)), file(std::move(file)), folder(std::move(folder)), inUse(inUse) {
        const bool kqvtr = this->model == QStringLiteral("KQ-VTR");
        database = this->file.endsWith(QStringLiteral(".kdx"));
        duringName = kqvtr ? (database ? "kqvtr-database-transfer" : "kqvtr-firmware-transfer")
                           : "updater-during-transfer";
        afterName = kqvtr ? (database ? "kqvtr-database-updated" : "kqvtr-firmware-updated")
                          : "updater-after-update";
        clock.start();
    }

    void Poll() {
        if (clock.elapsed() > TIME_LIMIT_MS) {
            Fail(QStringLiteral("gave up waiting for %1").arg(NameOf(step)));
        }
        CQtDialogWindow* main = CQtDialogWindow::MainWindow();
        CQtDialogWindow* front = CQtDialogWindow::FrontWindow();
        if (main == nullptr) {
            return;
        }
        switch (step) {
            case Step::Connect:
                if (Settled(main)) {
                    Click(*main, IDC_CONNECT);
                    Combo(*main)->setEditText(model);
                    Next(inUse ? Step::InUse : Step::ListOpen);
                }
                break;
            case Step::InUse:
                OnInUse(*main);
                break;
            case Step::ListOpen:
                OnListOpen(*main);
                break;
            case Step::Go:
                Click(*main, IDC_GO);
                Next(Step::UpdateButton);
                break;
            case Step::UpdateButton:
                if (IsUpdater(front) && Settled(front)) {
                    Click(*front, database ? IDC_UPDATE_DATABASE : IDC_UPDATE_FIRMWARE);
                    Next(Step::Transfer);
                }
                break;
            case Step::Transfer:
                OnTransfer(front);
                break;
            case Step::Question:
                OnQuestion(front);
                break;
            case Step::Finished:
                if (IsUpdater(front) && StepTime() >= SETTLE_MS) {
                    Shoot(afterName, {front});
                    static_cast<QDialog*>(front)->reject();
                    Next(Step::Disconnect);
                }
                break;
            case Step::Disconnect:
                if (front == main) {
                    Click(*main, IDC_RESET);
                    Click(*main, IDC_GO);  // not connected: the main window warns
                    Next(Step::Warning);
                }
                break;
            case Step::Warning:
                OnWarning(*main);
                break;
            case Step::Menu:
                OnMenu(*main);
                break;
            case Step::About:
                if (front != main && front->windowTitle() == QStringLiteral("About Quillon") &&
                    Settled(front)) {
                    Shoot("about-box", {front});
                    static_cast<QDialog*>(front)->reject();
                    Next(Step::End);
                }
                break;
            case Step::End:
                if (front == main) {
                    static_cast<QDialog*>(main)->reject();
                    finished = true;
                }
                break;
        }
    }

    bool Finished() const { return finished; }

private:
    static QComboBox* Combo(CQtDialogWindow& main) {
        return qobject_cast<QComboBox*>(main.Control(IDC_MODEL_COMBO));
    }

    static bool IsUpdater(CQtDialogWindow* window) {
        return window != nullptr && window->Control(IDC_UPDATE_FIRMWARE) != nullptr;
    }

    void OnListOpen(CQtDialogWindow& main) {
        auto* serial = qobject_cast<QLineEdit*>(main.Control(IDC_SERIAL_BOX));
        if (serial == nullptr || serial->text().isEmpty()) {
            if (VisibleTopLevel<QMessageBox>() != nullptr) {
                Fail(QStringLiteral("Connect was refused: ") +
                     VisibleTopLevel<QMessageBox>()->text());
            }
            return;
        }
        QComboBox* combo = Combo(main);
        if (!combo->view()->isVisible()) {
            combo->showPopup();
            combo->setEditText(model);
            stepClock.start();
            return;
        }
        if (StepTime() >= SETTLE_MS) {
            Shoot("main-window-connected", {static_cast<QWidget*>(&main), combo->view()->window()});
            combo->hidePopup();
            combo->setEditText(model);
            Next(Step::Go);
        }
    }

    void OnTransfer(CQtDialogWindow* updater) {
        if (auto* chooser = VisibleTopLevel<QFileDialog>()) {
            chooser->selectFile(file);
            static_cast<QDialog*>(chooser)->accept();
            return;
        }
        if (!IsUpdater(updater)) {
            return;
        }
        if (auto* box = VisibleTopLevel<QMessageBox>()) {
            Fail(QStringLiteral("the updater refused: ") + box->text());
        }
        const std::u16string log = updater->ItemText(IDC_LOG_BOX);
        const int progress = updater->ProgressPos(IDC_PROGRESS_BAR);
        if (!asked && progress >= PROGRESS_ASKED && progress < 100) {
            asked = true;
            // The key opens the question's loop: send it from a fresh event.
            QTimer::singleShot(0, updater, [updater] {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(updater, &escape);
            });
            Next(Step::Question);
            return;
        }
        if (!shotDuring && progress >= PROGRESS_DURING && progress < 100) {
            shotDuring = true;
            Shoot(duringName, {updater});
        }
        if (log.find(LOG_SUCCESS) != std::u16string::npos) {
            Next(Step::Finished);
        } else if (log.find(LOG_ATTEMPT_FAILED) != std::u16string::npos ||
                   log.find(u"error") != std::u16string::npos) {
            Fail(QStringLiteral("the update failed:\n") + QString::fromStdU16String(log));
        }
    }

    // The question over the updater while the transfer goes on; Return answers its default, No.
    void OnQuestion(CQtDialogWindow* updater) {
        QMessageBox* box = VisibleTopLevel<QMessageBox>();
        if (updater == nullptr || box == nullptr || !Settled(box)) {
            return;
        }
        if (box->defaultButton() != box->button(QMessageBox::No)) {
            Fail(QStringLiteral("the question's default is not No: ") + box->text());
        }
        Shoot("updater-stop-question", {static_cast<QWidget*>(updater), box});
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        Next(Step::Transfer);
    }

    // Connect while another program holds the dongle: the message names it.
    void OnInUse(CQtDialogWindow& main) {
        QMessageBox* box = VisibleTopLevel<QMessageBox>();
        if (box == nullptr || !Settled(box)) {
            return;
        }
        if (!box->text().startsWith(QString::fromStdU16String(std::u16string(MSG_IN_USE_PREFIX)))) {
            Fail(QStringLiteral("Connect did not say that the dongle is in use: ") + box->text());
        }
        Shoot("connect-in-use", {static_cast<QWidget*>(&main), box});
        box->buttons().front()->click();
        Next(Step::End);
    }

    void OnWarning(CQtDialogWindow& main) {
        QMessageBox* box = VisibleTopLevel<QMessageBox>();
        if (box == nullptr || !Settled(box)) {
            return;
        }
        Shoot("message-box-over-window", {static_cast<QWidget*>(&main), box});
        box->buttons().front()->click();
        // The context menu runs its own loop: open it from a fresh event.
        QTimer::singleShot(0, &main, [&main] {
            const QPoint at(main.width() / 2, main.height() - 8);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, main.mapToGlobal(at));
            QApplication::sendEvent(&main, &event);
        });
        Next(Step::Menu);
    }

    void OnMenu(CQtDialogWindow& main) {
        QMenu* menu = VisibleTopLevel<QMenu>();
        if (menu == nullptr || !Settled(menu)) {
            return;
        }
        QAction* about = menu->actions().isEmpty() ? nullptr : menu->actions().back();
        if (about == nullptr || about->data().toUInt() != IDM_ABOUTBOX) {
            Fail(QStringLiteral("the context menu has no About item at its end"));
        }
        menu->setActiveAction(about);
        Shoot("context-menu", {static_cast<QWidget*>(&main), menu});
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
        Next(Step::About);
    }

    // True once the window has been on screen for SETTLE_MS. A window's address may come back
    // for the next one, so a window is forgotten when it goes.
    bool Settled(QWidget* window) {
        auto [it, added] = firstSeen.try_emplace(window);
        if (added) {
            it->second.start();
            QObject::connect(window, &QObject::destroyed,
                             [this, window] { firstSeen.erase(window); });
        }
        return it->second.elapsed() >= SETTLE_MS;
    }

    qint64 StepTime() const { return stepClock.elapsed(); }

    void Next(Step following) {
        step = following;
        stepClock.start();
    }

    // The screen around the windows, frames and all, as the window manager shows them; the
    // windows' own contents where there is no screen to read (offscreen).
    void Shoot(const QString& name, std::initializer_list<QWidget*> windows) {
        QRect area;
        for (QWidget* window : windows) {
            area |= window->frameGeometry();
        }
        QScreen* screen = (*windows.begin())->screen();
        area = area.adjusted(-SHOT_MARGIN, -SHOT_MARGIN, SHOT_MARGIN, SHOT_MARGIN) &
               screen->geometry();
        QApplication::processEvents();
        const QPixmap shot =
            QGuiApplication::platformName() == QStringLiteral("xcb")
                ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                : (*windows.begin())->grab();
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (shot.isNull() || !shot.save(path)) {
            Fail(QStringLiteral("could not save ") + path);
        }
        std::printf("%s\n", qPrintable(path));
        std::fflush(stdout);
    }

    // Quillon's windows run nested modal loops that only their dialogs end; a tour that cannot
    // go on ends the process.
    [[noreturn]] static void Fail(const QString& why) {
        std::fprintf(stderr, "quillon-tour: %s\n", qPrintable(why));
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }

    QString model;
    QString file;
    QString folder;
    bool database = false;
    bool inUse = false;
    QString duringName;
    QString afterName;
    Step step = Step::Connect;
    bool shotDuring = false;
    bool asked = false;
    bool finished = false;
    QElapsedTimer clock;
    QElapsedTimer stepClock;
    std::map<QWidget*, QElapsedTimer> firstSeen;
};

}  // namespace

int main(int argc, char* argv[]) {
    const bool inUse = argc == 3 && std::string(argv[1]) == IN_USE_OPTION;
    if (argc != 4 && !inUse) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    QApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[inUse ? 2 : 3]);
    QDir().mkpath(folder);
    CTour tour(inUse ? QString() : QString::fromLocal8Bit(argv[1]),
               inUse ? QString() : QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath(),
               folder, inUse);

    CQtUiBackend ui(&MapWindowsPath);
    InstallUiBackend(&ui);
    const std::unique_ptr<IUsbBridgeLibrary> library = CreateUsbBridgeLibrary();
    InstallUsbBridge(library.get());
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, [&tour] { tour.Poll(); });
    poller.start(POLL_MS);
    CQuillonApp().InitInstance();
    poller.stop();
    InstallUsbBridge(nullptr);
    InstallUiBackend(nullptr);
    return tour.Finished() ? EXIT_SUCCESS : EXIT_FAILURE;
}
