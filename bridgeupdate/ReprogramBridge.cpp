// The sequence of configuration calls, and its report.
#include "bridgeupdate/ReprogramBridge.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bridgeupdate/AnsiText.h"
#include "bridgeupdate/Conversions.h"
#include "platform/bridgeconfig/BridgeParts.h"
#include "platform/clock/Clock.h"

namespace {

constexpr const char* DEVICE_NOT_FOUND_TEXT = "Device not found.\n";
constexpr const char* SUCCESS_TEXT =
    "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n";
constexpr const char* FAILURE_TEXT = "\tUpdate to version 2 unsuccessfull :<\n";

// Why a chip was left untouched, on the error output.
constexpr const char* NOT_OPENED_FORMAT = "\tBridge not opened (status 0x%02X): nothing written\n";
constexpr const char* PART_UNREAD_FORMAT =
    "\tBridge part number not read (status 0x%02X): nothing written\n";
constexpr const char* PART_REFUSED_FORMAT = "\t%s (part number 0x%02X) not written: %s\n";
constexpr std::size_t MAX_REASON_LENGTH = 160;

// Texts go to the library as plain bytes.
constexpr bool ASCII_TEXT = true;

// Counts the calls whose status decides the outcome. Any status but 0 is a failure: a sum of raw
// codes would let failures with small codes pass as success.
class CFailureCount {
public:
    void Add(int status) {
        if (status != CONFIG_SUCCESS) {
            ++failed;
        }
    }
    // A counted write; one that failed also holds back the serial number.
    void AddWrite(int status) {
        if (status != CONFIG_SUCCESS) {
            ++failed;
            ++failedWrites;
        }
    }
    bool AnyFailed() const { return failed != 0; }
    bool AnyWriteFailed() const { return failedWrites != 0; }

private:
    int failed = 0;
    int failedWrites = 0;
};

// A value read back from the chip; one whose read failed matches nothing, so it is written.
template <class T>
struct ReadBack {
    T value{};
    int status = CONFIG_SUCCESS;

