// A USB bridge library that hands every operation on to another one: the base of a library that
// changes or watches a few operations (a chosen dongle shown first, a test's bus change, a
// bench's timing) and leaves the rest as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/usblink/UsbBridgeLibrary.h"

class CForwardingUsbBridge : public IUsbBridgeLibrary {
public:
    explicit CForwardingUsbBridge(IUsbBridgeLibrary& inner) : inner(inner) {}

    int GetNumDevices(std::uint32_t* count) override { return inner.GetNumDevices(count); }
    int SurveyBridges(std::vector<BridgeSighting>* bridges) override {
        return inner.SurveyBridges(bridges);
    }
    int GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint8_t kind) override {
        return inner.GetProductString(deviceIndex, buffer, kind);
    }
    int Open(std::uint32_t deviceIndex, BridgeHandle* handle) override {
        return inner.Open(deviceIndex, handle);
    }
    int Close(BridgeHandle handle) override { return inner.Close(handle); }
    int Read(BridgeHandle handle, std::uint8_t* buffer, std::uint32_t count,
             std::uint32_t* bytesRead) override {
        return inner.Read(handle, buffer, count, bytesRead);
    }
    int Write(BridgeHandle handle, const std::uint8_t* buffer, std::uint32_t count,
              std::uint32_t* bytesWritten) override {
        return inner.Write(handle, buffer, count, bytesWritten);
    }
    int FlushBuffers(BridgeHandle handle, std::uint8_t flushTransmit,
                     std::uint8_t flushReceive) override {
        return inner.FlushBuffers(handle, flushTransmit, flushReceive);
    }
    int SetTimeouts(std::uint32_t readTimeoutMs, std::uint32_t writeTimeoutMs) override {
        return inner.SetTimeouts(readTimeoutMs, writeTimeoutMs);
    }
    int CheckRxQueue(BridgeHandle handle, std::uint32_t* bytesInQueue,
                     std::uint32_t* queueStatus) override {
        return inner.CheckRxQueue(handle, bytesInQueue, queueStatus);
    }
    int SetBaudRate(BridgeHandle handle, std::uint32_t baudRate) override {
        return inner.SetBaudRate(handle, baudRate);
    }
    int SetLineControl(BridgeHandle handle, std::uint16_t lineControl) override {
        return inner.SetLineControl(handle, lineControl);
    }
    int SetFlowControl(BridgeHandle handle, std::uint8_t ctsMaskCode, std::uint8_t rtsMaskCode,
                       std::uint8_t dtrMaskCode, std::uint8_t dsrMaskCode, std::uint8_t dcdMaskCode,
                       bool flowXonXoff) override {
        return inner.SetFlowControl(handle, ctsMaskCode, rtsMaskCode, dtrMaskCode, dsrMaskCode,
                                    dcdMaskCode, flowXonXoff);
    }
    int ReadLatch(BridgeHandle handle, std::uint8_t* latch) override {
        return inner.ReadLatch(handle, latch);
    }
    int WriteLatch(BridgeHandle handle, std::uint8_t mask, std::uint8_t value) override {
        return inner.WriteLatch(handle, mask, value);
    }
    std::optional<std::string> OpenRefusedInUse() const override {
        return inner.OpenRefusedInUse();
    }
    int BridgeChangeFd() override { return inner.BridgeChangeFd(); }
    bool WaitForBridgeChange(int timeoutMs) override {
        return inner.WaitForBridgeChange(timeoutMs);
    }
    bool IsSimulated() const override { return inner.IsSimulated(); }

protected:
    IUsbBridgeLibrary& inner;
};
