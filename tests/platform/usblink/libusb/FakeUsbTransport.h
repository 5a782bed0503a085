// A USB transport for tests: attached devices and replies are set up front, every transfer and
// question is recorded, and any call fails on demand; `Unplug` makes the device vanish.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <vector>

#include "platform/usblink/libusb/UsbTransport.h"

// One control transfer as the fake saw it. Equality compares the four setup fields, the OUT data
// and the length one by one, so tests can compare whole request lists with EXPECT_EQ.
struct RecordedControl {
    UsbSetup setup;
    std::vector<std::uint8_t> data;  // OUT data stage; empty for IN requests
    // The requested length; for OUT transfers Control records it equal to data.size().
    std::uint16_t length;

    bool operator==(const RecordedControl& other) const {
        return setup.requestType == other.setup.requestType &&
               setup.request == other.setup.request && setup.value == other.setup.value &&
               setup.index == other.setup.index && data == other.data && length == other.length;
    }
};

// A question to a device that was not claimed, with the device's bus and address.
struct RecordedQuestion {
    std::uint8_t bus;
    std::uint8_t address;
    // The defaulted comparison of this struct relies on RecordedControl's operator== above.
    RecordedControl control;

    bool operator==(const RecordedQuestion&) const = default;
};

// A queued BulkIn answer. The result is returned as is even when bytes come with it, so one reply
// can deliver data and an error together.
struct BulkReply {
    UsbResult result;
    std::vector<std::uint8_t> bytes;
};

class CFakeUsbTransport final : public IUsbTransport {
public:
    // A single-UART CP210x as Silicon Labs ships it, at bus 3, ports 1.4.
    static UsbDeviceInfo Cp2104() {
        // Bus 3, address 7, ports 1.4, vendor 0x10C4 and product 0xEA60, with interface 0 holding
        // endpoints 0x81 and 0x01, the ones the tracing tests read from and write to.
        return {3,      7,      {1, 4},
                0x10C4, 0xEA60, 0,
                2,      3,      {{0, 0xFF, 0, 0, {{0x81, 2, 64}, {0x01, 2, 64}}}}};
    }

    // Afterwards every call except Enumerate and Close answers NO_DEVICE, and Enumerate finds
    // nothing. Refilling devices does not undo this, since gone stays set.
    void Unplug() {
        devices.clear();
        gone = true;
    }

