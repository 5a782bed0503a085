// quillon-station: the production station behind a board for the operator. Reads and checks the
// profile first (exit 2 with the reason, before any dongle is touched), then runs the station on
// a thread of its own while the board follows it; closing the board asks before it stops the
// station, as SIGINT and SIGTERM stop it without asking. Exits as quillon-cli station does: 0 when
// no unit failed, 1 otherwise.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/journal/Journal.h"
#include "platform/ui/qt/QtAccessibility.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "platform/usbtrace/UsbTrace.h"
#include "quillon/station/Station.h"
#include "quillon/station/board/QueuedStationObserver.h"
#include "quillon/station/board/StationBoard.h"
#include "sim/SimulatorSwitch.h"

namespace {
constexpr const char* PROGRAM = "quillon-station";
constexpr const char* USAGE = "usage: quillon-station PROFILE\n";
constexpr const char* NO_DISPLAY_MESSAGE =
    "quillon-station: no display: set DISPLAY or WAYLAND_DISPLAY, or use quillon-cli station\n";
constexpr const char* SESSION_PROGRAM = "quillon-cli";
constexpr const char* SELF_EXECUTABLE = "/proc/self/exe";
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_PROFILE = 2;
constexpr int EXIT_NO_DISPLAY = 1;

CStation* runningStation = nullptr;

// SIGINT and SIGTERM: the first stops new units, the second the running sessions.
void RequestStop(int) {
    if (runningStation != nullptr) {
        runningStation->RequestStop();
    }
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt aborts when it cannot open a display, so one is looked for first; a platform chosen
// explicitly (offscreen, say) is left to Qt.
bool HasDisplay() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

// Sessions run in the quillon-cli beside this program, never in one found on the PATH.
std::string SessionProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink(SELF_EXECUTABLE, error);
    return (self.parent_path() / SESSION_PROGRAM).string();
}
}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    if (!HasDisplay()) {
        std::fputs(NO_DISPLAY_MESSAGE, stderr);
        return EXIT_NO_DISPLAY;
    }
    std::variant<StationProfile, std::string> loaded = LoadStationProfile(argv[1]);
    if (const std::string* reason = std::get_if<std::string>(&loaded)) {
        std::cerr << PROGRAM << ": " << *reason << "\n";
        return EXIT_PROFILE;
    }
    StationProfile& profile = std::get<StationProfile>(loaded);
    StationProfile copies;  // what RemoveCopies needs once the station has the profile
    copies.copies = profile.copies;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(PROGRAM));
    CQtAccessibleWidgets announcements;
    CStationTileAccessibility tileAccessibility;
    static CSystemJournal journal;
    InstallJournal(&journal);
    if (const std::optional<std::string> notice = SimulatorNotice(PROGRAM)) {
        std::cerr << *notice << "\n";
    }
    const std::unique_ptr<IUsbBridgeLibrary> library =
        CreateUsbBridgeLibrary(CreateUsbTrace(std::cerr));
    InstallUsbBridge(library.get());

    CBellSound bell;
    CStationBoard board(QString::fromStdString(profile.station), bell);
    if (UsbBridge().IsSimulated()) {
        board.MarkSimulated();
    }
    CQueuedStationObserver queued(board, board);
    CStation station(std::move(profile), {.sessionProgram = SessionProgram()}, queued);
    board.SetStopRequest([&station] { station.RequestStop(); });
    runningStation = &station;
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    board.show();

    int code = 0;
    std::thread runner([&station, &board, &code] {
        code = station.Run();
        QMetaObject::invokeMethod(
            &board, [&board] { board.Finished(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    runner.join();
    runningStation = nullptr;
    RemoveCopies(copies);
    InstallUsbBridge(nullptr);
    InstallJournal(nullptr);
    return code;
}
