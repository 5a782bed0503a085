// quillon-cli: Quillon's main window and updater dialogs driven from a terminal, the dongles'
// list and configuration update, and the session history.
#include <unistd.h>

#include <iostream>

#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "quillon/cli/CliCommands.h"
#include "quillon/cli/CliOptions.h"

int main(int argc, char** argv) {
    CliOptions options;
    const int parsed = ParseCliOptions(argc, argv, options, std::cout, std::cerr);
    if (parsed >= 0) {
        return parsed;
    }
    // Only the commands that reach the dongles through it start the USB bridge library.
    std::unique_ptr<IUsbBridgeLibrary> library;
    if (UsesUsbBridge(options.command)) {
        library = CreateUsbBridgeLibrary();
        InstallUsbBridge(library.get());
    }
    const int code = RunCommand(options, CreateBridgeConfigLibrary, std::cout, std::cerr,
                                isatty(STDOUT_FILENO) != 0);
    InstallUsbBridge(nullptr);
    return code;
}
