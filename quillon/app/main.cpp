// Quillon's entry point: chooses the platform services once (Qt windows, the USB bridge library
// named by the environment, the real clock, shell and system journal) and runs the application
// object, once per display: a second start raises the first's window and ends.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/journal/Journal.h"
#include "platform/shell/Shell.h"
#include "platform/ui/qt/QtBackend.h"
#include "platform/ui/qt/QtSingleInstance.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "platform/usbtrace/UsbTrace.h"
#include "quillon/app/DesktopIdentity.h"
#include "quillon/app/QuillonApp.h"

namespace {
CQuillonApp theApp;

constexpr const char* NO_DISPLAY_MESSAGE =
    "quillon: no display: set DISPLAY or WAYLAND_DISPLAY, or use quillon-cli\n";
constexpr const char* PLATFORM_FAILED_MESSAGE =
    "quillon: the display could not be opened; check DISPLAY, or use quillon-cli\n";
constexpr int NO_DISPLAY_EXIT_CODE = 1;
constexpr const char* RAISED_MESSAGE =
    "quillon: already running on this display: its window is in front\n";
// Followed by the process id and a line end.
constexpr const char* NO_ANSWER_MESSAGE =
    "quillon: another Quillon holds this display but does not answer; process ";
constexpr int NO_ANSWER_EXIT_CODE = 1;

QtMessageHandler qtHandler = nullptr;

// While Qt opens its platform: a platform that cannot start (a display that does not answer)
// is Qt's fatal message, which would abort; after Qt's own words the process ends plainly.
void EndOnPlatformFailure(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    qtHandler(type, context, message);
    if (type == QtFatalMsg) {
        std::fputs(PLATFORM_FAILED_MESSAGE, stderr);
        std::_Exit(NO_DISPLAY_EXIT_CODE);
    }
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt ends the process with an abort when its platform cannot open a display, so the display is
// checked first. A platform chosen explicitly (QT_QPA_PLATFORM or -platform, e.g. offscreen) is
// left to Qt.
bool HasDisplay(int argc, char* argv[]) {
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM")) {
        return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return false;
}
}  // namespace

int main(int argc, char* argv[]) {
    if (!HasDisplay(argc, argv)) {
        std::fputs(NO_DISPLAY_MESSAGE, stderr);
        return NO_DISPLAY_EXIT_CODE;
    }
    qtHandler = qInstallMessageHandler(EndOnPlatformFailure);
    QApplication qtApplication(argc, argv);
    qInstallMessageHandler(qtHandler);
    QApplication::setApplicationName(QString::fromLatin1(WINDOW_CLASS));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_FILE_ID));
    CQtSingleInstance instance(QString::fromLatin1(WINDOW_CLASS));
    switch (instance.Claim()) {
        case CQtSingleInstance::Start::RAISED:
            std::fputs(RAISED_MESSAGE, stderr);
            return 0;
        case CQtSingleInstance::Start::NO_ANSWER:
            std::fprintf(stderr, "%s%lld\n", NO_ANSWER_MESSAGE,
                         static_cast<long long>(instance.HolderPid()));
            return NO_ANSWER_EXIT_CODE;
        case CQtSingleInstance::Start::FIRST:
        case CQtSingleInstance::Start::NOT_CHECKED:
            break;
    }
    CQtUiBackend ui(&MapWindowsPath);
    InstallUiBackend(&ui);
    static CSystemJournal journal;
    InstallJournal(&journal);
    const std::unique_ptr<IUsbBridgeLibrary> library =
        CreateUsbBridgeLibrary(CreateUsbTrace(std::cerr));
    InstallUsbBridge(library.get());
    theApp.InitInstance();
    InstallUsbBridge(nullptr);
    InstallUiBackend(nullptr);
    return 0;
}
