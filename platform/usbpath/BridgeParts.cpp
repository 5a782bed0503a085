// The table of CP210x parts and whether their configuration is written.
#include "platform/bridgeconfig/BridgeParts.h"

#include <array>

namespace {

constexpr const char* ONE_TIME_PROGRAMMABLE = "its configuration memory is one-time programmable";
constexpr const char* REQUESTS_UNCONFIRMED = "its per-field configuration requests are unconfirmed";
constexpr const char* UNKNOWN = "its configuration memory and requests are unknown";

struct PartEntry {
    std::uint8_t number;
    BridgePart part;
};

constexpr std::array<PartEntry, 9> PARTS = {{
    {PART_CP2101, {"CP2101", nullptr}},
    {PART_CP2102, {"CP2102", nullptr}},
    {PART_CP2103, {"CP2103", nullptr}},
    {PART_CP2104, {"CP2104", ONE_TIME_PROGRAMMABLE}},
    {PART_CP2105, {"CP2105", ONE_TIME_PROGRAMMABLE}},
    {PART_CP2108, {"CP2108", REQUESTS_UNCONFIRMED}},
    // The CP2102N keeps its configuration as one checksummed block of its own layout.
    {PART_CP2102N_QFN28, {"CP2102N", REQUESTS_UNCONFIRMED}},
    {PART_CP2102N_QFN24, {"CP2102N", REQUESTS_UNCONFIRMED}},
    {PART_CP2102N_QFN20, {"CP2102N", REQUESTS_UNCONFIRMED}},
}};

constexpr BridgePart UNKNOWN_PART = {"unknown part", UNKNOWN};

}  // namespace

BridgePart FindBridgePart(std::uint8_t partNumber) {
    for (const PartEntry& entry : PARTS) {
        if (entry.number == partNumber) {
            return entry.part;
        }
    }
    return UNKNOWN_PART;
}
