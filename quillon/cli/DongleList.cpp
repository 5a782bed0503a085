// The survey of the bridges and the dongles' product strings, through the process's USB bridge
// library.
#include "quillon/cli/DongleList.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "bridgeupdate/AnsiText.h"
#include "platform/text/ControlEscape.h"
#include "platform/text/WideText.h"
#include "platform/usblink/ProductString.h"
#include "platform/usblink/UsbBridgeLibrary.h"
#include "platform/usbpath/BridgeParts.h"
#include "quillon/cli/CliOutcome.h"
#include "quillon/cli/TextTable.h"
#include "quillon/link/BridgePort.h"

namespace {
// The cell for columns that only a dongle fills.
constexpr const char* NOT_APPLICABLE = "-";
constexpr const char* CURRENT = "current";
constexpr const char* OUT_OF_DATE = "out of date (quillon-cli dongle-update)";
constexpr const char* NO_SERIAL = "unknown (serial number unreadable)";
constexpr const char* NOT_A_BRAMLET = "not a Bramlet: ";
constexpr const char* NO_DONGLE = "no dongle found";
const TableRow HEADING = {"Dongle",  "Serial", "Product",      "Part",
                          "VID:PID", "Path",   "Configuration"};

// A product string as UTF-8; its bytes are characters 0-255, as the chip's strings are read.
std::optional<std::string> ProductString(std::uint32_t index, BridgeProductString kind) {
    std::array<char, BRIDGE_PRODUCT_STRING_SIZE> text{};
    // On failure the caller chooses the fallback: the serial stays absent, and the product becomes
    // UNKNOWN_VALUE.
    if (UsbBridge().GetProductString(index, text.data(), kind) != BRIDGE_SUCCESS) {
        return std::nullopt;
    }
    return ToUtf8(FromAnsi(text.data()));
}

// The cases are checked in order. A non-Bramlet shows its reason. A dongle with no readable serial
// has outOfDate unset and shows NO_SERIAL. Otherwise it shows out of date or current.
std::string ConfigurationText(const BridgeListing& bridge) {
    if (!bridge.number) {
        return NOT_A_BRAMLET + bridge.notBramletReason;
    }
    if (!bridge.outOfDate) {
        return NO_SERIAL;
    }
    return *bridge.outOfDate ? OUT_OF_DATE : CURRENT;
}

bool IsDongle(const BridgeListing& bridge) {
    return bridge.number.has_value();
}
}  // namespace

std::vector<BridgeListing> ListBridges() {
    std::vector<BridgeSighting> sightings;
    // A failed survey counts as an empty bus, so RunList reports no dongle. Sightings written
    // before the failure are dropped.
    if (UsbBridge().SurveyBridges(&sightings) != BRIDGE_SUCCESS) {
        sightings.clear();
    }
    CBridgePort port;
    std::vector<BridgeListing> bridges;
    // Only Bramlet-capable bridges are counted. With sightings [Bramlet, other, Bramlet] the
    // dongles are numbered 1 and 2 and read at library indexes 0 and 1, which matches --device.
    int number = 0;
    for (const BridgeSighting& sighting : sightings) {
        BridgeListing bridge;
        bridge.part = PartNameOf(sighting);
        bridge.vid = UsbIdText(sighting.vid);
        bridge.pid = UsbIdText(sighting.pid);
        bridge.path = sighting.location;
        // The library's devices are the bridges that can be a Bramlet, in the survey's order.
        if (CanBeBramlet(sighting.partNumber)) {
            bridge.number = ++number;
            const auto index = static_cast<std::uint32_t>(number - 1);
            bridge.serial = ProductString(index, BRIDGE_SERIAL_NUMBER);
            bridge.product = ProductString(index, BRIDGE_DESCRIPTION).value_or(UNKNOWN_VALUE);
            if (bridge.serial) {
                // NeedsUpdate takes the 1-based number, and any nonzero answer counts as out of
                // date. It is only asked when the serial was read; otherwise outOfDate stays empty
                // and prints as unknown.
                bridge.outOfDate = port.NeedsUpdate(number) != 0;
            }
        } else {
            // A non-Bramlet keeps no number and is never read through the library, which has no
            // index for it.
            bridge.notBramletText = NotBramletText(sighting);
            bridge.notBramletReason = NotBramletReason(sighting);
        }
        bridges.push_back(std::move(bridge));
    }
    return bridges;
}

nlohmann::ordered_json ListingJson(const std::vector<BridgeListing>& bridges) {
    // Both start as arrays, so an empty group prints as [] and not as null.
    nlohmann::ordered_json dongles = nlohmann::ordered_json::array();
    nlohmann::ordered_json others = nlohmann::ordered_json::array();
    for (const BridgeListing& bridge : bridges) {
        if (IsDongle(bridge)) {
            // An unreadable serial and an unknown out_of_date become JSON null through OrNull.
            dongles.push_back({
                {"number", *bridge.number},
                {"serial", OrNull(bridge.serial)},
                {"product", bridge.product},
                {"part", bridge.part},
                {"vid", bridge.vid},
                {"pid", bridge.pid},
                {"path", bridge.path},
                {"out_of_date", OrNull(bridge.outOfDate)},
            });
        } else {
            others.push_back({
                {"part", bridge.part},
                {"vid", bridge.vid},
                {"pid", bridge.pid},
                {"path", bridge.path},
                {"reason", bridge.notBramletReason},
            });
        }
    }
    return {{"dongles", dongles}, {"other_bridges", others}};
}

int RunList(const CliOptions& options, std::ostream& out, std::ostream& err) {
    const std::vector<BridgeListing> bridges = ListBridges();
    // This decides both whether a table is printed and the exit code.
    const bool dongleFound = std::any_of(bridges.begin(), bridges.end(), IsDongle);
    // JSON is printed even when no dongle is found. The err lines and EXIT_NO_DONGLE below still
    // follow.
    if (options.json) {
        PrintJson(out, ListingJson(bridges));
    } else if (dongleFound) {
        std::vector<TableRow> rows;
        for (const BridgeListing& bridge : bridges) {
            const bool dongle = IsDongle(bridge);
            // Non-dongle rows keep their part, IDs and path, but show "-" in the columns only a
            // dongle fills.
            rows.push_back({dongle ? std::to_string(*bridge.number) : NOT_APPLICABLE,
                            dongle ? bridge.serial.value_or(UNKNOWN_VALUE) : NOT_APPLICABLE,
                            dongle ? bridge.product : NOT_APPLICABLE, bridge.part,
                            bridge.vid + ":" + bridge.pid, bridge.path, ConfigurationText(bridge)});
        }
        PrintTable(out, HEADING, rows);
    }
    // This is reached under --json as well.
    if (!dongleFound) {
        // Without a table, the bridges that are there say why none of them is a dongle.
        err << CLI_PROGRAM << ": " << NO_DONGLE << "\n";
        // Every bridge here is a non-dongle, so each one has a sentence. With an empty bus only
        // the "no dongle found" line is printed.
        for (const BridgeListing& bridge : bridges) {
            err << CLI_PROGRAM << ": " << EscapeControls(bridge.notBramletText) << "\n";
        }
        return EXIT_NO_DONGLE;
    }
    return EXIT_OK;
}