    bool Holds(const T& wanted) const { return status == CONFIG_SUCCESS && value == wanted; }
};

// The configuration the chip enumerated with.
struct HeldValues {
    ReadBack<std::uint16_t> vid;
    ReadBack<std::uint16_t> pid;
    ReadBack<std::string> serial;
    ReadBack<std::uint8_t> power;
    ReadBack<std::uint16_t> version;
    ReadBack<std::string> product;
};

HeldValues ReadHeldValues(IBridgeConfigLibrary& library, BridgeConfigHandle handle,
                          std::uint32_t deviceIndex, CFailureCount& failures) {
    HeldValues held;
    held.vid.status = library.GetDeviceVid(handle, &held.vid.value);
    held.pid.status = library.GetDevicePid(handle, &held.pid.value);
    std::array<char, CONFIG_SERIAL_NUMBER_SIZE> serial{};
    std::uint8_t serialLength = 0;
    held.serial.status =
        library.GetDeviceSerialNumber(handle, serial.data(), &serialLength, ASCII_TEXT);
    held.serial.value.assign(serial.data(), std::min<std::size_t>(serialLength, serial.size()));
    held.power.status = library.GetMaxPower(handle, &held.power.value);
    held.version.status = library.GetDeviceVersion(handle, &held.version.value);
    std::array<char, CONFIG_PRODUCT_STRING_SIZE> product{};
    held.product.status =
        library.GetProductString(deviceIndex, product.data(), CONFIG_RETURN_DESCRIPTION);
    held.product.value.assign(product.data(), strnlen(product.data(), product.size()));
    for (const int status : {held.vid.status, held.pid.status, held.serial.status,
                             held.power.status, held.version.status, held.product.status}) {
        failures.Add(status);
    }
    return held;
}

// The check of the parameters keeps texts within what the chip stores, so a length fits a byte.
std::uint8_t TextLength(const std::string& text) {
    return static_cast<std::uint8_t>(text.size());
}

// The text of a printf format: a reason from one of the formats above, or a value's text.
__attribute__((format(printf, 1, 2))) std::string Formatted(const char* format, ...) {
    std::array<char, MAX_REASON_LENGTH> text{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    return text.data();
}

// The report's texts of the values, as the parameters file writes them.
std::string IdText(std::uint16_t id) {
    return Formatted("%04X", static_cast<unsigned>(id));
}
std::string PowerText(std::uint8_t power) {
    return std::to_string(power);
}
std::string VersionText(std::uint16_t version) {
    return Formatted("%u.%u", static_cast<unsigned>(version >> 8),
                     static_cast<unsigned>(version & 0xFF));
}
std::string PlainText(const std::string& text) {
    return text;
}
std::string PortConfigText(const BridgePortConfig& config) {
    std::string text;
    for (const std::uint16_t word : {config.mode, config.resetLatch, config.suspendLatch}) {
        text += Formatted("%02X%02X", word & 0xFFu, static_cast<unsigned>(word >> 8));
    }
    return text + Formatted("%02X", static_cast<unsigned>(config.enhancedFunctions));
}

// Whether a failed write decides the outcome and holds back the serial number.
enum class Counting { COUNTED, NOT_COUNTED };

template <class T, class Text>
std::optional<std::string> HeldText(const ReadBack<T>& held, Text text) {
    if (held.status != CONFIG_SUCCESS) {
        return std::nullopt;
    }
    return text(held.value);
}

// Sends the writes, counts their failures and reports each value.
class CValueWriter {
public:
    CValueWriter(CFailureCount& failures, std::vector<ValueReport>& values)
        : failures(failures), values(values) {}

    // Sends the write unless the chip already holds the value.
    template <class T, class Text, class Call>
    void WriteUnlessHeld(DeviceParameter section, const ReadBack<T>& held, const T& wanted,
                         Text text, Counting counting, Call write) {
        if (held.Holds(wanted)) {
            values.push_back(
                {section, text(wanted), HeldText(held, text), ValueAction::HELD, CONFIG_SUCCESS});
            return;
        }
        Send(section, text(wanted), HeldText(held, text), counting, write);
    }

    template <class Call>
    void Send(DeviceParameter section, const std::string& wanted,
              const std::optional<std::string>& held, Counting counting, Call write) {
        const int status = write();
        if (counting == Counting::COUNTED) {
            failures.AddWrite(status);
        }
        values.push_back({section, wanted, held,
                          status == CONFIG_SUCCESS ? ValueAction::WRITTEN : ValueAction::FAILED,
                          status});
    }

    void HoldBack(DeviceParameter section, const std::string& wanted,
                  const std::optional<std::string>& held) {
        values.push_back({section, wanted, held, ValueAction::HELD_BACK, CONFIG_SUCCESS});
    }

private:
    CFailureCount& failures;
    std::vector<ValueReport>& values;
};

// Why the open chip must not be written; empty when it may be.
std::string WriteRefusal(IBridgeConfigLibrary& library, BridgeConfigHandle handle) {
    std::uint8_t partNumber = 0;
    const int status = library.GetPartNumber(handle, &partNumber);
    if (status != CONFIG_SUCCESS) {
        return Formatted(PART_UNREAD_FORMAT, static_cast<unsigned>(status));
    }
    const BridgePart part = FindBridgePart(partNumber);
    if (part.refusal != nullptr) {
        return Formatted(PART_REFUSED_FORMAT, part.name, static_cast<unsigned>(partNumber),
                         part.refusal);
    }
    return {};
}

void ReportUntouched(const std::string& reason, std::ostream& out, std::ostream& err) {
    err << reason << std::flush;
    out << FAILURE_TEXT << std::flush;
}

}  // namespace

ReprogramReport ReprogramBridge(const DeviceParameters& parameters, IBridgeConfigLibrary& library,
                                std::ostream& out, std::ostream& err,
                                std::optional<std::uint32_t> deviceIndex) {
    ReprogramReport report;
    std::uint32_t numDevices = 0;
    if (library.GetNumDevices(&numDevices) != CONFIG_SUCCESS || numDevices == 0 ||
        deviceIndex.value_or(0) >= numDevices) {
        out << DEVICE_NOT_FOUND_TEXT << std::flush;
        return report;
    }
    // Unless told otherwise, the last device the library lists is the one programmed.
    report.deviceIndex = deviceIndex.value_or(numDevices - 1);
    report.outcome = ReprogramOutcome::NOT_UPDATED;
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    const int opened = library.Open(report.deviceIndex, &handle);
    if (opened != CONFIG_SUCCESS) {
        ReportUntouched(Formatted(NOT_OPENED_FORMAT, static_cast<unsigned>(opened)), out, err);
        return report;
    }
    // Whether the part may be written at all is settled before the first write.
    if (const std::string refusal = WriteRefusal(library, handle); !refusal.empty()) {
        library.Close(handle);
        ReportUntouched(refusal, out, err);
        return report;
    }

    CFailureCount failures;
    const HeldValues held = ReadHeldValues(library, handle, report.deviceIndex, failures);
    CValueWriter writer(failures, report.values);

    // Some chips do not support the power setting, so its status does not decide the outcome.
    const std::uint8_t power = BusPowerValue(ToAnsi(parameters[PARAM_BUS_POWER]));
    writer.WriteUnlessHeld(PARAM_BUS_POWER, held.power, power, PowerText, Counting::NOT_COUNTED,
                           [&] { return library.SetMaxPower(handle, power); });
    const std::uint16_t version = DeviceVersionValue(ToAnsi(parameters[PARAM_DEVICE_VERSION]));
    writer.WriteUnlessHeld(PARAM_DEVICE_VERSION, held.version, version, VersionText,
                           Counting::COUNTED,
                           [&] { return library.SetDeviceVersion(handle, version); });
    const std::string product = ToAnsi(parameters[PARAM_PRODUCT_STRING]);
    writer.WriteUnlessHeld(PARAM_PRODUCT_STRING, held.product, product, PlainText,
                           Counting::COUNTED, [&] {
                               return library.SetProductString(handle, product.c_str(),
                                                               TextLength(product), ASCII_TEXT);
                           });
    writer.Send(PARAM_PORT, PortConfigText(FIXED_PORT_CONFIG), std::nullopt, Counting::COUNTED,
                [&] { return library.SetPortConfig(handle, &FIXED_PORT_CONFIG); });
    const std::uint16_t vid = UsbIdValue(ToAnsi(parameters[PARAM_VID]));
    writer.WriteUnlessHeld(PARAM_VID, held.vid, vid, IdText, Counting::COUNTED,
                           [&] { return library.SetVid(handle, vid); });
    const std::uint16_t pid = UsbIdValue(ToAnsi(parameters[PARAM_PID]));
    writer.WriteUnlessHeld(PARAM_PID, held.pid, pid, IdText, Counting::COUNTED,
                           [&] { return library.SetPid(handle, pid); });
    const std::string serial = ToAnsi(parameters[PARAM_SERIAL_NUMBER]);
    if (failures.AnyWriteFailed()) {
        writer.HoldBack(PARAM_SERIAL_NUMBER, serial, HeldText(held.serial, PlainText));
    } else {
        writer.WriteUnlessHeld(PARAM_SERIAL_NUMBER, held.serial, serial, PlainText,
                               Counting::COUNTED, [&] {
                                   return library.SetSerialNumber(handle, serial.c_str(),
                                                                  TextLength(serial), ASCII_TEXT);
                               });
    }

    SleepMs(SETTLE_BEFORE_RESET_MS);
    failures.Add(library.Reset(handle));
    failures.Add(library.Close(handle));

    report.outcome =
        failures.AnyFailed() ? ReprogramOutcome::NOT_UPDATED : ReprogramOutcome::UPDATED;
    out << (failures.AnyFailed() ? FAILURE_TEXT : SUCCESS_TEXT) << std::flush;
    return report;
}
