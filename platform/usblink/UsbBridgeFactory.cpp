// The choice between the simulated and the real USB bridge library.
#include "platform/usblink/UsbBridgeFactory.h"

#include <errno.h>

#include <cstdlib>
#include <iostream>

#include "platform/usblink/NoDeviceUsbBridge.h"
#include "platform/usblink/libusb/Cp210xUsbBridge.h"
#include "platform/usblink/libusb/LibusbTransport.h"
#include "platform/usblink/libusb/TracingUsbTransport.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "sim/SimulatorSwitch.h"

std::unique_ptr<IUsbBridgeLibrary> CreateUsbBridgeLibrary(std::shared_ptr<CUsbTrace> usbTrace) {
    if (const std::optional<std::string> stateFile = SimulatorStateFile()) {
        const char* variable = std::getenv(SIM_TRACE_VARIABLE);
        const std::string trace = variable != nullptr ? variable : "";
        auto library = std::make_unique<CSimUsbBridge>(*stateFile, trace);
        if (!trace.empty() && !library->Bramlet().Trace().Enabled()) {
            std::cerr << program_invocation_short_name
                      << ": simulator trace: " << library->Bramlet().Trace().OpenFailureLine(trace)
                      << "\n";
        }
        return library;
    }
    // Real devices through libusb; where libusb cannot start, no device is seen.
    if (std::unique_ptr<CLibusbTransport> transport = CLibusbTransport::Create()) {
        return std::make_unique<CCp210xUsbBridge>(
            WithUsbTrace(std::move(transport), std::move(usbTrace)));
    }
    return std::make_unique<CNoDeviceUsbBridge>();
}
