// Fuzzes the reading of udev rules that doctor applies to whatever a machine's rule folders hold:
// no crash on any text, and the pairs read come back unchanged from rule lines that name them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/Require.h"
#include "platform/usbpath/UdevRule.h"

namespace {

std::string Hex4(std::uint16_t value) {
    char text[sizeof "ffff"];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

// One line per vendor, its products as alternatives, as the packaged rule writes them.
std::string RuleLines(const UsbIdPairs& ids) {
    std::map<std::uint16_t, std::vector<std::uint16_t>> products;
    for (const auto& [vid, pid] : ids) {
        products[vid].push_back(pid);
    }
    std::string rules;
    for (const auto& [vid, pids] : products) {
        std::string alternatives;
        for (const std::uint16_t pid : pids) {
            alternatives += (alternatives.empty() ? "" : "|") + Hex4(pid);
        }
        rules += "ATTR{idVendor}==\"" + Hex4(vid) + "\", ATTR{idProduct}==\"" + alternatives +
                 "\", MODE=\"0660\"\n";
    }
    return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view rules(reinterpret_cast<const char*>(data), size);
    const UsbIdPairs granted = GrantedUsbIds(rules);
    Require(GrantedUsbIds(RuleLines(granted)) == granted, "pairs read come back from their lines");
    UsbIdPairsText(granted);
    return 0;
}
