// The USB bridge library over the simulated Bramlet: the fourteen operations, handles and
// status codes, on the dongles of a simulator state file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/claim/DongleClaim.h"
#include "platform/usblink/UsbBridgeLibrary.h"
#include "sim/SimBramlet.h"
#include "sim/SimDongleClaim.h"
#include "sim/SimStateWatch.h"

// The devices are the dongles plugged in whose part_number can be a Bramlet, in file order; the
// others are only surveyed. Every operation first brings the simulator up to the clock's time.
// Reads never block while data is waiting; a read of an empty queue waits on the clock for the next
// arrival, at most the read timeout. A handle holds its dongle's claim (CDongleClaim), so one
// handle over every process on the state file has a dongle open. Handles of an unplugged dongle
// drop the claim as soon as a call notices and fail every call; Close still releases them.
class CSimUsbBridge final : public IUsbBridgeLibrary {
public:
    CSimUsbBridge(const std::string& stateFile, const std::string& tracePath = {},
                  SimTargetFactory factory = CreateSimTarget);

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
    // The state file's watch, set up at the first call.
    int BridgeChangeFd() override;
    bool WaitForBridgeChange(int timeoutMs) override;
    bool IsSimulated() const override { return true; }

    CSimBramlet& Bramlet() { return bramlet; }
    std::uint32_t ReadTimeoutMs() const { return readTimeoutMs; }
    std::uint32_t WriteTimeoutMs() const { return writeTimeoutMs; }

private:
    struct OpenDevice {
        std::shared_ptr<CSimDongle> dongle;
        // Released once the dongle is gone, or when it moved to a place in the file whose claim
        // is held elsewhere: the handle is then dead.
        CDongleClaim claim;
    };

    // Brings the simulator up to now and lets the claims follow their dongles.
    void Refresh();
    // The dongles plugged in that can be a Bramlet, by device index; valid until the next
    // Refresh.
    std::vector<std::shared_ptr<CSimDongle>> Devices() const;
    // The dongle behind an open handle after Refresh, or the status the call fails with.
    int Lookup(BridgeHandle handle, CSimDongle*& dongle);
    void TraceLine(const char* event, const std::string& detail = {});

    CSimBramlet bramlet;
    std::map<BridgeHandle, OpenDevice> handles;
    BridgeHandle nextHandle = 1;
    std::uint32_t readTimeoutMs = 0;
    std::uint32_t writeTimeoutMs = 0;
    std::optional<std::string> inUse;  // of the last Open
    // Only processes that wait for plugs hold one: a watch is a kernel instance of its own.
    std::unique_ptr<CSimStateWatch> watch;
};
