// The sequence of configuration calls: checks, writes, reset, and the chip read again.
#include "bridgeupdate/ReprogramBridge.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string_view>
#include <utility>

#include "bridgeupdate/AnsiText.h"
#include "bridgeupdate/ChipConfiguration.h"
#include "bridgeupdate/ConfigStatusText.h"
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

// On the error output; each %s takes one text in order. A status is written in words with its
// number and name (ConfigStatusText).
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
    "\tBridge place on the bus not read: %s; nothing written\n";
constexpr std::string_view IN_USE = "\tThe dongle at %s is %s: nothing written\n";
constexpr std::string_view NOT_CLAIMED =
    "\tThe dongle at %s was not claimed: %s; nothing written\n";
constexpr std::string_view NOT_OPENED = "\tBridge not opened: %s; nothing written\n";
constexpr std::string_view PART_UNREAD = "\tBridge part number not read: %s; nothing written\n";
constexpr std::string_view PART_REFUSED = "\t%s (part number %s) not written: %s\n";
constexpr std::string_view LOCK_UNREAD = "\tBridge lock byte not read: %s; nothing written\n";
constexpr std::string_view LOCKED =
    "\t%s configuration is locked (lock byte %s, unlocked reads 0xFF): a locked chip takes no "
    "new configuration; nothing written\n";
constexpr std::string_view VALUE_UNREAD = "\t%s not read from the bridge: %s; nothing written\n";
constexpr std::string_view PORT_NOT_WRITABLE =
    "\t[Port] the bridge holds %s, the update asks for %s: this build does not write a port "
    "configuration, as the chip's format for it is unconfirmed; nothing written\n";
constexpr std::string_view WRITE_FAILED =
    "\t%s %s: write failed: %s; nothing written after it, no reset\n";
constexpr std::string_view WRITE_UNANSWERED =
    "\t%s %s: %s, so it may have been stored: the next read of the dongle tells; nothing "
    "written after it, no reset\n";
constexpr std::string_view WRITTEN_BEFORE =
    "\tWritten before the failure, the dongle shows them from its next start: %s\n";
constexpr std::string_view CONFIRMED_BEFORE = "\tWritten and read back before the failure: %s\n";
constexpr std::string_view NOTHING_WRITTEN = "\tNothing was written before the failure\n";
constexpr std::string_view NOT_WRITTEN = "\tNot written: %s\n";
constexpr std::string_view RESET_FAILED = "\tBridge reset failed: %s; written, not confirmed: %s\n";
constexpr std::string_view NOT_CLOSED = "\tBridge not closed: %s\n";
constexpr std::string_view NOT_BACK =
    "\tThe dongle did not come back at %s within %s s of its reset; written, not confirmed: %s\n";
constexpr std::string_view TWO_AT_PLACE =
    "\tMore than one chip is listed at %s after the reset, so none of them is known to be the "
    "dongle; written, not confirmed: %s\n";
constexpr std::string_view NOT_READ_AGAIN =
    "\tThe dongle came back at %s but could not be read: %s; written, not confirmed: %s\n";
constexpr std::string_view READ_BACK_DIFFERS = "\t%s reads back %s after the reset, not %s\n";
constexpr std::string_view SERIAL_HELD_BACK =
    "\t[Serial Number] %s not written: it marks the dongle as current, and the values before it "
    "are not all confirmed\n";
constexpr std::string_view NOT_REOPENED =
    "\tThe dongle was not opened again for its serial number: %s; [Serial Number] %s not "
    "written\n";
constexpr std::string_view LIST_SEPARATOR = ", ";

std::string ByteText(std::uint8_t byte) {
    std::array<char, sizeof "0xFF"> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(byte));
    return text.data();
}

// The check of the parameters keeps texts within what the chip stores, so a length fits a byte.
std::uint8_t TextLength(const std::string& text) {
    return static_cast<std::uint8_t>(text.size());
}

// One value of the configuration as a run writes it.
struct PlannedWrite {
    DeviceParameter section;
    std::string text;
    std::function<int(BridgeConfigHandle)> send;
};

