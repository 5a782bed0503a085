// Makes a chosen dongle the first one the process sees, so that Quillon's Connect, which always
// opens device 1, opens the dongle named by --device or --path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/usblink/UsbBridgeLibrary.h"

class CDeviceSelection final : public IUsbBridgeLibrary {
public:
    // device is 1-based, as on the command line.
    CDeviceSelection(IUsbBridgeLibrary& library, int device);
    // The dongle at that place on the bus ("1-3", "sim:2"), found again at every call: the others'
    // arrivals and departures renumber the bus, never the place.
    CDeviceSelection(IUsbBridgeLibrary& library, std::string place);

    int GetNumDevices(std::uint32_t* count) override;
    // The whole bus, whichever dongle is chosen.
    int SurveyBridges(std::vector<BridgeSighting>* bridges) override {
        return library.SurveyBridges(bridges);
    }
    int GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint8_t kind) override;
    int Open(std::uint32_t deviceIndex, BridgeHandle* handle) override;
    int Close(BridgeHandle handle) override { return library.Close(handle); }
    int Read(BridgeHandle handle, std::uint8_t* buffer, std::uint32_t count,
             std::uint32_t* bytesRead) override {
        return library.Read(handle, buffer, count, bytesRead);
    }
    int Write(BridgeHandle handle, const std::uint8_t* buffer, std::uint32_t count,
              std::uint32_t* bytesWritten) override {
        return library.Write(handle, buffer, count, bytesWritten);
    }
    int FlushBuffers(BridgeHandle handle, std::uint8_t flushTransmit,
                     std::uint8_t flushReceive) override {
        return library.FlushBuffers(handle, flushTransmit, flushReceive);
    }
    int SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override {
        return library.SetTimeouts(readTimeoutMs, writeTimeoutMs);
    }
    int CheckRxQueue(BridgeHandle handle, std::uint32_t* bytesInQueue,
                     std::uint32_t* queueStatus) override {
        return library.CheckRxQueue(handle, bytesInQueue, queueStatus);
    }
    int SetBaudRate(BridgeHandle handle, std::uint32_t baudRate) override {
        return library.SetBaudRate(handle, baudRate);
    }
    int SetLineControl(BridgeHandle handle, std::uint16_t lineControl) override {
        return library.SetLineControl(handle, lineControl);
    }
    int SetFlowControl(BridgeHandle handle, std::uint8_t ctsMaskCode, std::uint8_t rtsMaskCode,
                       std::uint8_t dtrMaskCode, std::uint8_t dsrMaskCode, std::uint8_t dcdMaskCode,
                       bool flowXonXoff) override {
        return library.SetFlowControl(handle, ctsMaskCode, rtsMaskCode, dtrMaskCode, dsrMaskCode,
                                      dcdMaskCode, flowXonXoff);
    }
    int ReadLatch(BridgeHandle handle, std::uint8_t* latch) override {
        return library.ReadLatch(handle, latch);
    }
    int WriteLatch(BridgeHandle handle, std::uint8_t mask, std::uint8_t value) override {
        return library.WriteLatch(handle, mask, value);
    }
    std::optional<std::string> OpenRefusedInUse() const override {
        return library.OpenRefusedInUse();
    }
    bool IsSimulated() const override { return library.IsSimulated(); }

private:
    // The library's index of the chosen dongle, as the bus stands now; nullopt when it is gone.
    std::optional<std::uint32_t> ChosenIndex();

    IUsbBridgeLibrary& library;
    std::string place;      // empty: chosen by number
    std::uint32_t skipped;  // devices before the chosen one
};
