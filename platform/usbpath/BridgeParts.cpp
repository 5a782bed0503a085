// The table of CP210x parts: whether each can be a Bramlet and whether its configuration is
// written.
#include "platform/usbpath/BridgeParts.h"

#include <array>
#include <cstdio>

namespace {

constexpr const char* NO_GPIO = "no GPIO";
constexpr const char* MULTI_UART = "more than one UART";
constexpr const char* UNKNOWN = "unknown part number";

constexpr const char* NOT_A_BRAMLET = "it is not a Bramlet";
constexpr const char* ONE_TIME_PROGRAMMABLE = "its configuration memory is one-time programmable";
constexpr const char* WHOLE_BLOCK_ONLY =
    "it takes its configuration only as one checksummed block, not value by value";
constexpr const char* REQUESTS_UNCONFIRMED = "its per-field configuration requests are unconfirmed";
constexpr const char* UNKNOWN_MEMORY = "its configuration memory and requests are unknown";

// A bridge whose part is not known is named by its family.
constexpr const char* FAMILY_NAME = "CP210x bridge";
constexpr const char* UNREAD_PART = "part number not read";
constexpr const char* NOT_A_BRAMLET_SUFFIX = ", not a Bramlet";

struct PartEntry {
    std::uint8_t number;
    BridgePart part;
};

constexpr std::array<PartEntry, 9> PARTS = {{
    {PART_CP2101, {"CP2101", NO_GPIO, NOT_A_BRAMLET}},
    {PART_CP2102, {"CP2102", NO_GPIO, NOT_A_BRAMLET}},
    {PART_CP2103, {"CP2103", nullptr, nullptr}},
    {PART_CP2104, {"CP2104", nullptr, ONE_TIME_PROGRAMMABLE}},
    {PART_CP2105, {"CP2105", MULTI_UART, ONE_TIME_PROGRAMMABLE}},
    {PART_CP2108, {"CP2108", MULTI_UART, REQUESTS_UNCONFIRMED}},
    {PART_CP2102N_QFN28, {"CP2102N", nullptr, WHOLE_BLOCK_ONLY}},
    {PART_CP2102N_QFN24, {"CP2102N", nullptr, WHOLE_BLOCK_ONLY}},
    {PART_CP2102N_QFN20, {"CP2102N", nullptr, WHOLE_BLOCK_ONLY}},
}};

constexpr BridgePart UNKNOWN_PART = {"unknown part", UNKNOWN, UNKNOWN_MEMORY};

}  // namespace

BridgePart FindBridgePart(std::uint8_t partNumber) {
    for (const PartEntry& entry : PARTS) {
        if (entry.number == partNumber) {
            return entry.part;
        }
    }
    return UNKNOWN_PART;
}

bool CanBeBramlet(std::optional<std::uint8_t> partNumber) {
    return partNumber.has_value() && FindBridgePart(*partNumber).notBramlet == nullptr;
}

bool IsKnownPart(std::uint8_t partNumber) {
    return FindBridgePart(partNumber).notBramlet != UNKNOWN;
}

std::string PartNameOf(const BridgeSighting& bridge) {
    return bridge.partNumber && IsKnownPart(*bridge.partNumber)
               ? FindBridgePart(*bridge.partNumber).name
               : FAMILY_NAME;
}

std::string NotBramletReason(const BridgeSighting& bridge) {
    if (CanBeBramlet(bridge.partNumber)) {
        return {};
    }
    if (!bridge.partNumber) {
        return UNREAD_PART;
    }
    std::string reason = FindBridgePart(*bridge.partNumber).notBramlet;
    if (!IsKnownPart(*bridge.partNumber)) {
        char number[sizeof " 0xFF"];
        std::snprintf(number, sizeof number, " 0x%02X", static_cast<unsigned>(*bridge.partNumber));
        reason += number;
    }
    return reason;
}

std::string NotBramletText(const BridgeSighting& bridge) {
    if (CanBeBramlet(bridge.partNumber)) {
        return {};
    }
    return PartNameOf(bridge) + " at " + bridge.location + ": " + NotBramletReason(bridge) +
           NOT_A_BRAMLET_SUFFIX;
}
