// The text of trace lines: escaping alone and among fields, the host's text of link bytes, hex.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/usbtrace/TraceText.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TraceText, FieldEscapingAlsoHidesSpaces) {
    struct Case {
        std::string text;
        std::string asText;
        std::string asField;
    };
    const Case cases[] = {
        {"Bramlet Dongle", "Bramlet Dongle", "Bramlet\\x20Dongle"},
        {"a\\b\r\n", "a\\\\b\\r\\n", "a\\\\b\\r\\n"},
        {std::string("\x00\x80 ~", 4), "\\x00\\x80 ~", "\\x00\\x80\\x20~"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeTraceText(c.text), c.asText) << c.asField;
        EXPECT_EQ(EscapeTraceField(c.text), c.asField) << c.asField;
    }
}

// The link sends every byte complemented: a raw 0x00 on the wire is the host's 0xFF.
TEST(TraceText, HostTextComplementsEveryByteBack) {
    const std::pair<Bytes, std::string> cases[] = {
        {{0xA4, 0x9C, 0x92, 0x9B, 0xA2}, "[cmd]"},
        {{0x00, 0xFF, 0xF5, 0x80}, std::string("\xFF\x00\x0A\x7F", 4)},
        {{}, ""},
    };
    for (const auto& [wire, text] : cases) {
        EXPECT_EQ(HostText(wire), text);
    }
}

TEST(TraceText, HexIsTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(HexText(Bytes{0x00, 0x0A, 0xE1, 0xFF}), "000AE1FF");
    EXPECT_EQ(HexText(Bytes{}), "");
}

}  // namespace
