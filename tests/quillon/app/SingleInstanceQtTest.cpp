// The running Quillon's side of one Quillon per display: while its main window is minimised, a
// second start of the real executable brings it back and gets its answer.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "platform/ui/qt/QtBackend.h"
#include "platform/ui/qt/QtDialogWindow.h"
#include "platform/ui/qt/QtSingleInstance.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "quillon/app/DesktopIdentity.h"
#include "quillon/app/QuillonDlg.h"
#include "quillon/link/BridgePort.h"
#include "tests/support/TempDir.h"

namespace {

// Generous: the second start may take seconds to start Qt on a loaded machine.
constexpr int SECOND_START_LIMIT_MS = 30000;

TEST(SingleInstanceQt, SecondStartBringsBackTheMinimisedWindow) {
    CTempDir dir;
    const QString runtime = QString::fromStdString(dir.File("runtime"));
    // The runtime folder is made owner-only before XDG_RUNTIME_DIR points at it, so this process
    // and the second start share one folder for the instance's lock and socket.
    std::filesystem::create_directory(dir.File("runtime"));
    std::filesystem::permissions(dir.File("runtime"), std::filesystem::perms::owner_all);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    CTempDir::Write(dir.File("bramlet.json"), R"({"dongles":[]})");
    CSimUsbBridge library(dir.File("bramlet.json"));
    InstallUsbBridge(&library);
    CQtUiBackend backend;
    InstallUiBackend(&backend);

    CQtSingleInstance instance(QString::fromLatin1(WINDOW_CLASS));
    // The claim must be FIRST, and made before the second process starts. This process is then the
    // instance that the second start finds and asks.
    ASSERT_EQ(instance.Claim(), CQtSingleInstance::Start::FIRST);
    CQuillonDlg dialog;
    bool minimisedBefore = false;
    bool minimisedAfter = true;
    int secondStatus = -1;
    QTimer::singleShot(0, [&] {
        CQtDialogWindow* window = CQtUiBackend::WindowOf(dialog);
        if (window != nullptr) {
            window->showMinimized();
            minimisedBefore = window->isMinimized();
            QProcess second;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
            environment.insert(QStringLiteral("XDG_STATE_HOME"),
                               QString::fromStdString(dir.File("state")));
            environment.insert(QStringLiteral("BRAMLET_SIMULATOR"),
                               QString::fromStdString(dir.File("bramlet.json")));
            second.setProcessEnvironment(environment);
            second.start(QStringLiteral(QUILLON_EXECUTABLE), {});
            // This loop answers the second start while it waits.
            if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; },
                                 SECOND_START_LIMIT_MS)) {
                second.kill();
                second.waitForFinished();
            } else if (second.exitStatus() == QProcess::NormalExit) {
                secondStatus = second.exitCode();
            }
            minimisedAfter = window->isMinimized();
        }
        // This ends the modal loop on every path, so DoModal returns even when no window was
        // found.
        dialog.EndDialog(IDCANCEL);
    });
    dialog.DoModal();
    bridgePort.Close();
    // The backends are uninstalled in the reverse order of their installation.
    InstallUiBackend(nullptr);
    InstallUsbBridge(nullptr);
    qputenv("XDG_RUNTIME_DIR", previousRuntime);

    EXPECT_TRUE(minimisedBefore);
    EXPECT_EQ(secondStatus, 0) << "the second start ends with success once answered";
    EXPECT_FALSE(minimisedAfter) << "the window is back from the task bar";
}

}  // namespace
