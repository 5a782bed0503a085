// Reading the dongles' product strings through the process's USB bridge library.
#include "quillon/cli/DongleList.h"

#include <array>
#include <ostream>

#include "bridgeupdate/AnsiText.h"
#include "platform/text/WideText.h"
#include "platform/usblink/UsbBridgeLibrary.h"
#include "quillon/cli/CliOutcome.h"
#include "quillon/cli/TextTable.h"
#include "quillon/link/BridgePort.h"

namespace {
constexpr const char* UNKNOWN = "?";
constexpr const char* CURRENT = "current";
constexpr const char* OUT_OF_DATE = "out of date (quillon-cli dongle-update)";
constexpr const char* NO_SERIAL = "unknown (serial number unreadable)";
const TableRow HEADING = {"Dongle", "Serial", "Product", "VID:PID", "Path", "Configuration"};

// A product string as UTF-8; its bytes are characters 0-255, as the chip's strings are read.
std::optional<std::string> ProductString(std::uint32_t index, BridgeProductString kind) {
    std::array<char, BRIDGE_PRODUCT_STRING_SIZE> text{};
    if (UsbBridge().GetProductString(index, text.data(), kind) != BRIDGE_SUCCESS) {
        return std::nullopt;
    }
    return ToUtf8(FromAnsi(text.data()));
}

std::string ConfigurationText(const DongleListing& dongle) {
    if (!dongle.outOfDate) {
        return NO_SERIAL;
    }
    return *dongle.outOfDate ? OUT_OF_DATE : CURRENT;
}
}  // namespace

std::vector<DongleListing> ListDongles() {
    CBridgePort port;
    std::vector<DongleListing> dongles;
    const int count = port.GetDeviceCount();
    for (int number = 1; number <= count; ++number) {
        const auto index = static_cast<std::uint32_t>(number - 1);
        DongleListing dongle;
        dongle.number = number;
        dongle.serial = ProductString(index, BRIDGE_SERIAL_NUMBER);
        dongle.product = ProductString(index, BRIDGE_DESCRIPTION).value_or(UNKNOWN);
        dongle.vid = ProductString(index, BRIDGE_VID).value_or(UNKNOWN);
        dongle.pid = ProductString(index, BRIDGE_PID).value_or(UNKNOWN);
        dongle.path = ProductString(index, BRIDGE_LINK_NAME).value_or(UNKNOWN);
        if (dongle.serial) {
            dongle.outOfDate = port.NeedsUpdate(number) != 0;
        }
        dongles.push_back(std::move(dongle));
    }
    return dongles;
}

nlohmann::ordered_json ListingJson(const std::vector<DongleListing>& dongles) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DongleListing& dongle : dongles) {
        list.push_back({
            {"number", dongle.number},
            {"serial", OrNull(dongle.serial)},
            {"product", dongle.product},
            {"vid", dongle.vid},
            {"pid", dongle.pid},
            {"path", dongle.path},
            {"out_of_date", OrNull(dongle.outOfDate)},
        });
    }
    return {{"dongles", list}};
}

int RunList(const CliOptions& options, std::ostream& out, std::ostream& err) {
    const std::vector<DongleListing> dongles = ListDongles();
    if (options.json) {
        PrintJson(out, ListingJson(dongles));
    } else if (!dongles.empty()) {
        std::vector<TableRow> rows;
        for (const DongleListing& dongle : dongles) {
            rows.push_back({std::to_string(dongle.number), dongle.serial.value_or(UNKNOWN),
                            dongle.product, dongle.vid + ":" + dongle.pid, dongle.path,
                            ConfigurationText(dongle)});
        }
        PrintTable(out, HEADING, rows);
    }
    if (dongles.empty()) {
        err << CLI_PROGRAM << ": no dongle found\n";
        return EXIT_NO_DONGLE;
    }
    return EXIT_OK;
}
