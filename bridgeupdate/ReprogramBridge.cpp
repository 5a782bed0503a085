// The sequence of configuration calls: checks, writes, reset, and the chip read again.
#include "bridgeupdate/ReprogramBridge.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string_view>

#include "bridgeupdate/AnsiText.h"
#include "bridgeupdate/ChipConfiguration.h"
#include "bridgeupdate/Conversions.h"
#include "bridgeupdate/MessagePattern.h"
#include "platform/clock/Clock.h"
#include "platform/text/ControlEscape.h"
#include "platform/usbpath/BridgeParts.h"

namespace {

// On the console.
constexpr const char* DEVICE_NOT_FOUND_TEXT = "Device not found.\n";
constexpr const char* SUCCESS_TEXT =
    "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n";
constexpr const char* FAILURE_TEXT = "\tUpdate to version 2 unsuccessfull :<\n";
// Before the first write, the chip that is written.
constexpr std::string_view WRITING_DONGLE = "\tDongle at %s\n";

// On the error output; each %s takes one text in order.
constexpr std::string_view NOT_A_BRAMLET = "\t%s\n";
constexpr std::string_view NONE_AT_PLACE = "\tNo dongle at %s: nothing written\n";
constexpr std::string_view SEVERAL_DONGLES =
    "\tMore than one dongle could be meant: nothing written. The dongles:\n";
constexpr std::string_view CANDIDATE_LINE = "\t  %s\n";
constexpr std::string_view HOW_TO_CHOOSE =
    "\tName one with quillon-cli dongle-update --device N (as quillon-cli list numbers them) or "
    "--path PLACE\n";
constexpr std::string_view PLACE_CHANGED =
    "\tThe dongle at %s is at %s now: the bus changed, nothing written\n";
constexpr std::string_view PLACE_UNREAD =
    "\tBridge place on the bus not read (status %s): nothing written\n";
constexpr std::string_view NOT_OPENED = "\tBridge not opened (status %s): nothing written\n";
constexpr std::string_view PART_UNREAD =
    "\tBridge part number not read (status %s): nothing written\n";
constexpr std::string_view PART_REFUSED = "\t%s (part number %s) not written: %s\n";
constexpr std::string_view VALUE_UNREAD =
    "\t%s not read from the bridge (status %s): nothing written\n";
constexpr std::string_view PORT_NOT_WRITABLE =
    "\t[Port] the bridge holds %s, the update asks for %s: this build does not write a port "
    "configuration, as the chip's format for it is unconfirmed; nothing written\n";
constexpr std::string_view POWER_NOT_TAKEN =
    "\t[Bus Power] %s not written (status %s): some chips do not take it\n";
constexpr std::string_view WRITE_FAILED =
    "\t%s %s: write failed (status %s); nothing written after it, no reset\n";
constexpr std::string_view WRITTEN_BEFORE =
    "\tWritten before the failure, the dongle shows them from its next start: %s\n";
constexpr std::string_view NOTHING_WRITTEN = "\tNothing was written before the failure\n";
constexpr std::string_view NOT_WRITTEN = "\tNot written: %s\n";
constexpr std::string_view RESET_FAILED =
    "\tBridge reset failed (status %s); written, not confirmed: %s\n";
constexpr std::string_view NOT_CLOSED = "\tBridge not closed (status %s)\n";
constexpr std::string_view NOT_BACK =
    "\tThe dongle did not come back at %s within %s s of its reset; written, not confirmed: %s\n";
constexpr std::string_view NOT_READ_AGAIN =
    "\tThe dongle came back at %s but could not be read (status %s); written, not confirmed: "
    "%s\n";
constexpr std::string_view READ_BACK_DIFFERS = "\t%s reads back %s after the reset, not %s\n";
constexpr std::string_view LIST_SEPARATOR = ", ";

// Texts go to the library as plain bytes.
constexpr bool ASCII_TEXT = true;

std::string StatusText(int status) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(status & 0xFF));
    return text.data();
}

// The check of the parameters keeps texts within what the chip stores, so a length fits a byte.
std::uint8_t TextLength(const std::string& text) {
    return static_cast<std::uint8_t>(text.size());
}

