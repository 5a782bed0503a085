// Entry point of bramlet-update: picks the configuration library and runs the dialogue once.
// Command-line arguments are ignored; Quillon names its dongle in the environment.
#include <errno.h>

#include <iostream>

#include "bridgeupdate/ConsoleDriver.h"
#include "bridgeupdate/DeviceParameters.h"
#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/journal/Journal.h"
#include "platform/usbtrace/UsbTrace.h"
#include "sim/SimulatorSwitch.h"

int main() {
    static CSystemJournal journal;
    InstallJournal(&journal);
    // The console's texts stay as they are on standard output; a run on the simulator says so on
    // standard error, once, where the library is chosen.
    if (const std::optional<std::string> notice = SimulatorNotice(program_invocation_short_name)) {
        std::cerr << *notice << "\n";
    }
    const auto library = CreateBridgeConfigLibrary(CreateUsbTrace(std::cerr));
    return RunBramletUpdate(std::cin, std::cout, std::cerr, *library, DEVICE_PARAMETERS_FILE,
                            ChoiceFromEnvironment());
}
