// Control characters of outside text shown as \xNN, everything else kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/ControlEscape.h"

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

const EscapeCase ESCAPE_CASES[] = {
    {"PlainTextKept", "0020000001 Bramlet", "0020000001 Bramlet"},
    {"TerminalTitle", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
    {"ClearScreen", "\x1B[2J", "\\x1B[2J"},
    {"ForgedLine", "0020\r\nUpdate Successful", "0020\\x0D\\x0AUpdate Successful"},
    {"NulTabAndDelete", std::string("a\0b\tc\x7F", 6), "a\\x00b\\x09c\\x7F"},
    // U+009B is the one-character CSI of terminals that take C1 controls.
    {"C1ControlInUtf8",
     "a\xC2\x9B"
     "2J",
     "a\\x9B2J"},
    {"LoneC1Byte",
     "a\x9B"
     "2J",
     "a\\x9B2J"},
    {"NonControlsKept", "Caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC \xF0\x9F\x94\xA7",
     "Caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC \xF0\x9F\x94\xA7"},
    {"StrayByteAboveC1Kept", "\xE9t\xE9", "\xE9t\xE9"},
    {"CutCharacterLeadKept", "a\xC2", "a\xC2"},
};

class EscapeControlsTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, ShowsControlsAndKeepsTheRest) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(EscapeControls(c.text), c.shown);
    EXPECT_EQ(EscapeControls(c.shown), c.shown) << "escaping twice changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Texts, EscapeControlsTest, testing::ValuesIn(ESCAPE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// nlohmann's dump escapes controls below 0x20 itself; DEL and the C1 controls are left to this.
TEST(EscapeJsonControls, WritesDeleteAndC1ControlsAsUnicodeEscapes) {
    EXPECT_EQ(EscapeJsonControls("{\"serial\": \"a\\u001b\x7F\xC2\x9B\xC2\xA0\xC3\xA9\"}"),
              "{\"serial\": \"a\\u001b\\u007F\\u009B\xC2\xA0\xC3\xA9\"}");
}

}  // namespace