// One value of the configuration as a run writes it. The power setting is not counted: some chips
// do not take it, so its failure neither stops the run nor decides the outcome.
struct PlannedWrite {
    DeviceParameter section;
    std::string text;
    bool counted;
    std::function<int()> send;
};

// The writes in the order they are sent; the serial number last.
std::vector<PlannedWrite> PlanWrites(const DeviceParameters& parameters,
                                     IBridgeConfigLibrary& library, BridgeConfigHandle handle) {
    const std::uint8_t power = BusPowerValue(ToAnsi(parameters[PARAM_BUS_POWER]));
    const std::uint16_t version = DeviceVersionValue(ToAnsi(parameters[PARAM_DEVICE_VERSION]));
    const std::string product = ToAnsi(parameters[PARAM_PRODUCT_STRING]);
    const std::uint16_t vid = UsbIdValue(ToAnsi(parameters[PARAM_VID]));
    const std::uint16_t pid = UsbIdValue(ToAnsi(parameters[PARAM_PID]));
    const std::string serial = ToAnsi(parameters[PARAM_SERIAL_NUMBER]);
    IBridgeConfigLibrary* chip = &library;
    return {
        {PARAM_BUS_POWER, PowerText(power), false,
         [=] { return chip->SetMaxPower(handle, power); }},
        {PARAM_DEVICE_VERSION, VersionText(version), true,
         [=] { return chip->SetDeviceVersion(handle, version); }},
        {PARAM_PRODUCT_STRING, product, true,
         [=] {
             return chip->SetProductString(handle, product.c_str(), TextLength(product),
                                           ASCII_TEXT);
         }},
        {PARAM_PORT, PortConfigText(FIXED_PORT_CONFIG), true,
         [=] { return chip->SetPortConfig(handle, &FIXED_PORT_CONFIG); }},
        {PARAM_VID, IdText(vid), true, [=] { return chip->SetVid(handle, vid); }},
        {PARAM_PID, IdText(pid), true, [=] { return chip->SetPid(handle, pid); }},
        {PARAM_SERIAL_NUMBER, serial, true,
         [=] {
             return chip->SetSerialNumber(handle, serial.c_str(), TextLength(serial), ASCII_TEXT);
         }},
    };
}

std::string ValueText(const ValueReport& value) {
    return std::string(SectionName(value.section)) + " " + EscapeControls(value.wanted);
}

// "[Device Version] 2.0, [PID] EA61" for the values of report that action befell.
std::string ValueList(const ReprogramReport& report, ValueAction action) {
    std::string list;
    for (const ValueReport& value : report.values) {
        if (value.action == action) {
            list += list.empty() ? std::string() : std::string(LIST_SEPARATOR);
            list += ValueText(value);
        }
    }
    return list;
}

// One run on one device: every check, then the writes, the reset and the confirmation.
class CReprogramRun {
public:
    CReprogramRun(const DeviceParameters& parameters, IBridgeConfigLibrary& library,
                  std::ostream& err, ReprogramReport& report)
        : parameters(parameters), library(library), err(err), report(report) {}

    // Whether the chip now holds every value asked for.
    bool Run() {
        if (!Check()) {
            return false;
        }
        if (!WriteAll()) {
            library.Close(handle);
            ReportFailedWrite();
            return false;
        }
        if (ValueList(report, ValueAction::WRITTEN).empty()) {
            // Everything was held already, as read from the chip just now.
            library.Close(handle);
            return true;
        }
        return ResetAndConfirm();
    }

private:
    // Refuses the run before the first write: the reason goes to err, the chip is closed again.
    bool Refuse(const std::string& reason) {
        if (handle != INVALID_CONFIG_HANDLE) {
            library.Close(handle);
            handle = INVALID_CONFIG_HANDLE;
        }
        err << reason;
        return false;
    }

