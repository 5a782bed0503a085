// Quillon's entry point: chooses the platform services once (Qt windows, the USB bridge library
// named by the environment, the real clock, shell and system journal) and runs the application
// object.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/journal/Journal.h"
#include "platform/shell/Shell.h"
#include "platform/ui/qt/QtBackend.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "platform/usbtrace/UsbTrace.h"
#include "quillon/app/QuillonApp.h"

namespace {
CQuillonApp theApp;

constexpr const char* NO_DISPLAY_MESSAGE =
    "quillon: no display: set DISPLAY or WAYLAND_DISPLAY, or use quillon-cli\n";
constexpr const char* PLATFORM_FAILED_MESSAGE =
    "quillon: the display could not be opened; check DISPLAY, or use quillon-cli\n";
constexpr int NO_DISPLAY_EXIT_CODE = 1;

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
