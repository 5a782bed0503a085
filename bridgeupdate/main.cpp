// Entry point of bramlet-update: picks the configuration library and runs the dialogue once.
// Command-line arguments are ignored.
#include <iostream>

#include "bridgeupdate/ConsoleDriver.h"
#include "bridgeupdate/DeviceParameters.h"
#include "platform/bridgeconfig/BridgeConfigFactory.h"
#include "platform/journal/Journal.h"
#include "platform/usbtrace/UsbTrace.h"

int main() {
    static CSystemJournal journal;
    InstallJournal(&journal);
    const auto library = CreateBridgeConfigLibrary(CreateUsbTrace(std::cerr));
    return RunBramletUpdate(std::cin, std::cout, std::cerr, *library, DEVICE_PARAMETERS_FILE);
}