    bool Check() {
        std::array<char, CONFIG_PRODUCT_STRING_SIZE> place{};
        const int placed =
            library.GetProductString(report.deviceIndex, place.data(), CONFIG_RETURN_FULL_PATH);
        if (placed != CONFIG_SUCCESS) {
            return Refuse(FillPattern(PLACE_UNREAD, {StatusText(placed)}));
        }
        location = place.data();
        if (location != report.dongle.place) {
            return Refuse(FillPattern(
                PLACE_CHANGED, {EscapeControls(report.dongle.place), EscapeControls(location)}));
        }
        const int opened = library.Open(report.deviceIndex, &handle);
        if (opened != CONFIG_SUCCESS) {
            handle = INVALID_CONFIG_HANDLE;
            return Refuse(FillPattern(NOT_OPENED, {StatusText(opened)}));
        }
        std::uint8_t partNumber = 0;
        const int partRead = library.GetPartNumber(handle, &partNumber);
        if (partRead != CONFIG_SUCCESS) {
            return Refuse(FillPattern(PART_UNREAD, {StatusText(partRead)}));
        }
        if (const BridgePart part = FindBridgePart(partNumber); part.refusal != nullptr) {
            return Refuse(
                FillPattern(PART_REFUSED, {part.name, StatusText(partNumber), part.refusal}));
        }
        const ChipReading reading = ReadChipConfiguration(library, handle, report.deviceIndex);
        if (reading.status != CONFIG_SUCCESS) {
            return Refuse(FillPattern(VALUE_UNREAD,
                                      {SectionName(reading.failed), StatusText(reading.status)}));
        }
        held = reading.values;
        const std::string port = PortConfigText(FIXED_PORT_CONFIG);
        if (held[PARAM_PORT] != port && !library.WritesPortConfig()) {
            return Refuse(FillPattern(PORT_NOT_WRITABLE, {held[PARAM_PORT], port}));
        }
        return true;
    }

    // Sends the writes of the values the chip does not hold; false after a counted one failed.
    bool WriteAll() {
        bool stopped = false;
        for (const PlannedWrite& write : PlanWrites(parameters, library, handle)) {
            ValueReport value{write.section,     write.text,     held[write.section],
                              ValueAction::HELD, CONFIG_SUCCESS, std::nullopt};
            if (held[write.section] == write.text) {
                value.action = ValueAction::HELD;
            } else if (stopped) {
                value.action = ValueAction::HELD_BACK;
            } else {
                value.status = write.send();
                value.action =
                    value.status == CONFIG_SUCCESS ? ValueAction::WRITTEN : ValueAction::FAILED;
                if (value.action == ValueAction::FAILED && !write.counted) {
                    err << FillPattern(POWER_NOT_TAKEN, {write.text, StatusText(value.status)});
                }
                stopped = value.action == ValueAction::FAILED && write.counted;
            }
            report.values.push_back(value);
        }
        return !stopped;
    }

    void ReportFailedWrite() {
        for (const ValueReport& value : report.values) {
            if (value.action == ValueAction::FAILED && value.section != PARAM_BUS_POWER) {
                err << FillPattern(WRITE_FAILED,
                                   {SectionName(value.section), EscapeControls(value.wanted),
                                    StatusText(value.status)});
            }
        }
        const std::string written = ValueList(report, ValueAction::WRITTEN);
        err << (written.empty() ? std::string(NOTHING_WRITTEN)
                                : FillPattern(WRITTEN_BEFORE, {written}));
        if (const std::string notWritten = ValueList(report, ValueAction::HELD_BACK);
            !notWritten.empty()) {
            err << FillPattern(NOT_WRITTEN, {notWritten});
        }
    }

    bool ResetAndConfirm() {
        const std::string written = ValueList(report, ValueAction::WRITTEN);
        SleepMs(SETTLE_BEFORE_RESET_MS);
        const int reset = library.Reset(handle);
        const int closed = library.Close(handle);
        if (reset != CONFIG_SUCCESS) {
            err << FillPattern(RESET_FAILED, {StatusText(reset), written});
            return false;
        }
        if (closed != CONFIG_SUCCESS) {
            err << FillPattern(NOT_CLOSED, {StatusText(closed)});
            return false;
        }
        const std::optional<std::uint32_t> index = FindAgain();
        if (!index) {
            err << FillPattern(NOT_BACK, {EscapeControls(location),
                                          std::to_string(REAPPEAR_WAIT_MS / 1000), written});
            return false;
        }
        BridgeConfigHandle again = INVALID_CONFIG_HANDLE;
        int status = library.Open(*index, &again);
        ChipReading reading;
        if (status == CONFIG_SUCCESS) {
            reading = ReadChipConfiguration(library, again, *index);
            library.Close(again);
            status = reading.status;
        }
        if (status != CONFIG_SUCCESS) {
            err << FillPattern(NOT_READ_AGAIN,
                               {EscapeControls(location), StatusText(status), written});
            return false;
        }
        return Confirm(reading.values);
    }

