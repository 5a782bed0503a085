// Reading and checking deviceparameters.txt.
#include "bridgeupdate/DeviceParameters.h"

#include "bridgeupdate/AnsiText.h"
#include "bridgeupdate/ChipConfiguration.h"
#include "bridgeupdate/Conversions.h"
#include "bridgeupdate/MessagePattern.h"
#include "platform/bridgeconfig/BridgeConfigLibrary.h"
#include "platform/text/ControlEscape.h"
#include "platform/textfile/TextFile.h"
#include "platform/usbpath/BridgeUsbIds.h"

namespace {

// Section names in matching order; a line is the section of the first name found in it.
constexpr std::array<std::string_view, PARAM_COUNT> SECTION_NAMES = {
    "[VID]",  "[PID]", "[Product String]", "[Serial Number]", "[Bus Power]", "[Device Version]",
    "[Port]",
};

// Why a value is refused; each %s takes the next text.
constexpr std::string_view MISSING = "%s is missing";
constexpr std::string_view MALFORMED = "%s is malformed (its value line needs a '?' first)";
constexpr std::string_view FOREIGN_IDS =
    "[VID] [PID] %s:%s is not an identity the programs and the udev rule look for (%s): the "
    "dongle could not be found again";
constexpr std::string_view TEXT_TOO_LONG = "%s is longer than the %s characters the chip stores";
constexpr std::string_view POWER_TOO_HIGH =
    "[Bus Power] %s asks for more than the 500 mA a USB device may draw (at most %s)";
constexpr std::string_view POWER_NEGATIVE = "[Bus Power] %s is below 0";
constexpr std::string_view ID_OUT_OF_RANGE =
    "%s %s is outside 0 to FFFF, what a USB identifier holds";

// The highest USB vendor or product identifier.
constexpr std::int32_t MAX_USB_ID = 0xFFFF;

std::string KnownIds() {
    std::string list;
    for (const UsbId& id : BRIDGE_USB_IDS) {
        list += (list.empty() ? "" : ", ") + IdText(id.vid) + ":" + IdText(id.pid);
    }
    return list;
}

// Reads the next line, cut to the longest line the file may hold. Returns whether it was cut.
bool ReadCutLine(CTextFile& file, std::string& line) {
    file.ReadLine(line);
    return file.LineWasCut();
}

int FindSection(std::string_view line) {
    for (std::size_t which = 0; which < PARAM_COUNT; ++which) {
        if (line.find(SECTION_NAMES[which]) != std::string_view::npos) {
            return static_cast<int>(which);
        }
    }
    return -1;
}

// A value line holding a '?' is well-formed: the value is the line without its first character,
// whatever that character is.
std::u16string ValueOf(std::string_view valueLine, bool wasCut) {
    if (wasCut || valueLine.find('?') == std::string_view::npos) {
        return std::u16string(INVALID_MARK);
    }
    return FromAnsi(valueLine.substr(1));
}

}  // namespace

std::string_view SectionName(DeviceParameter which) {
    return SECTION_NAMES[which];
}

bool ReadDeviceParameters(const std::string& path, DeviceParameters& parameters) {
    CTextFile file(MAX_LINE_LENGTH);
    if (!file.Open(path)) {
        return false;
    }
    // A read that meets the end of the file still hands on what it got, so a last line without a
    // line end counts, and a section line at the very end gets an empty (malformed) value line.
    std::string line;
    while (!file.AtEnd()) {
        ReadCutLine(file, line);
        const int which = FindSection(line);
        if (which < 0) {
            continue;
        }
        const bool wasCut = ReadCutLine(file, line);
        parameters.values[which] = ValueOf(line, wasCut);
        parameters.present[which] = true;
    }
    return true;
}

std::optional<std::string> ParameterRefusal(const DeviceParameters& parameters) {
    for (std::size_t which = 0; which < PARAM_COUNT; ++which) {
        const auto section = static_cast<DeviceParameter>(which);
        if (!parameters.present[which]) {
            return FillPattern(MISSING, {SectionName(section)});
        }
        if (parameters.values[which].find(INVALID_MARK) != std::u16string::npos) {
            return FillPattern(MALFORMED, {SectionName(section)});
        }
    }
    // A number that does not fit what the chip holds is refused, never cut to fit: the chip would
    // be given a value that is not the file's.
    for (const DeviceParameter section : {PARAM_VID, PARAM_PID}) {
        const std::int32_t id = HexToLong(ToAnsi(parameters[section]));
        if (id < 0 || id > MAX_USB_ID) {
            return FillPattern(ID_OUT_OF_RANGE,
                               {SectionName(section), EscapeControls(ToAnsi(parameters[section]))});
        }
    }
    const std::int32_t power = DecimalToInt(ToAnsi(parameters[PARAM_BUS_POWER]));
    if (power < 0) {
        return FillPattern(POWER_NEGATIVE, {std::to_string(power)});
    }
    if (power > CONFIG_MAX_POWER) {
        return FillPattern(POWER_TOO_HIGH,
                           {std::to_string(power), std::to_string(CONFIG_MAX_POWER)});
    }
    // Each character of a value is one byte of the file, so its length is the text's length.
    const std::uint16_t vid = UsbIdValue(ToAnsi(parameters[PARAM_VID]));
    const std::uint16_t pid = UsbIdValue(ToAnsi(parameters[PARAM_PID]));
    if (!IsBridgeUsbId(vid, pid)) {
        return FillPattern(FOREIGN_IDS, {IdText(vid), IdText(pid), KnownIds()});
    }
    const std::array<std::pair<DeviceParameter, std::size_t>, 2> texts = {{
        {PARAM_PRODUCT_STRING, CONFIG_MAX_PRODUCT_LENGTH},
        {PARAM_SERIAL_NUMBER, CONFIG_MAX_SERIAL_LENGTH},
    }};
    for (const auto& [section, limit] : texts) {
        if (parameters[section].size() > limit) {
            return FillPattern(TEXT_TOO_LONG, {SectionName(section), std::to_string(limit)});
        }
    }
    return std::nullopt;
}

bool CheckDeviceParameters(const DeviceParameters& parameters) {
    return !ParameterRefusal(parameters).has_value();
}