// The writes of the first phase in the order they are sent: everything but the serial number.
std::vector<PlannedWrite> PlanFirstPhase(const DeviceParameters& parameters,
                                         IBridgeConfigLibrary& library) {
    const std::uint8_t power = BusPowerValue(ToAnsi(parameters[PARAM_BUS_POWER]));
    const std::uint16_t version = DeviceVersionValue(ToAnsi(parameters[PARAM_DEVICE_VERSION]));
    const std::string product = ToAnsi(parameters[PARAM_PRODUCT_STRING]);
    const std::uint16_t vid = UsbIdValue(ToAnsi(parameters[PARAM_VID]));
    const std::uint16_t pid = UsbIdValue(ToAnsi(parameters[PARAM_PID]));
    IBridgeConfigLibrary* chip = &library;
    return {
        {PARAM_BUS_POWER, PowerText(power),
         [=](BridgeConfigHandle handle) { return chip->SetMaxPower(handle, power); }},
        {PARAM_DEVICE_VERSION, VersionText(version),
         [=](BridgeConfigHandle handle) { return chip->SetDeviceVersion(handle, version); }},
        {PARAM_PRODUCT_STRING, product,
         [=](BridgeConfigHandle handle) {
             return chip->SetProductString(handle, product.c_str(), TextLength(product),
                                           ASCII_TEXT);
         }},
        {PARAM_PORT, PortConfigText(FIXED_PORT_CONFIG),
         [=](BridgeConfigHandle handle) {
             return chip->SetPortConfig(handle, &FIXED_PORT_CONFIG);
         }},
        {PARAM_VID, IdText(vid),
         [=](BridgeConfigHandle handle) { return chip->SetVid(handle, vid); }},
        {PARAM_PID, IdText(pid),
         [=](BridgeConfigHandle handle) { return chip->SetPid(handle, pid); }},
    };
}

