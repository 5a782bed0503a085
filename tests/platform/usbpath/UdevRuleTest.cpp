// The udev rule in packaging/ grants exactly the identities the programs look for: a dongle the
// programs count must be reachable without root, and nothing else should be.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "platform/usbpath/BridgeUsbIds.h"

namespace {

using IdPairs = std::set<std::pair<std::uint16_t, std::uint16_t>>;

// The VID:PID pairs the rule's lines match: ATTR{idVendor}=="v", ATTR{idProduct}=="p|q|...".
IdPairs Granted(const std::string& rules) {
    static const std::regex LINE(
        R"re(ATTR\{idVendor\}=="([0-9a-fA-F]{4})",\s*ATTR\{idProduct\}=="([0-9a-fA-F|]+)")re");
    IdPairs granted;
    std::istringstream lines(rules);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.starts_with("#") || !std::regex_search(line, match, LINE)) {
            continue;
        }
        const auto vid = static_cast<std::uint16_t>(std::stoul(match[1], nullptr, 16));
        std::istringstream products(match[2]);
        for (std::string pid; std::getline(products, pid, '|');) {
            granted.insert({vid, static_cast<std::uint16_t>(std::stoul(pid, nullptr, 16))});
        }
    }
    return granted;
}

TEST(UdevRule, GrantsExactlyTheIdentitiesTheProgramsLookFor) {
    std::ifstream file(UDEV_RULE_PATH);
    ASSERT_TRUE(file) << UDEV_RULE_PATH;
    std::ostringstream rules;
    rules << file.rdbuf();

    IdPairs lookedFor;
    for (const UsbId& id : BRIDGE_USB_IDS) {
        lookedFor.insert({id.vid, id.pid});
    }
    EXPECT_EQ(Granted(rules.str()), lookedFor);
}

// The reading of the rule itself: a pair missing from it, or one too many, shows.
TEST(UdevRule, ReadingFindsEveryPairOfALine) {
    EXPECT_EQ(Granted("# ATTR{idVendor}==\"1234\", ATTR{idProduct}==\"0001\"\n"
                      "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60|EA61\", MODE=\"0660\"\n"),
              (IdPairs{{0x10C4, 0xEA60}, {0x10C4, 0xEA61}}));
}

}  // namespace
