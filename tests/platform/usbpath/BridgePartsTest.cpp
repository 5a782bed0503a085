// The part table every USB library decides by: which bridges can be a Bramlet, which are
// written, and how a bridge that is not a Bramlet is named.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/usbpath/BridgeParts.h"

namespace {

struct PartCase {
    std::optional<std::uint8_t> part;
    bool bramlet;
    bool written;
    const char* notBramletText;  // at "1-3"
};

// Test names show the case, not its bytes.
void PrintTo(const PartCase& c, std::ostream* os) {
    *os << (c.part ? std::to_string(*c.part) : "unread");
}

class BridgePartTest : public testing::TestWithParam<PartCase> {};

TEST_P(BridgePartTest, DecidesBramletWrittenAndName) {
    const PartCase& c = GetParam();
    EXPECT_EQ(CanBeBramlet(c.part), c.bramlet);
    if (c.part) {
        EXPECT_EQ(FindBridgePart(*c.part).refusal == nullptr, c.written);
    }
    EXPECT_EQ(NotBramletText({"1-3", 0x10C4, 0xEA60, c.part}), c.notBramletText);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, BridgePartTest,
    testing::Values(PartCase{0x01, false, false, "CP2101 at 1-3: no GPIO, not a Bramlet"},
                    PartCase{0x02, false, false, "CP2102 at 1-3: no GPIO, not a Bramlet"},
                    PartCase{0x03, true, true, ""}, PartCase{0x04, true, false, ""},
                    PartCase{0x05, false, false, "CP2105 at 1-3: more than one UART, not a Bramlet"},
                    PartCase{0x08, false, false, "CP2108 at 1-3: more than one UART, not a Bramlet"},
                    PartCase{0x20, true, false, ""}, PartCase{0x22, true, false, ""},
                    PartCase{0x7F, false, false,
                             "CP210x bridge at 1-3: unknown part number 0x7F, not a Bramlet"},
                    PartCase{std::nullopt, false, false,
                             "CP210x bridge at 1-3: part number not read, not a Bramlet"}));

}  // namespace
