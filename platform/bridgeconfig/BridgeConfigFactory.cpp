// Picks the simulated library or the one for real devices.
#include "platform/bridgeconfig/BridgeConfigFactory.h"

#include "platform/bridgeconfig/NoDeviceBridgeConfig.h"
#include "platform/bridgeconfig/SimBridgeConfig.h"
#include "platform/bridgeconfig/libusb/Cp210xBridgeConfig.h"
#include "platform/bridgeconfig/libusb/LibusbConfigTransport.h"
#include "platform/bridgeconfig/libusb/TracingConfigTransport.h"
#include "sim/SimulatorSwitch.h"

std::unique_ptr<IBridgeConfigLibrary> CreateBridgeConfigLibrary(
    std::shared_ptr<CUsbTrace> usbTrace) {
    if (const std::optional<std::string> stateFile = SimulatorStateFile()) {
        return std::make_unique<CSimBridgeConfig>(*stateFile);
    }
    // Real chips through libusb; where libusb cannot start, a library that sees no device.
    if (auto transport = CreateLibusbConfigTransport()) {
        return std::make_unique<CCp210xBridgeConfig>(
            WithUsbTrace(std::move(transport), std::move(usbTrace)));
    }
    return std::make_unique<CNoDeviceBridgeConfig>();
}
