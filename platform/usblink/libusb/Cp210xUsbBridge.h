// The USB bridge library of real CP210x dongles: the fourteen operations mapped onto CP210x
// vendor requests and bulk transfers through a USB transport.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/claim/DongleClaim.h"
#include "platform/usblink/UsbBridgeLibrary.h"
#include "platform/usblink/libusb/Cp210xDevices.h"
#include "platform/usblink/libusb/Cp210xRequests.h"
#include "platform/usblink/libusb/UsbTransport.h"

// Devices are counted afresh on every call that takes a device index: the bridges
// FindCp210xDevices finds, in its order, whose part number (GET_PARTNUM, asked without claiming
// the bridge) says that they can be a Bramlet. The part number is asked once per device address,
// as the count is taken every 100 ms while Quillon runs; an address is new each time a device
// enumerates, and a part that could not be read is asked again next time.
//
// Bytes that bulk IN transfers bring are kept in a host-side receive queue per handle: Read takes
// from it and waits on the bus only when it is empty; CheckRxQueue tops it up with one short bulk
// IN poll. A handle whose device has gone fails every later call without touching the bus; Close
// still releases it.
class CCp210xUsbBridge final : public IUsbBridgeLibrary {
public:
    explicit CCp210xUsbBridge(std::unique_ptr<IUsbTransport> transport);
    ~CCp210xUsbBridge() override;
    CCp210xUsbBridge(const CCp210xUsbBridge&) = delete;
    CCp210xUsbBridge& operator=(const CCp210xUsbBridge&) = delete;

    int GetNumDevices(std::uint32_t* count) override;
    int SurveyBridges(std::vector<BridgeSighting>* bridges) override;
    int GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint8_t kind) override;
    int Open(std::uint32_t deviceIndex, BridgeHandle* handle) override;
    int Close(BridgeHandle handle) override;
    int Read(BridgeHandle handle, std::uint8_t* buffer, std::uint32_t count,
             std::uint32_t* bytesRead) override;
    int Write(BridgeHandle handle, const std::uint8_t* buffer, std::uint32_t count,
              std::uint32_t* bytesWritten) override;
    int FlushBuffers(BridgeHandle handle, std::uint8_t flushTransmit,
                     std::uint8_t flushReceive) override;
    int SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override;
    int CheckRxQueue(BridgeHandle handle, std::uint32_t* bytesInQueue,
                     std::uint32_t* queueStatus) override;
    int SetBaudRate(BridgeHandle handle, std::uint32_t baudRate) override;
    int SetLineControl(BridgeHandle handle, std::uint16_t lineControl) override;
    int SetFlowControl(BridgeHandle handle, std::uint8_t ctsMaskCode, std::uint8_t rtsMaskCode,
                       std::uint8_t dtrMaskCode, std::uint8_t dsrMaskCode, std::uint8_t dcdMaskCode,
                       bool flowXonXoff) override;
    int ReadLatch(BridgeHandle handle, std::uint8_t* latch) override;
    int WriteLatch(BridgeHandle handle, std::uint8_t mask, std::uint8_t value) override;
    std::optional<std::string> OpenRefusedInUse() const override { return inUse; }
    // The transport's hotplug notice.
    int BridgeChangeFd() override { return transport->ChangeFd(); }
    bool WaitForBridgeChange(int timeoutMs) override { return transport->WaitForChange(timeoutMs); }

private:
    struct OpenDevice {
        UsbDeviceId id;
        Cp210xDevice device;
        std::uint8_t partNumber;
        std::deque<std::uint8_t> rxQueue;
        bool gone = false;
        CDongleClaim claim;  // on the dongle's place, shared with the configuration tool
    };

    struct Sighted {
        Cp210xDevice device;
        std::optional<std::uint8_t> partNumber;  // nothing when it could not be read
    };
    using BusAddress = std::pair<std::uint8_t, std::uint8_t>;

    // Every bridge on the bus in library order, with its part number.
    int Survey(std::vector<Sighted>& bridges);
    // The bridges that can be a Bramlet: the devices the indices count.
    int Devices(std::vector<Cp210xDevice>& devices);
    // From the cache, else asked of the bridge without claiming it.
    std::optional<std::uint8_t> PartNumberOf(const Cp210xDevice& bridge);
    // The device behind an open handle, or the status the call fails with.
    int Lookup(BridgeHandle handle, OpenDevice*& device);
    // Sends one request; an IN request must bring back exactly its length into `reply`.
    // `outcome` receives the transport's own result.
    int Send(OpenDevice& device, const Cp210xRequest& request,
             std::vector<std::uint8_t>* reply = nullptr, UsbResult* outcome = nullptr);
    // One bulk IN transfer appended to the receive queue.
    UsbResult Fill(OpenDevice& device, std::uint32_t timeoutMs);
    // Status for a transport failure on a device; marks the device gone when it has.
    int Failed(OpenDevice& device, UsbResult result, int otherwise);

    std::unique_ptr<IUsbTransport> transport;
    std::map<BridgeHandle, OpenDevice> handles;
    // Part numbers read, by bus and device address; entries of devices gone are dropped.
    std::map<BusAddress, std::uint8_t> partNumbers;
    BridgeHandle nextHandle = 1;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    std::optional<std::string> inUse;  // of the last Open
};
