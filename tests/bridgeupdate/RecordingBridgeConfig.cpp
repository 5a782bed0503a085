// Call recording of the fake configuration library, and its one chip.
#include "tests/bridgeupdate/RecordingBridgeConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/clock/Clock.h"

namespace {

// This gives upper-case hex zero-padded to digits, and wider values keep all their digits:
// Hex(0x10C4, 4) gives "10C4" and Hex(0x0A, 2) gives "0A".
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The open handle prints as "h" so that expected call texts do not carry its number. Any other
// handle except the invalid one prints in decimal.
std::string HandleText(BridgeConfigHandle handle) {
    if (handle == CRecordingBridgeConfig::OPEN_HANDLE) {
        return "h";
    }
    return handle == INVALID_CONFIG_HANDLE ? "invalid" : std::to_string(handle);
}

// The text is exactly length bytes in quotes, followed by the length and the ascii flag as 1 or 0.
// For example, "0020001" with length 7 in ASCII prints quoted, followed by "7 1".
std::string Text(const char* text, std::uint8_t length, bool isAscii) {
    return "\"" + std::string(text, length) + "\" " + std::to_string(length) + " " +
           std::to_string(isAscii ? 1 : 0);
}

// Index 0 is at "1-1" and index 2 at "1-3".
std::string Place(std::uint32_t deviceIndex) {
    return "1-" + std::to_string(deviceIndex + 1);
}

// This copies at most CONFIG_PRODUCT_STRING_SIZE - 1 characters and ends them with a zero, so the
// buffer must hold CONFIG_PRODUCT_STRING_SIZE bytes.
void CopyString(const std::string& text, char* buffer) {
    const std::size_t length = std::min<std::size_t>(text.size(), CONFIG_PRODUCT_STRING_SIZE - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

// Hands value out when the call succeeded, as the library's contract says.
template <class T>
int Answer(int status, T* out, const T& value) {
    // On a failed status, *out stays as the caller had it.
    if (status == CONFIG_SUCCESS) {
        *out = value;
    }
    return status;
}

}  // namespace

// Only the texts are kept, in call order, so sequences can be compared without the times.
std::vector<std::string> CRecordingBridgeConfig::CallTexts() const {
    std::vector<std::string> texts;
    for (const Call& call : calls) {
        texts.push_back(call.text);
    }
    return texts;
}

// Every call is recorded with the clock time before its status is chosen, so failed calls appear
// in the sequence too.
int CRecordingBridgeConfig::Record(const std::string& name, const std::string& arguments) {
    calls.push_back({arguments.empty() ? name : name + " " + arguments, TheClock().NowMillis()});
    int status = CONFIG_SUCCESS;
    // statusAfterReset applies only while the last Reset succeeded. Otherwise statusOf applies,
    // and an operation in neither map succeeds.
    if (const auto after = statusAfterReset.find(name);
        wasReset && after != statusAfterReset.end()) {
        status = after->second;
    } else if (const auto found = statusOf.find(name); found != statusOf.end()) {
        status = found->second;
    }
    // Only a failing status is counted down. With failingTimes set to 2, the first two calls fail;
    // the counter then stays at 0 and every later call succeeds. An operation not listed fails
    // every time.
    if (const auto times = failingTimes.find(name);
        status != CONFIG_SUCCESS && times != failingTimes.end()) {
        if (times->second == 0) {
            return CONFIG_SUCCESS;
        }
        --times->second;
    }
    return status;
}

int CRecordingBridgeConfig::GetNumDevices(std::uint32_t* count) {
    return Answer(Record("GetNumDevices", ""), count, numDevices);
}

// Bridges that are not a Bramlet come first. Then comes one sighting per counted device, each with
// the held chip's identity and its own place.
int CRecordingBridgeConfig::SurveyBridges(std::vector<BridgeSighting>* bridges) {
    const int status = Record("SurveyBridges", "");
    if (status == CONFIG_SUCCESS) {
        *bridges = others;
        for (std::uint32_t index = 0; index < numDevices; ++index) {
            bridges->push_back({PlaceAt(index), held.vid, held.pid, held.partNumber});
        }
    }
    return status;
}

int CRecordingBridgeConfig::GetProductString(std::uint32_t deviceIndex, char* buffer,
                                             std::uint32_t kind) {
    const int status =
        Record("GetProductString", std::to_string(deviceIndex) + " " + std::to_string(kind));
    if (status == CONFIG_SUCCESS) {
        // CONFIG_RETURN_FULL_PATH asks for the device's place; any other kind gets the held
        // product string.
        CopyString(kind != CONFIG_RETURN_FULL_PATH ? held.product : PlaceAt(deviceIndex), buffer);
    }
    return status;
}

int CRecordingBridgeConfig::Open(std::uint32_t deviceIndex, BridgeConfigHandle* handle) {
    const int status = Record("Open", std::to_string(deviceIndex));
    // When opensElsewhere is set, every open lands there; otherwise it lands at the place of the
    // named index.
    const std::string reached = opensElsewhere.value_or(PlaceAt(deviceIndex));
    // Once a place is kept, opening an index whose place differs answers CONFIG_DEVICE_NOT_FOUND.
    // opensElsewhere skips this check, so the run itself must notice the other place.
    if (status == CONFIG_SUCCESS && !opensElsewhere && keptPlace.has_value() &&
        reached != *keptPlace) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    if (status == CONFIG_SUCCESS) {
        *handle = OPEN_HANDLE;
        // Opening copies what the chip shows into stored. Set calls build on that copy, and Reset
        // sees a change only when a write stored a different value.
        stored = held;
        openedPlace = reached;
    }
    return status;
}

std::string CRecordingBridgeConfig::PlaceAt(std::uint32_t deviceIndex) const {
    const auto place = placeOf.find(deviceIndex);
    return place != placeOf.end() ? place->second : Place(deviceIndex);
}

int CRecordingBridgeConfig::Close(BridgeConfigHandle handle) {
    return Record("Close", HandleText(handle));
}

int CRecordingBridgeConfig::GetDeviceVid(BridgeConfigHandle handle, std::uint16_t* vid) {
    return Answer(Record("GetDeviceVid", HandleText(handle)), vid, held.vid);
}

int CRecordingBridgeConfig::GetDevicePid(BridgeConfigHandle handle, std::uint16_t* pid) {
    return Answer(Record("GetDevicePid", HandleText(handle)), pid, held.pid);
}

int CRecordingBridgeConfig::GetDeviceSerialNumber(BridgeConfigHandle handle, char* buffer,
                                                  std::uint8_t* length, bool isAscii) {
    const int status =
        Record("GetDeviceSerialNumber", HandleText(handle) + " " + std::to_string(isAscii));
    if (status == CONFIG_SUCCESS) {
        // This copies up to CONFIG_SERIAL_NUMBER_SIZE bytes without writing a terminating zero;
        // the caller goes by *length.
        const std::size_t count =
            std::min<std::size_t>(held.serial.size(), CONFIG_SERIAL_NUMBER_SIZE);
        std::memcpy(buffer, held.serial.data(), count);
        *length = static_cast<std::uint8_t>(count);
    }
    return status;
}

int CRecordingBridgeConfig::GetDeviceProductString(BridgeConfigHandle handle, char* buffer,
                                                   std::uint8_t* length, bool isAscii) {
    const int status =
        Record("GetDeviceProductString", HandleText(handle) + " " + std::to_string(isAscii));
    if (status == CONFIG_SUCCESS) {
        // The product string is cut one byte shorter than its buffer size, as CopyString does, and
        // no terminating zero is written here.
        const std::size_t count =
            std::min<std::size_t>(held.product.size(), CONFIG_PRODUCT_STRING_SIZE - 1);
        std::memcpy(buffer, held.product.data(), count);
        *length = static_cast<std::uint8_t>(count);
    }
    return status;
}

int CRecordingBridgeConfig::GetMaxPower(BridgeConfigHandle handle, std::uint8_t* power) {
    return Answer(Record("GetMaxPower", HandleText(handle)), power, held.power);
}

int CRecordingBridgeConfig::GetDeviceVersion(BridgeConfigHandle handle, std::uint16_t* version) {
    return Answer(Record("GetDeviceVersion", HandleText(handle)), version, held.version);
}

int CRecordingBridgeConfig::GetPartNumber(BridgeConfigHandle handle, std::uint8_t* partNumber) {
    return Answer(Record("GetPartNumber", HandleText(handle)), partNumber, held.partNumber);
}

int CRecordingBridgeConfig::GetLockByte(BridgeConfigHandle handle, std::uint8_t* lock) {
    return Answer(Record("GetLockByte", HandleText(handle)), lock, held.lockByte);
}

int CRecordingBridgeConfig::HoldDongle(std::uint32_t deviceIndex) {
    const int status = Record("HoldDongle", std::to_string(deviceIndex));
    // This follows the same kept-place rule as Open. A refused claim leaves heldPlace as it was.
    if (status == CONFIG_SUCCESS && keptPlace.has_value() && PlaceAt(deviceIndex) != *keptPlace) {
        return CONFIG_DEVICE_NOT_FOUND;
    }
    if (status == CONFIG_SUCCESS) {
        heldPlace = PlaceAt(deviceIndex);
    }
    return status;
}

void CRecordingBridgeConfig::ReleaseDongle() {
    // The recorded status is ignored, and the claim is dropped whatever statusOf lists for
    // ReleaseDongle.
    Record("ReleaseDongle", "");
    heldPlace.reset();
}

int CRecordingBridgeConfig::GetPortConfig(BridgeConfigHandle handle, BridgePortConfig* config) {
    return Answer(Record("GetPortConfig", HandleText(handle)), config, held.port);
}

int CRecordingBridgeConfig::SetMaxPower(BridgeConfigHandle handle, std::uint8_t power) {
    // Set calls record their values in the form tests compare: power in decimal, and version, VID
    // and PID as four hex digits.
    return RecordSet("SetMaxPower", HandleText(handle) + " " + std::to_string(power),
                     [&](ChipValues& chip) { chip.power = power; });
}

int CRecordingBridgeConfig::SetDeviceVersion(BridgeConfigHandle handle, std::uint16_t version) {
    return RecordSet("SetDeviceVersion", HandleText(handle) + " " + Hex(version, 4),
                     [&](ChipValues& chip) { chip.version = version; });
}

int CRecordingBridgeConfig::SetProductString(BridgeConfigHandle handle, const char* text,
                                             std::uint8_t length, bool isAscii) {
    return RecordSet("SetProductString", HandleText(handle) + " " + Text(text, length, isAscii),
                     [&](ChipValues& chip) { chip.product.assign(text, length); });
}

int CRecordingBridgeConfig::SetPortConfig(BridgeConfigHandle handle,
                                          const BridgePortConfig* config) {
    // Recorded as the seven bytes of the chip's layout: three little-endian words and a byte.
    std::string bytes;
    for (const unsigned word : {config->mode, config->resetLatch, config->suspendLatch}) {
        // Each word prints low byte first: a word of 0xCBFF gives " FF CB".
        bytes += " " + Hex(word & 0xFF, 2) + " " + Hex(word >> 8, 2);
    }
    bytes += " " + Hex(config->enhancedFunctions, 2);
    // The whole configuration is stored; writesPortConfig changes only what WritesPortConfig
    // reports, not this method.
    return RecordSet("SetPortConfig", HandleText(handle) + bytes,
                     [&](ChipValues& chip) { chip.port = *config; });
}

int CRecordingBridgeConfig::SetVid(BridgeConfigHandle handle, std::uint16_t vid) {
    return RecordSet("SetVid", HandleText(handle) + " " + Hex(vid, 4),
                     [&](ChipValues& chip) { chip.vid = vid; });
}

int CRecordingBridgeConfig::SetPid(BridgeConfigHandle handle, std::uint16_t pid) {
    return RecordSet("SetPid", HandleText(handle) + " " + Hex(pid, 4),
                     [&](ChipValues& chip) { chip.pid = pid; });
}

int CRecordingBridgeConfig::SetSerialNumber(BridgeConfigHandle handle, const char* text,
                                            std::uint8_t length, bool isAscii) {
    return RecordSet("SetSerialNumber", HandleText(handle) + " " + Text(text, length, isAscii),
                     [&](ChipValues& chip) { chip.serial.assign(text, length); });
}

int CRecordingBridgeConfig::Reset(BridgeConfigHandle handle) {
    const int status = Record("Reset", HandleText(handle));
    // Each Reset sets wasReset from its own status, so a failed later reset turns statusAfterReset
    // off again.
    wasReset = status == CONFIG_SUCCESS;
    // Only a reset after a write that changed something shows the stored values. A reset with
    // stored equal to held changes nothing and keeps the device count, even when comesBack is
    // false.
    if (status == CONFIG_SUCCESS && stored != held) {
        held = stored;
        if (!comesBack) {
            --numDevices;  // the last device, the one programmed, is gone
        }
    }
    return status;
}
