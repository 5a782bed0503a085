// The choice of the bridge configuration library, made once at start-up.
#pragma once

#include <memory>

#include "platform/bridgeconfig/BridgeConfigLibrary.h"

class CUsbTrace;

// With BRAMLET_SIMULATOR set (SimulatorStateFile), the simulated library on that state file
// (usbTrace then stays unused). Otherwise the library of the real chip over libusb, every request
// it sends written to usbTrace when there is one; where libusb cannot start, a library that sees no
// device, so a run reports "no device" and touches nothing.
std::unique_ptr<IBridgeConfigLibrary> CreateBridgeConfigLibrary(
    std::shared_ptr<CUsbTrace> usbTrace = nullptr);
