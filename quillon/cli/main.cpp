// quillon-cli: Quillon's main window and updater dialogs driven from a terminal, the dongles'
// list and configuration update, and the session history.
#include <unistd.h>

#include <iostream>

#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/journal/Journal.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "platform/usbtrace/UsbTrace.h"
#include "quillon/cli/CliCommands.h"
#include "quillon/cli/CliOptions.h"
#include "quillon/cli/fleet/EveryDongle.h"
#include "quillon/cli/fleet/StationCommand.h"
#include "sim/SimulatorSwitch.h"

int main(int argc, char** argv) {
    CliOptions options;
    const int parsed = ParseCliOptions(argc, argv, options, std::cout, std::cerr);
    if (parsed >= 0) {
        return parsed;
    }
    // A station's profile and every file it pins are read and checked before anything else.
    std::optional<StationProfile> profile;
    if (options.command == CliCommand::Station) {
        auto loaded = LoadStationProfile(options.file);
        if (const std::string* reason = std::get_if<std::string>(&loaded)) {
            std::cerr << CLI_PROGRAM << ": " << *reason << "\n";
            return EXIT_BAD_USAGE;
        }
        profile = std::move(std::get<StationProfile>(loaded));
    }
    static CSystemJournal journal;
    InstallJournal(&journal);
    // The backends are chosen by the environment from here on: a run on the simulator says so
    // once, standard output left as it is.
    if (const std::optional<std::string> notice = SimulatorNotice(CLI_PROGRAM)) {
        std::cerr << *notice << "\n";
    }
    // Only the commands that reach the dongles through it start the USB bridge library; --all
    // counts the dongles with it.
    const std::shared_ptr<CUsbTrace> usbTrace = CreateUsbTrace(std::cerr, options.traceFile);
    std::unique_ptr<IUsbBridgeLibrary> library;
    if (UsesUsbBridge(options.command) || options.all) {
        library = CreateUsbBridgeLibrary(usbTrace);
        InstallUsbBridge(library.get());
    }
    const int code =
        profile ? RunStation(options, std::move(*profile), ThisInvocation(argc, argv).program,
                             std::cout, std::cerr,
                             isatty(options.json ? STDERR_FILENO : STDOUT_FILENO) != 0)
        : options.all
            ? RunOnEveryDongle(options, ThisInvocation(argc, argv), DongleCount(), std::cout,
                               std::cerr, isatty(options.json ? STDERR_FILENO : STDOUT_FILENO) != 0)
            : RunCommand(
                  options, [&usbTrace] { return CreateBridgeConfigLibrary(usbTrace); }, std::cout,
                  std::cerr, isatty(STDOUT_FILENO) != 0);
    InstallUsbBridge(nullptr);
    return code;
}