    // The device at the place the chip was programmed at, once it is listed there again.
    std::optional<std::uint32_t> FindAgain() {
        const std::int64_t deadline = TheClock().NowMillis() + REAPPEAR_WAIT_MS;
        for (;;) {
            std::uint32_t count = 0;
            if (library.GetNumDevices(&count) == CONFIG_SUCCESS) {
                for (std::uint32_t index = 0; index < count; ++index) {
                    std::array<char, CONFIG_PRODUCT_STRING_SIZE> place{};
                    if (library.GetProductString(index, place.data(), CONFIG_RETURN_FULL_PATH) ==
                            CONFIG_SUCCESS &&
                        location == place.data()) {
                        return index;
                    }
                }
            }
            if (TheClock().NowMillis() >= deadline) {
                return std::nullopt;
            }
            SleepMs(REAPPEAR_POLL_MS);
        }
    }

    // Whether every value written or held reads back as asked; err names each one that does not.
    bool Confirm(const ChipConfiguration& readBack) {
        bool confirmed = true;
        for (ValueReport& value : report.values) {
            value.readBack = readBack[value.section];
            const bool kept =
                value.action == ValueAction::HELD || value.action == ValueAction::WRITTEN;
            if (kept && *value.readBack != value.wanted) {
                err << FillPattern(READ_BACK_DIFFERS,
                                   {SectionName(value.section), EscapeControls(*value.readBack),
                                    EscapeControls(value.wanted)});
                confirmed = false;
            }
        }
        return confirmed;
    }

    const DeviceParameters& parameters;
    IBridgeConfigLibrary& library;
    std::ostream& err;
    ReprogramReport& report;
    BridgeConfigHandle handle = INVALID_CONFIG_HANDLE;
    std::string location;
    ChipConfiguration held;
};

// The bridges that were found but are not a Bramlet, so that "Device not found." is not all the
// technician learns.
void NameOtherBridges(IBridgeConfigLibrary& library, std::ostream& err) {
    std::vector<BridgeSighting> bridges;
    if (library.SurveyBridges(&bridges) != CONFIG_SUCCESS) {
        return;
    }
    for (const BridgeSighting& bridge : bridges) {
        if (const std::string text = NotBramletText(bridge); !text.empty()) {
            err << FillPattern(NOT_A_BRAMLET, {EscapeControls(text)});
        }
    }
}

}  // namespace

ReprogramReport ReprogramBridge(const DeviceParameters& parameters, IBridgeConfigLibrary& library,
                                std::ostream& out, std::ostream& err, std::ostream& announce,
                                const DongleChoice& choice) {
    ReprogramReport report;
    const ChosenDongle chosen = ChooseDongle(library, choice);
    if (chosen.outcome == ChoiceOutcome::SEVERAL) {
        report.outcome = ReprogramOutcome::CHOICE_NEEDED;
        report.candidates = chosen.candidates;
        err << SEVERAL_DONGLES;
        for (const DongleCandidate& candidate : chosen.candidates) {
            err << FillPattern(CANDIDATE_LINE, {CandidateText(candidate)});
        }
        err << HOW_TO_CHOOSE << std::flush;
        out << FAILURE_TEXT << std::flush;
        return report;
    }
    if (chosen.outcome != ChoiceOutcome::CHOSEN) {
        out << DEVICE_NOT_FOUND_TEXT << std::flush;
        if (chosen.outcome == ChoiceOutcome::GONE) {
            err << FillPattern(NONE_AT_PLACE, {EscapeControls(*choice.place)});
        }
        NameOtherBridges(library, err);
        err << std::flush;
        return report;
    }
    report.deviceIndex = chosen.dongle.index;
    report.dongle = chosen.dongle;
    announce << FillPattern(WRITING_DONGLE, {CandidateText(chosen.dongle)}) << std::flush;
    const bool updated = CReprogramRun(parameters, library, err, report).Run();
    report.outcome = updated ? ReprogramOutcome::UPDATED : ReprogramOutcome::NOT_UPDATED;
    err << std::flush;
    out << (updated ? SUCCESS_TEXT : FAILURE_TEXT) << std::flush;
    return report;
}
