// CBridgePort: Quillon's one connection to the Bramlet's USB-to-UART bridge. Every byte travels
// inverted; leading raw 0x00 bytes of a read are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/usblink/UsbBridgeLibrary.h"
#include "quillon/link/LatchSetting.h"

// Result codes of the port's operations.
constexpr int PORT_OK = 1;
constexpr int PORT_FAILED = -1;
constexpr int PORT_NO_MEMORY = -9;

// Sizes of the work buffers.
constexpr int PORT_WORK_BUFFER_SIZE = 4096;
constexpr int PORT_MAX_READ = 4095;
constexpr int PORT_PRODUCT_STRING_SIZE = 256;

class CBridgePort {
public:
    CBridgePort();
    ~CBridgePort();
    CBridgePort(const CBridgePort&) = delete;
    CBridgePort& operator=(const CBridgePort&) = delete;

    int GetDeviceCount();
    int Open(int deviceNumber);
    // Opens the dongle at that place on the bus ("1-3", "sim:2"): looked up at the call, and
    // looked up again once the library holds it, before any request reaches it. Other dongles'
    // arrivals and resets renumber the bus between any two calls, never a place; a dongle that
    // is no longer the one at the place is given back unasked.
    int OpenAt(const std::string& place);
    // After an Open that failed because another program holds the dongle: who, as "in use by
    // quillon (process 4242)".
    std::optional<std::string> OpenRefusedInUse() const;
    int Close();
    BridgeHandle GetHandle() const { return handle; }
    int GetDeviceIndex() const { return deviceIndex; }

    int GetSerialNumber(char16_t* buffer);
    int GetDescription(char16_t* buffer);
    int GetLinkName(char16_t* buffer);
    int GetVid(char16_t* buffer);
    int GetPid(char16_t* buffer);
    int NeedsUpdate(int deviceNumber);

    int WriteText(const char* message);
    int WriteWideText(const char16_t* message);
    int ReadBytes(std::uint8_t* buffer);
    int ReadWideText(char16_t* buffer);
    int Flush();
    int WriteLatch(LatchSetting setting);
    int ReadLatch(std::uint8_t* latch);

private:
    // Gives the bridge the port's settings once the library has opened it.
    int Configure(std::uint32_t index);
    // Gives the handle back after an open that failed at any step; PORT_FAILED.
    int Abandon();
    int GetProductString(std::uint8_t kind, char16_t* buffer);

    BridgeHandle handle;
    int deviceIndex;
    std::optional<std::string> refusedInUse;  // of the last open
};

// Whether a dongle with this serial number carries the current USB configuration.
bool SerialIsCurrent(std::string_view serial);

// The process-wide port, constructed during static initialisation.
extern CBridgePort bridgePort;