    UsbResult Enumerate(std::vector<UsbDeviceInfo>& found) override {
        found = devices;
        return enumerateResult;
    }
    // An index missing from strings yields an empty text with OK, because operator[] inserts an
    // empty entry.
    UsbResult ReadString(const UsbDeviceInfo&, std::uint8_t index, std::u16string& text) override {
        if (gone || stringResult != UsbResult::OK) {
            return gone ? UsbResult::NO_DEVICE : stringResult;
        }
        text = strings[index];
        return UsbResult::OK;
    }
    // Answered as Control answers an IN request, or from `answers` for the device's address.
    UsbResult ControlInUnclaimed(const UsbDeviceInfo& device, const UsbSetup& setup,
                                 std::uint8_t* data, std::uint16_t length, std::uint32_t,
                                 std::uint16_t& transferred) override {
        // Recorded before any failure check, so failed and unplugged questions still appear in
        // questions.
        questions.push_back({device.bus, device.address, {setup, {}, length}});
        transferred = 0;
        if (gone || questionResult != UsbResult::OK) {
            return gone ? UsbResult::NO_DEVICE : questionResult;
        }
        // A reply in answers for the device's address wins over inReplies by setup.value. An
        // absent inReplies entry is read as empty, giving OK with zero bytes. The copy stops at
        // length.
        const auto own = answers.find(device.address);
        const std::vector<std::uint8_t>& reply =
            own != answers.end() ? own->second : inReplies[setup.value];
        transferred = static_cast<std::uint16_t>(std::min<std::size_t>(reply.size(), length));
        std::copy_n(reply.begin(), transferred, data);
        return UsbResult::OK;
    }
    UsbResult Open(const UsbDeviceInfo& device, std::uint8_t interfaceNumber,
                   UsbDeviceId& id) override {
        // On failure nothing is claimed, and id keeps whatever the caller put there.
        if (gone || openResult != UsbResult::OK) {
            return gone ? UsbResult::NO_DEVICE : openResult;
        }
        claimedAddress = device.address;
        claimedInterface = interfaceNumber;
        // Ids count up from 10, so the first open yields 10, the id the tests pass to Control and
        // the bulk calls.
        id = nextId++;
        open.insert(id);
        return UsbResult::OK;
    }
    UsbResult Control(UsbDeviceId, const UsbSetup& setup, std::uint8_t* data, std::uint16_t length,
                      std::uint32_t, std::uint16_t& transferred) override {
        // Bit 0x80 of the request type marks device-to-host. IN data is not recorded, because the
        // buffer then holds no request bytes.
        const bool in = (setup.requestType & 0x80) != 0;
        controls.push_back(
            {setup,
             in ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(data, data + length),
             length});
        transferred = 0;
        // Unplugged transfers return before controlResults is read, so queued results stay queued.
        if (gone) {
            return UsbResult::NO_DEVICE;
        }
        // Each transfer consumes one queued result. An OK entry lets that transfer proceed
        // normally, and once the queue is empty every transfer succeeds.
        if (!controlResults.empty()) {
            const UsbResult result = controlResults.front();
            controlResults.pop_front();
            if (result != UsbResult::OK) {
                return result;
            }
        }
        if (in) {
            const std::vector<std::uint8_t>& reply = inReplies[setup.value];
            transferred = static_cast<std::uint16_t>(std::min<std::size_t>(reply.size(), length));
            std::copy_n(reply.begin(), transferred, data);
        } else {
            // OUT transfers report the whole length as sent.
            transferred = length;
        }
        return UsbResult::OK;
    }
    UsbResult BulkIn(UsbDeviceId, std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t length,
                     std::uint32_t timeoutMs, std::uint32_t& transferred) override {
        // Timeout and endpoint are recorded even for reads that then fail.
        bulkInTimeouts.push_back(timeoutMs);
        bulkInEndpoint = endpoint;
        transferred = 0;
        if (gone) {
            return UsbResult::NO_DEVICE;
        }
        if (bulkIn.empty()) {
            return UsbResult::TIMEOUT;  // nothing arrived
        }
        // Each read consumes one queued reply. Bytes beyond length are dropped with it, not kept
        // for the next read.
        BulkReply reply = std::move(bulkIn.front());
        bulkIn.pop_front();
        transferred = static_cast<std::uint32_t>(std::min<std::size_t>(reply.bytes.size(), length));
        std::copy_n(reply.bytes.begin(), transferred, buffer);
        return reply.result;
    }
    UsbResult BulkOut(UsbDeviceId, std::uint8_t endpoint, const std::uint8_t* buffer,
                      std::uint32_t length, std::uint32_t timeoutMs,
                      std::uint32_t& transferred) override {
        bulkOutTimeouts.push_back(timeoutMs);
        bulkOutEndpoint = endpoint;
        transferred = 0;
        if (gone) {
            return UsbResult::NO_DEVICE;
        }
        // bulkOutAccepts caps the bytes taken: with 1, a 3-byte write transfers 1. Accepted bytes
        // reach written even when bulkOutResult is a failure.
        transferred = std::min(length, bulkOutAccepts);
        written.insert(written.end(), buffer, buffer + transferred);
        return bulkOutResult;
    }
    // Closing an id not in open changes nothing there, but still counts.
    void Close(UsbDeviceId id) override {
        open.erase(id);
        if (closeCounter != nullptr) {
            ++*closeCounter;
        }
    }

    // Set up by the tests.
    std::vector<UsbDeviceInfo> devices{Cp2104()};
    std::map<std::uint8_t, std::u16string> strings;
    // The only preset reply answers setup value 0x370B with 0x04, the byte the open test reads
    // there.
    std::map<std::uint16_t, std::vector<std::uint8_t>> inReplies{{0x370B, {0x04}}};
    std::deque<UsbResult> controlResults;  // results of the next control transfers, then OK
    std::map<std::uint8_t, std::vector<std::uint8_t>> answers;  // to questions, by device address
    UsbResult questionResult = UsbResult::OK;
    std::deque<BulkReply> bulkIn;
    UsbResult enumerateResult = UsbResult::OK;
    UsbResult stringResult = UsbResult::OK;
    UsbResult openResult = UsbResult::OK;
    UsbResult bulkOutResult = UsbResult::OK;
    std::uint32_t bulkOutAccepts = UINT32_MAX;
    bool gone = false;
    int* closeCounter = nullptr;  // counts Close calls, also beyond the fake's own life

    // Recorded.
    std::vector<RecordedControl> controls;    // on a claimed device
    std::vector<RecordedQuestion> questions;  // to a device not claimed
    std::vector<std::uint32_t> bulkInTimeouts;
    std::vector<std::uint32_t> bulkOutTimeouts;
    std::vector<std::uint8_t> written;
    std::uint8_t bulkInEndpoint = 0;
    std::uint8_t bulkOutEndpoint = 0;
    std::uint8_t claimedAddress = 0;
    // 0xFF until an Open succeeds.
    std::uint8_t claimedInterface = 0xFF;
    // Ids opened and not yet closed.
    std::set<UsbDeviceId> open;

private:
    UsbDeviceId nextId = 10;
};
