// The simulated USB bridge library: library semantics (handles, statuses, timeouts, product
// strings) over the simulated dongles.
#include "platform/usblink/sim/SimUsbBridge.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/clock/Clock.h"
#include "platform/usblink/ProductString.h"
#include "platform/usbtrace/TraceText.h"

namespace {

// SetBaudRate refuses zero and any rate above this one with BRIDGE_INVALID_BAUDRATE.
constexpr std::uint32_t MAX_BAUD = 1000000;
constexpr const char* LINK_NAME_PREFIX = "sim:";

// "sim:<n>", n the dongle's place in the state file from 1: its link name and where the survey
// says it sits.
std::string LinkName(const CSimDongle& dongle) {
    // FileIndex counts from 0, so the first dongle in the state file is named "sim:1".
    return LINK_NAME_PREFIX + std::to_string(dongle.FileIndex() + 1);
}

}  // namespace

// bramlet holds the simulated dongles read from stateFile and writes the trace to tracePath;
// factory is handed to it unchanged.
CSimUsbBridge::CSimUsbBridge(const std::string& stateFile, const std::string& tracePath,
                             SimTargetFactory factory)
    : bramlet(stateFile, tracePath, std::move(factory)) {}

void CSimUsbBridge::TraceLine(const char* event, const std::string& detail) {
    // Each trace line is stamped with the shared clock's current microseconds.
    bramlet.Trace().Line(TheClock().NowMicros(), event, detail);
}

// Called first by almost every entry point, so each handle reflects the state file as it is now:
// the dongles are updated, then the claims are settled.
void CSimUsbBridge::Refresh() {
    bramlet.Update();
    // Gone dongles first, so a dongle that moved into a gone one's place can take its claim.
    for (auto& [handle, device] : handles) {
        // A gone dongle's claim is dropped, so every later call on its handle fails through Lookup
        // with BRIDGE_DEVICE_IO_FAILED.
        if (device.dongle->Gone()) {
            device.claim.Release();
        }
    }
    const std::string& stateFile = bramlet.StateFile().Path();
    for (auto& [handle, device] : handles) {
        // Each claim still held is taken again at the lock path of its dongle's current file
        // index. If that fails, the claim is released.
        if (device.claim.Held() &&
            !device.claim.Take(DongleClaimPath(stateFile, device.dongle->FileIndex()))) {
            device.claim.Release();  // another process may be driving our dongle: fail closed
        }
    }
}

// An unknown handle gives BRIDGE_INVALID_HANDLE. A known handle whose claim was lost gives
// BRIDGE_DEVICE_IO_FAILED, so callers can tell a bad handle from a lost dongle.
int CSimUsbBridge::Lookup(BridgeHandle handle, CSimDongle*& dongle) {
    Refresh();
    const auto it = handles.find(handle);
    if (it == handles.end()) {
        return BRIDGE_INVALID_HANDLE;
    }
    if (!it->second.claim.Held()) {
        return BRIDGE_DEVICE_IO_FAILED;
    }
    dongle = it->second.dongle.get();
    return BRIDGE_SUCCESS;
}

// Only dongles whose part number CanBeBramlet accepts are listed here. GetNumDevices,
// GetProductString and Open index into this list, while SurveyBridges lists every dongle. With
// three dongles and the second refused, device index 1 is the third dongle, named "sim:3".
std::vector<std::shared_ptr<CSimDongle>> CSimUsbBridge::Devices() const {
    std::vector<std::shared_ptr<CSimDongle>> devices;
    for (std::size_t i = 0; i < bramlet.DeviceCount(); ++i) {
        if (CanBeBramlet(bramlet.Device(i)->Config().partNumber)) {
            devices.push_back(bramlet.Device(i));
        }
    }
    return devices;
}

