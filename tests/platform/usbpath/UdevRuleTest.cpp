// The udev rule in packaging/ grants exactly the identities the programs look for: a dongle the
// programs count must be reachable without root, and nothing else should be. Also the reading of
// rule lines that doctor applies to whatever rules a machine holds.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/usbpath/UdevRule.h"

namespace {

TEST(UdevRule, GrantsExactlyTheIdentitiesTheProgramsLookFor) {
    std::ifstream file(UDEV_RULE_PATH);
    ASSERT_TRUE(file) << UDEV_RULE_PATH;
    std::ostringstream rules;
    rules << file.rdbuf();

    EXPECT_EQ(GrantedUsbIds(rules.str()), LookedForUsbIds());
}

// The reading of the rule itself: a pair missing from it, or one too many, shows.
TEST(UdevRule, ReadingFindsEveryPairOfALine) {
    EXPECT_EQ(GrantedUsbIds("# ATTR{idVendor}==\"1234\", ATTR{idProduct}==\"0001\"\n"
                            "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60|EA61\", "
                            "MODE=\"0660\"\n"),
              (UsbIdPairs{{0x10C4, 0xEA60}, {0x10C4, 0xEA61}}));
}

struct RuleLineCase {
    const char* name;
    const char* rules;
    UsbIdPairs granted;
};

void PrintTo(const RuleLineCase& c, std::ostream* os) {
    *os << c.name;
}

// Rules other people write: other spellings grant, and what names no single pair grants nothing,
// whatever the file holds (never an exception).
const RuleLineCase RULE_LINE_CASES[] = {
    {"ProductFirst",
     "ATTR{idProduct}==\"ea60\", ATTR{idVendor}==\"10c4\", MODE=\"0666\"",
     {{0x10C4, 0xEA60}}},
    {"AttrsWithSpaces",
     "SUBSYSTEMS==\"usb\", ATTRS{idVendor} == \"10c4\",ATTRS{idProduct}==\"ea63\"",
     {{0x10C4, 0xEA63}}},
    {"ContinuedLine",
     "ATTR{idVendor}==\"10c4\", \\\n  ATTR{idProduct}==\"ea61\", GROUP=\"plugdev\"",
     {{0x10C4, 0xEA61}}},
    {"CommentAfterBlanks", "   # ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60\"", {}},
    {"NotEqualMatchesOthers", "ATTR{idVendor}!=\"10c4\", ATTR{idProduct}==\"ea60\"", {}},
    {"GlobNamesNoPair",
     "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea6*|ea63\"",
     {{0x10C4, 0xEA63}}},
    {"EmptyAlternatives", "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"||\"", {}},
    {"FiveDigits", "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea600\"", {}},
    {"UnclosedQuote", "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60", {}},
    {"VendorOnly", "ATTR{idVendor}==\"10c4\", MODE=\"0666\"", {}},
    {"OtherKeyEndingAlike", "XATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60\"", {}},
    {"BrlttyStyle", "ENV{PRODUCT}==\"10c4/ea60/*\", GOTO=\"brltty_usb_run\"", {}},
};

class UdevRuleLines : public testing::TestWithParam<RuleLineCase> {};

TEST_P(UdevRuleLines, GrantOnlyWhatTheyName) {
    EXPECT_EQ(GrantedUsbIds(GetParam().rules), GetParam().granted);
}

INSTANTIATE_TEST_SUITE_P(Cases, UdevRuleLines, testing::ValuesIn(RULE_LINE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UdevRule, IdentitiesAreNamedWithTheirVendorOnce) {
    EXPECT_EQ(UsbIdPairsText(LookedForUsbIds()), "10c4:ea60, ea61, ea63");
    EXPECT_EQ(UsbIdPairsText({{0x10C4, 0xEA60}, {0x1234, 0x0001}, {0x1234, 0x0002}}),
              "10c4:ea60, 1234:0001, 0002");
    EXPECT_EQ(UsbIdPairsText({}), "");
}

}  // namespace
