// The USB trace lines the fake transports cannot reach: a bridge whose strings or part number could
// not be read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/usbtrace/UsbTraceLines.h"

namespace {

TEST(UsbTraceLines, BridgeLineLeavesOutWhatCouldNotBeRead) {
    struct Case {
        std::optional<std::uint8_t> part;
        std::optional<std::u16string> product;
        std::optional<std::u16string> serial;
        std::string line;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "bridge 2-1.3 10C4:EA63"},
        {0x20, u"", std::nullopt, "bridge 2-1.3 10C4:EA63 part=20 product="},
        {std::nullopt, std::nullopt, u"00 1", "bridge 2-1.3 10C4:EA63 serial=00\\x201"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BridgeLine("2-1.3", 0x10C4, 0xEA63, c.part, c.product, c.serial), c.line);
    }
}

}  // namespace