int CSimUsbBridge::GetNumDevices(std::uint32_t* count) {
    Refresh();
    *count = static_cast<std::uint32_t>(Devices().size());
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::SurveyBridges(std::vector<BridgeSighting>* bridges) {
    Refresh();
    // The vector is cleared first, so it holds only this survey.
    bridges->clear();
    for (std::size_t i = 0; i < bramlet.DeviceCount(); ++i) {
        const CSimDongle& dongle = *bramlet.Device(i);
        const SimDongleConfig& config = dongle.Config();
        bridges->push_back({LinkName(dongle), config.vid, config.pid, config.partNumber});
    }
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::GetProductString(std::uint32_t deviceIndex, char* buffer, std::uint8_t kind) {
    Refresh();
    const std::vector<std::shared_ptr<CSimDongle>> devices = Devices();
    // The index is checked against the list as it is now, so an index counted by an earlier
    // GetNumDevices can fail once the state file has changed.
    if (deviceIndex >= devices.size()) {
        return BRIDGE_DEVICE_NOT_FOUND;
    }
    const CSimDongle& dongle = *devices[deviceIndex];
    const SimDongleConfig& config = dongle.Config();
    std::string text;
    switch (kind) {
        case BRIDGE_SERIAL_NUMBER:
            // A dongle configured with an unreadable serial fails as an I/O error instead of
            // giving empty text.
            if (!config.serialReadable) {
                return BRIDGE_DEVICE_IO_FAILED;
            }
            text = config.serial;
            break;
        case BRIDGE_DESCRIPTION:
            text = config.product;
            break;
        case BRIDGE_LINK_NAME:
            text = LinkName(dongle);
            break;
        case BRIDGE_VID:
            text = UsbIdText(config.vid);
            break;
        case BRIDGE_PID:
            text = UsbIdText(config.pid);
            break;
        default:
            return BRIDGE_INVALID_PARAMETER;
    }
    return StoreProductString(text, buffer);
}

int CSimUsbBridge::Open(std::uint32_t deviceIndex, BridgeHandle* handle) {
    Refresh();
    // inUse describes only the latest open that failed on a held claim; each open clears it first.
    inUse.reset();
    const std::vector<std::shared_ptr<CSimDongle>> devices = Devices();
    if (deviceIndex >= devices.size()) {
        return BRIDGE_DEVICE_NOT_FOUND;
    }
    const std::shared_ptr<CSimDongle>& dongle = devices[deviceIndex];
    // A CP210x's interface is claimed once: a dongle open anywhere, or a claim that cannot be
    // made at all, refuses the open.
    CDongleClaim claim;
    const std::string lockPath = DongleClaimPath(bramlet.StateFile().Path(), dongle->FileIndex());
    // The open fails if the dongle's lock is held anywhere or cannot be made, and inUse then names
    // the lock path.
    if (!claim.Take(lockPath)) {
        inUse = InUseText({lockPath});
        return BRIDGE_DEVICE_IO_FAILED;
    }
    // The handle number goes up by one for each successful open; a failed open uses none.
    handles.emplace(nextHandle, OpenDevice{dongle, std::move(claim)});
    *handle = nextHandle++;
    TraceLine("open", std::to_string(deviceIndex));
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::Close(BridgeHandle handle) {
    Refresh();
    const auto it = handles.find(handle);
    if (it == handles.end()) {
        return BRIDGE_INVALID_HANDLE;
    }
    // A handle whose claim was lost is still erased, but Close reports BRIDGE_DEVICE_IO_FAILED for
    // it.
    const bool dead = !it->second.claim.Held();
    handles.erase(it);
    TraceLine("close");
    return dead ? BRIDGE_DEVICE_IO_FAILED : BRIDGE_SUCCESS;
}

int CSimUsbBridge::Read(BridgeHandle handle, std::uint8_t* buffer, std::uint32_t count,
                        std::uint32_t* bytesRead) {
    CSimDongle* dongle = nullptr;
    int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    // The deadline is set once, so the whole read waits at most readTimeoutMs however many events
    // happen meanwhile.
    const std::int64_t deadline = TheClock().NowMicros() + std::int64_t{readTimeoutMs} * 1000;
    // With count 0, or bytes already waiting, there is no wait at all.
    while (count > 0 && dongle->Link().RxWaiting() == 0) {
        const std::int64_t next = bramlet.NextEventTime();
        // The clock jumps from event to event instead of polling. A negative next means nothing is
        // scheduled; that case, or a next event past the deadline, sleeps to the deadline and
        // times out.
        if (next < 0 || next > deadline) {
            TheClock().SleepUntil(deadline);
            return BRIDGE_READ_TIMED_OUT;
        }
        TheClock().SleepUntil(next);
        // The event may have taken the dongle or its claim away, so the handle is looked up again.
        status = Lookup(handle, dongle);
        if (status != BRIDGE_SUCCESS) {
            return status;
        }
    }
    // Takes at most count bytes of what has arrived, which may be fewer.
    const std::size_t taken = dongle->Link().TakeRx(buffer, count);
    *bytesRead = static_cast<std::uint32_t>(taken);
    if (taken > 0) {
        // A read that took nothing leaves no trace line.
        TraceLine("rx", EscapeTraceText(HostText({buffer, taken})));
    }
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::Write(BridgeHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t* bytesWritten) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    // The whole buffer is handed to the link at the current time and reported as written in full.
    dongle->Link().HostWrite(buffer, count, TheClock().NowMicros());
    *bytesWritten = count;
    TraceLine("tx", EscapeTraceText(HostText({buffer, count})));
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::FlushBuffers(BridgeHandle handle, std::uint8_t flushTransmit,
                                std::uint8_t flushReceive) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    if (flushTransmit != 0) {
        dongle->Link().FlushTx(TheClock().NowMicros());
    }
    if (flushReceive != 0) {
        dongle->Link().FlushRx();
    }
    TraceLine("flush");
    return BRIDGE_SUCCESS;
}

// The timeouts take no handle; they apply to reads on every handle of this bridge.
int CSimUsbBridge::SetTimeouts(std::uint32_t readTimeout, std::uint32_t writeTimeout) {
    readTimeoutMs = readTimeout;
    writeTimeoutMs = writeTimeout;
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::CheckRxQueue(BridgeHandle handle, std::uint32_t* bytesInQueue,
                                std::uint32_t* queueStatus) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    const std::size_t waiting = dongle->Link().RxWaiting();
    *bytesInQueue = static_cast<std::uint32_t>(waiting);
    *queueStatus = waiting > 0 ? BRIDGE_RX_READY : BRIDGE_RX_EMPTY;
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::SetBaudRate(BridgeHandle handle, std::uint32_t baudRate) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    // The rate is checked after the handle, so a bad handle is reported before a bad rate.
    if (baudRate == 0 || baudRate > MAX_BAUD) {
        return BRIDGE_INVALID_BAUDRATE;
    }
    dongle->Link().Settings().baudRate = baudRate;
    dongle->Link().Settings().configured = true;
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::SetLineControl(BridgeHandle handle, std::uint16_t lineControl) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    dongle->Link().Settings().lineControl = lineControl;
    dongle->Link().Settings().configured = true;
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::SetFlowControl(BridgeHandle handle, std::uint8_t ctsMaskCode,
                                  std::uint8_t rtsMaskCode, std::uint8_t dtrMaskCode,
                                  std::uint8_t dsrMaskCode, std::uint8_t dcdMaskCode,
                                  bool flowXonXoff) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    SimUartSettings& settings = dongle->Link().Settings();
    // The order of this array fixes the order in flowControl: CTS, RTS, DTR, DSR, DCD.
    const std::uint8_t codes[] = {ctsMaskCode, rtsMaskCode, dtrMaskCode, dsrMaskCode, dcdMaskCode};
    std::memcpy(settings.flowControl, codes, sizeof codes);
    settings.flowXonXoff = flowXonXoff;
    settings.configured = true;
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::ReadLatch(BridgeHandle handle, std::uint8_t* latch) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    *latch = dongle->Link().Latch();
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::WriteLatch(BridgeHandle handle, std::uint8_t mask, std::uint8_t value) {
    CSimDongle* dongle = nullptr;
    const int status = Lookup(handle, dongle);
    if (status != BRIDGE_SUCCESS) {
        return status;
    }
    dongle->Link().WriteLatch(mask, value, TheClock().NowMicros());
    char detail[8];
    // Two hex bytes and a space take five characters plus the terminator, well within the
    // eight-byte buffer.
    std::snprintf(detail, sizeof detail, "%02X %02X", mask, value);
    TraceLine("latch", detail);
    return BRIDGE_SUCCESS;
}

int CSimUsbBridge::BridgeChangeFd() {
    // The watch is made on the first call of either method and kept from then on.
    if (!watch) {
        watch = std::make_unique<CSimStateWatch>(bramlet.StateFile().Path());
    }
    return watch->Fd();
}

bool CSimUsbBridge::WaitForBridgeChange(int timeoutMs) {
    // Makes sure the watch exists before waiting on it.
    BridgeChangeFd();
    return watch->Wait(timeoutMs);
}