// The second phase: the serial number, the mark that the dongle is current.
PlannedWrite PlanSecondPhase(const DeviceParameters& parameters, IBridgeConfigLibrary& library) {
    const std::string serial = ToAnsi(parameters[PARAM_SERIAL_NUMBER]);
    IBridgeConfigLibrary* chip = &library;
    return {PARAM_SERIAL_NUMBER, serial, [=](BridgeConfigHandle handle) {
                return chip->SetSerialNumber(handle, serial.c_str(), TextLength(serial),
                                             ASCII_TEXT);
            }};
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

// One run on one device: every check, then the two phases of writes, each with its reset and
// confirmation. The dongle's claim is held from the first check to the end of the run.
class CReprogramRun {
public:
    CReprogramRun(const DeviceParameters& parameters, IBridgeConfigLibrary& library,
                  std::ostream& err, ReprogramReport& report)
        : parameters(parameters), library(library), err(err), report(report) {}
    ~CReprogramRun() {
        if (claimed) {
            library.ReleaseDongle();
        }
    }
    CReprogramRun(const CReprogramRun&) = delete;
    CReprogramRun& operator=(const CReprogramRun&) = delete;

    // Whether the chip now holds every value asked for.
    bool Run() {
        if (!Check()) {
            return false;
        }
        const PlannedWrite serial = PlanSecondPhase(parameters, library);
        const bool serialHeld = held[PARAM_SERIAL_NUMBER] == serial.text;
        if (!WritePhase(PlanFirstPhase(parameters, library))) {
            HoldBack(serial);
            ReportFailedWrite();
            return false;
        }
        if (serialHeld) {
            // Read back with the others.
            report.values.push_back(Settled(serial, ValueAction::HELD, CONFIG_SUCCESS));
        }
        if (!ValueList(report, ValueAction::WRITTEN).empty() && !ResetAndConfirm()) {
            if (!serialHeld) {
                HoldBack(serial);
                err << FillPattern(SERIAL_HELD_BACK, {EscapeControls(serial.text)});
            }
            return false;
        }
        if (serialHeld) {
            if (handle != INVALID_CONFIG_HANDLE) {
                // Everything was held already, as read from the chip just now.
                library.Close(handle);
                handle = INVALID_CONFIG_HANDLE;
            }
            return true;
        }
        if (handle == INVALID_CONFIG_HANDLE && !Reopen(serial)) {
            return false;
        }
        if (!WritePhase({serial})) {
            ReportFailedWrite();
            return false;
        }
        return ResetAndConfirm();
    }

    bool InUse() const { return inUse; }

private:
    ValueReport Settled(const PlannedWrite& write, ValueAction action, int status) const {
        return {write.section, write.text, held[write.section], action, status, std::nullopt};
    }

    // Refuses the run before the first write: the reason goes to err, the chip is closed again.
    bool Refuse(const std::string& reason) {
        if (handle != INVALID_CONFIG_HANDLE) {
            library.Close(handle);
            handle = INVALID_CONFIG_HANDLE;
        }
        err << reason;
        return false;
    }

    // A claim or an open that failed: in use by another program, or the status.
    bool RefuseUnclaimed(std::string_view pattern, int status) {
        if (const std::optional<std::string> holder = library.OpenRefusedInUse()) {
            inUse = true;
            return Refuse(FillPattern(IN_USE, {EscapeControls(location), *holder}));
        }
        return Refuse(pattern == NOT_CLAIMED ? FillPattern(NOT_CLAIMED, {EscapeControls(location),
                                                                         ConfigStatusText(status)})
                                             : FillPattern(pattern, {ConfigStatusText(status)}));
    }

    // What one attempt at holding and opening the chosen dongle came to.
    enum class Attempt { DONE, REFUSED, SHIFTED };

    // Holds and opens the chosen dongle. The library counts dongles by index, and another
    // dongle's reset shifts the indexes, so the dongle is looked up by its place again until its
    // claim and its open handle are both confirmed there, within REAPPEAR_WAIT_MS.
    bool HoldAndOpen() {
        location = report.dongle.place;
        library.KeepToPlace(location);
        const std::int64_t deadline = TheClock().NowMillis() + REAPPEAR_WAIT_MS;
        for (;;) {
            const Attempt attempt = TryHoldAndOpen();
            if (attempt != Attempt::SHIFTED) {
                return attempt == Attempt::DONE;
            }
            if (TheClock().NowMillis() >= deadline) {
                if (unreached.has_value()) {
                    return RefuseUnclaimed(unreached->pattern, unreached->status);
                }
                return Refuse(seen.empty() ? FillPattern(NONE_AT_PLACE, {EscapeControls(location)})
                                           : FillPattern(PLACE_CHANGED, {EscapeControls(location),
                                                                         EscapeControls(seen)}));
            }
            SleepMs(REAPPEAR_POLL_MS);
            if (const std::vector<std::uint32_t> found = ListedAtPlace(); found.size() == 1) {
                report.deviceIndex = found.front();
            }
        }
    }

    // Whether a claim or an open that failed is looked for again: a device not found means the
    // index named another dongle or none when the library was asked (it keeps to the dongle's
    // place), the same for an index that no longer names the place. Unreached records the failure
    // when the place is listed there all the same, for the reason given once the wait is over.
    bool LookAgain(std::uint32_t index, std::string_view pattern, int status) {
        const bool atPlace = StillAtPlace(index);
        if (status == CONFIG_DEVICE_NOT_FOUND && atPlace) {
            unreached = Unreached{pattern, status};
        }
        return status == CONFIG_DEVICE_NOT_FOUND || !atPlace;
    }

    Attempt TryHoldAndOpen() {
        unreached.reset();
        const std::uint32_t index = report.deviceIndex;
        std::array<char, CONFIG_PRODUCT_STRING_SIZE> place{};
        const int placed = library.GetProductString(index, place.data(), CONFIG_RETURN_FULL_PATH);
        if (placed != CONFIG_SUCCESS && placed != CONFIG_DEVICE_NOT_FOUND) {
            Refuse(FillPattern(PLACE_UNREAD, {ConfigStatusText(placed)}));
            return Attempt::REFUSED;
        }
        seen = placed == CONFIG_SUCCESS ? std::string(place.data()) : std::string();
        if (seen != location) {
            return Attempt::SHIFTED;
        }
        const int holding = library.HoldDongle(index);
        if (holding != CONFIG_SUCCESS) {
            if (LookAgain(index, NOT_CLAIMED, holding)) {
                return Attempt::SHIFTED;
            }
            RefuseUnclaimed(NOT_CLAIMED, holding);
            return Attempt::REFUSED;
        }
        claimed = true;
        if (const std::optional<std::string> heldPlace = library.HeldPlace();
            heldPlace != location) {
            seen = heldPlace.value_or("");
            library.ReleaseDongle();  // another dongle's: it is not kept from its own program
            claimed = false;
            return Attempt::SHIFTED;
        }
        const int opened = library.Open(index, &handle);
        if (opened != CONFIG_SUCCESS) {
            handle = INVALID_CONFIG_HANDLE;
            if (LookAgain(index, NOT_OPENED, opened)) {
                return Attempt::SHIFTED;
            }
            RefuseUnclaimed(NOT_OPENED, opened);
            return Attempt::REFUSED;
        }
        if (const std::optional<std::string> openedPlace = library.OpenedPlace(handle);
            openedPlace != location) {
            seen = openedPlace.value_or("");
            library.Close(handle);
            handle = INVALID_CONFIG_HANDLE;
            return Attempt::SHIFTED;
        }
        return Attempt::DONE;
    }

    // Whether the library lists the dongle's place at index now.
    bool StillAtPlace(std::uint32_t index) {
        std::array<char, CONFIG_PRODUCT_STRING_SIZE> place{};
        return library.GetProductString(index, place.data(), CONFIG_RETURN_FULL_PATH) ==
                   CONFIG_SUCCESS &&
               location == place.data();
    }

    // Opens the dongle again after a reset at the index it was found at, or, when that index
    // has moved to another dongle meanwhile, at the one its place has now, within
    // REAPPEAR_WAIT_MS. Only a handle confirmed at the dongle's place is kept. A device not found
    // is the bus moving under the open (another dongle leaving at its reset), never the dongle's
    // own answer, so it is looked for again until the wait is over.
    int OpenAgain(BridgeConfigHandle* opened) {
        const std::int64_t deadline = TheClock().NowMillis() + REAPPEAR_WAIT_MS;
        for (;;) {
            int status = library.Open(report.deviceIndex, opened);
            if (status == CONFIG_SUCCESS) {
                if (library.OpenedPlace(*opened) == location) {
                    return status;
                }
                library.Close(*opened);
                status = CONFIG_DEVICE_NOT_FOUND;
            } else if (status != CONFIG_DEVICE_NOT_FOUND && StillAtPlace(report.deviceIndex)) {
                *opened = INVALID_CONFIG_HANDLE;
                return status;
            }
            *opened = INVALID_CONFIG_HANDLE;
            if (TheClock().NowMillis() >= deadline) {
                return status;
            }
            SleepMs(REAPPEAR_POLL_MS);
            if (const std::vector<std::uint32_t> found = ListedAtPlace(); found.size() == 1) {
                report.deviceIndex = found.front();
            }
        }
    }

    bool Check() {
        if (!HoldAndOpen()) {
            return false;
        }
        std::uint8_t partNumber = 0;
        const int partRead = library.GetPartNumber(handle, &partNumber);
        if (partRead != CONFIG_SUCCESS) {
            return Refuse(FillPattern(PART_UNREAD, {ConfigStatusText(partRead)}));
        }
        const BridgePart part = FindBridgePart(partNumber);
        if (part.refusal != nullptr) {
            return Refuse(
                FillPattern(PART_REFUSED, {part.name, ByteText(partNumber), part.refusal}));
        }
        std::uint8_t lock = 0;
        const int lockRead = library.GetLockByte(handle, &lock);
        if (lockRead != CONFIG_SUCCESS) {
            return Refuse(FillPattern(LOCK_UNREAD, {ConfigStatusText(lockRead)}));
        }
        if (lock != CONFIG_UNLOCKED) {
            return Refuse(FillPattern(LOCKED, {part.name, ByteText(lock)}));
        }
        const ChipReading reading = ReadChipConfiguration(library, handle);
        if (reading.status != CONFIG_SUCCESS) {
            return Refuse(FillPattern(
                VALUE_UNREAD, {SectionName(reading.failed), ConfigStatusText(reading.status)}));
        }
        held = reading.values;
        const std::string port = PortConfigText(FIXED_PORT_CONFIG);
        if (held[PARAM_PORT] != port && !library.WritesPortConfig()) {
            return Refuse(FillPattern(PORT_NOT_WRITABLE, {held[PARAM_PORT], port}));
        }
        return true;
    }

    // Sends the writes of the values the chip does not hold. After the first one that fails or
    // is not answered, nothing more is written and the chip is closed.
    bool WritePhase(const std::vector<PlannedWrite>& writes) {
        bool stopped = false;
        for (const PlannedWrite& write : writes) {
            if (held[write.section] == write.text) {
                report.values.push_back(Settled(write, ValueAction::HELD, CONFIG_SUCCESS));
            } else if (stopped) {
                report.values.push_back(Settled(write, ValueAction::HELD_BACK, CONFIG_SUCCESS));
            } else {
                const int status = write.send(handle);
                const ValueAction action = status == CONFIG_SUCCESS     ? ValueAction::WRITTEN
                                           : status == CONFIG_TIMED_OUT ? ValueAction::MAY_BE_STORED
                                                                        : ValueAction::FAILED;
                report.values.push_back(Settled(write, action, status));
                stopped = action != ValueAction::WRITTEN;
            }
        }
        if (stopped) {
            library.Close(handle);
            handle = INVALID_CONFIG_HANDLE;
        }
        return !stopped;
    }

    void ReportFailedWrite() {
        for (const ValueReport& value : report.values) {
            if (value.action == ValueAction::FAILED || value.action == ValueAction::MAY_BE_STORED) {
                err << FillPattern(
                    value.action == ValueAction::FAILED ? WRITE_FAILED : WRITE_UNANSWERED,
                    {SectionName(value.section), EscapeControls(value.wanted),
                     ConfigStatusText(value.status)});
            }
        }
        const std::string written = ValueList(report, ValueAction::WRITTEN);
        err << (written.empty()
                    ? std::string(NOTHING_WRITTEN)
                    : FillPattern(confirmed ? CONFIRMED_BEFORE : WRITTEN_BEFORE, {written}));
        if (const std::string notWritten = ValueList(report, ValueAction::HELD_BACK);
            !notWritten.empty()) {
            err << FillPattern(NOT_WRITTEN, {notWritten});
        }
    }

    // The serial number after a first phase that failed or was not confirmed: not written.
    void HoldBack(const PlannedWrite& serial) {
        report.values.push_back(Settled(
            serial,
            held[PARAM_SERIAL_NUMBER] == serial.text ? ValueAction::HELD : ValueAction::HELD_BACK,
            CONFIG_SUCCESS));
    }

    // Opens the chip again after the first phase's reset, at the index it was found at.
    bool Reopen(const PlannedWrite& serial) {
        const int opened = OpenAgain(&handle);
        if (opened == CONFIG_SUCCESS) {
            return true;
        }
        handle = INVALID_CONFIG_HANDLE;
        report.values.push_back(Settled(serial, ValueAction::HELD_BACK, CONFIG_SUCCESS));
        err << FillPattern(NOT_REOPENED, {ConfigStatusText(opened), EscapeControls(serial.text)});
        return false;
    }

    // Resets the chip, finds it again at its place and reads it: whether every value so far
    // reads back as asked. The handle is closed afterwards.
    bool ResetAndConfirm() {
        const std::string written = ValueList(report, ValueAction::WRITTEN);
        SleepMs(SETTLE_BEFORE_RESET_MS);
        const int reset = library.Reset(handle);
        const int closed = library.Close(handle);
        handle = INVALID_CONFIG_HANDLE;
        if (reset != CONFIG_SUCCESS) {
            err << FillPattern(RESET_FAILED, {ConfigStatusText(reset), written});
            return false;
        }
        if (closed != CONFIG_SUCCESS) {
            err << FillPattern(NOT_CLOSED, {ConfigStatusText(closed)});
            return false;
        }
        const std::vector<std::uint32_t> found = FindAgain();
        if (found.empty()) {
            err << FillPattern(NOT_BACK, {EscapeControls(location),
                                          std::to_string(REAPPEAR_WAIT_MS / 1000), written});
            return false;
        }
        if (found.size() > 1) {
            err << FillPattern(TWO_AT_PLACE, {EscapeControls(location), written});
            return false;
        }
        report.deviceIndex = found.front();
        BridgeConfigHandle again = INVALID_CONFIG_HANDLE;
        int status = OpenAgain(&again);
        ChipReading reading;
        if (status == CONFIG_SUCCESS) {
            reading = ReadChipConfiguration(library, again);
            library.Close(again);
            status = reading.status;
        }
        if (status != CONFIG_SUCCESS) {
            err << FillPattern(NOT_READ_AGAIN,
                               {EscapeControls(location), ConfigStatusText(status), written});
            return false;
        }
        confirmed = Confirm(reading.values);
        return confirmed;
    }

    // The devices listed at the place the chip was programmed at, once exactly one is listed
    // there again. Two at one place is a listing torn by other dongles' resets (one left and one
    // came back during the pass, so the count held): asked again until the wait is over.
    std::vector<std::uint32_t> FindAgain() {
        const std::int64_t deadline = TheClock().NowMillis() + REAPPEAR_WAIT_MS;
        for (;;) {
            const std::vector<std::uint32_t> found = ListedAtPlace();
            if (found.size() == 1 || TheClock().NowMillis() >= deadline) {
                return found;
            }
            SleepMs(REAPPEAR_POLL_MS);
        }
    }

    // The devices listed at the dongle's place now, as indexes the library's other operations
    // take: the bridges that can be a Bramlet, counted in one survey of the bus, so that a dongle
    // coming or going meanwhile cannot show one place twice or shift the places after it.
    std::vector<std::uint32_t> ListedAtPlace() {
        std::vector<BridgeSighting> bridges;
        std::vector<std::uint32_t> found;
        if (library.SurveyBridges(&bridges) != CONFIG_SUCCESS) {
            return found;
        }
        std::uint32_t index = 0;
        for (const BridgeSighting& bridge : bridges) {
            if (!CanBeBramlet(bridge.partNumber)) {
                continue;
            }
            if (bridge.location == location) {
                found.push_back(index);
            }
            ++index;
        }
        return found;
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
    std::string location;  // the chosen dongle's place
    std::string seen;      // where the library last put its index: listed, held or opened
    ChipConfiguration held;
    bool claimed = false;
    bool inUse = false;
    // The claim or open that last failed at the dongle's place with the device not found.
    struct Unreached {
        std::string_view pattern;
        int status;
    };
    std::optional<Unreached> unreached;
    bool confirmed = false;  // a reset and read back confirmed what was written so far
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

// A bridge whose part could not be read while another program holds its place (the place the run
// was told to look at, if any): the dongle that program writes or resets, in use rather than
// missing. Its place and who holds it.
std::optional<std::pair<std::string, std::string>> HeldUnreadBridge(IBridgeConfigLibrary& library,
                                                                    const DongleChoice& choice) {
    std::vector<BridgeSighting> bridges;
    if (library.SurveyBridges(&bridges) != CONFIG_SUCCESS) {
        return std::nullopt;
    }
    for (const BridgeSighting& bridge : bridges) {
        if (bridge.partNumber || (choice.place && *choice.place != bridge.location)) {
            continue;
        }
        if (std::optional<std::string> holder = library.PlaceHeldBy(bridge.location)) {
            return std::pair(bridge.location, std::move(*holder));
        }
    }
    return std::nullopt;
}

}  // namespace

ReprogramReport ReprogramBridge(const DeviceParameters& parameters, IBridgeConfigLibrary& library,
                                std::ostream& out, std::ostream& err, std::ostream& announce,
                                const DongleChoice& choice) {
    ReprogramReport report;
    ChosenDongle chosen = ChooseDongle(library, choice);
    // A dongle named by its place can be missing from one listing while the bus re-enumerates
    // another dongle after its reset: it is looked for again, as after a reset of its own.
    const std::int64_t deadline = TheClock().NowMillis() + REAPPEAR_WAIT_MS;
    while (chosen.outcome == ChoiceOutcome::GONE && TheClock().NowMillis() < deadline) {
        SleepMs(REAPPEAR_POLL_MS);
        chosen = ChooseDongle(library, choice);
    }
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
        if (const auto held = HeldUnreadBridge(library, choice)) {
            report.outcome = ReprogramOutcome::IN_USE;
            err << FillPattern(IN_USE, {EscapeControls(held->first), held->second}) << std::flush;
            out << FAILURE_TEXT << std::flush;
            return report;
        }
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
    bool updated = false;
    {
        CReprogramRun run(parameters, library, err, report);
        updated = run.Run();
        report.outcome = updated       ? ReprogramOutcome::UPDATED
                         : run.InUse() ? ReprogramOutcome::IN_USE
                                       : ReprogramOutcome::NOT_UPDATED;
    }
    err << std::flush;
    out << (updated ? SUCCESS_TEXT : FAILURE_TEXT) << std::flush;
    return report;
}
