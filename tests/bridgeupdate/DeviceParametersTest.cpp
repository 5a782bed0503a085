// Reading deviceparameters.txt: section and value lines, malformed values, line ends, long lines;
// and the check that refuses incomplete or unsafe parameters.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "bridgeupdate/DeviceParameters.h"
#include "tests/bridgeupdate/CaseTerms.h"
#include "tests/support/TempDir.h"

namespace {

// Each case writes content as the whole parameters file and checks one section of the result.
// Several cases share a content and differ only in the section they look at, so one file can show
// both that a section is read and that another stays absent.
struct ReadCase {
    const char* name;
    std::string content;
    DeviceParameter section;
    // Empty: the section must stay absent.
    std::optional<std::u16string> expected;
};

// Test names show the case, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

// This is 255 characters with no line end. Put before "[VID]", it places the section name at
// character 256 of one line. That is past the 255 a line may hold: a '?' and 254 characters are
// kept, while a '?' and 255 read as Invalid. So [VID] must stay absent.
const std::string LONG_TAIL(255, 'x');

// These cases fix the rules below. A value line with no '?' reads as "Invalid", and one with a '?'
// anywhere loses its first character, whatever it is. A section name counts anywhere on its line,
// but only the first on that line. The line after a section is always taken as its value line,
// even when it names a section itself.
const ReadCase READ_CASES[] = {
    {"Plain", "[VID]\n?10C4\n", PARAM_VID, u"10C4"},
    {"FirstCharacterDropped", "[VID]\n10C4?\n", PARAM_VID, u"0C4?"},
    {"PrefixKept", "[VID]\n?0x10C4\n", PARAM_VID, u"0x10C4"},
    {"LaterMarksKept", "[VID]\n?a?b\n", PARAM_VID, u"a?b"},
    {"OnlyMarkIsEmptyValue", "[VID]\n?\n", PARAM_VID, u""},
    {"NoMarkIsInvalid", "[VID]\n10C4\n", PARAM_VID, u"Invalid"},
    {"TextAroundName", "x[VID]y\n?1\n", PARAM_VID, u"1"},
    {"VidBeforePortOnOneLine", "[Port] [VID]\n?1\n", PARAM_VID, u"1"},
    {"OnlyFirstNameOfLineCounts", "[Port] [VID]\n?1\n", PARAM_PORT, std::nullopt},
    {"SectionAsValueLine", "[VID]\n[PID]\n?2\n", PARAM_VID, u"Invalid"},
    {"SectionAsValueLineNotRecognised", "[VID]\n[PID]\n?2\n", PARAM_PID, std::nullopt},
    {"LastOccurrenceWins", "[VID]\n?1\n[VID]\n?2\n", PARAM_VID, u"2"},
    {"MalformedLastOccurrenceWins", "[VID]\n?1\n[VID]\nbad\n", PARAM_VID, u"Invalid"},
    {"SectionLastWithoutLineEnd", "[VID]\n?1\n[PID]", PARAM_PID, u"Invalid"},
    {"SectionLastWithLineEnd", "[VID]\n?1\n[PID]\n", PARAM_PID, u"Invalid"},
    {"LastLineWithoutLineEnd", "[PID]\n?EA61", PARAM_PID, u"EA61"},
    {"CarriageReturnLineFeed", "[VID]\r\n?10C4\r\n[PID]\r\n?EA61\r\n", PARAM_PID, u"EA61"},
    {"NotesIgnored", "Bramlet\n\n[Unknown]\n?9\n[Serial Number]\n?0021234\n", PARAM_SERIAL_NUMBER,
     u"0021234"},
    {"BytesKeptOnePerCharacter", "[Product String]\n?Caf\xE9\n", PARAM_PRODUCT_STRING,
     u"Caf\u00E9"},
    {"LongestValueLineKept", "[Serial Number]\n?" + std::string(254, 'A') + "\n",
     PARAM_SERIAL_NUMBER, std::u16string(254, u'A')},
    {"OverlongValueLineInvalid", "[Serial Number]\n?" + std::string(255, 'A') + "\n",
     PARAM_SERIAL_NUMBER, u"Invalid"},
    // The tail of an overlong line is dropped, never read as a line of its own.
    {"OverlongLineTailDropped", LONG_TAIL + "[VID]\n?5\n", PARAM_VID, std::nullopt},
};

class ReadDeviceParametersTest : public testing::TestWithParam<ReadCase> {};

// Presence and value are checked apart because an absent section and a present empty one both read
// as an empty string. value_or turns the absent case into that same empty string.
TEST_P(ReadDeviceParametersTest, SetsSectionValue) {
    const ReadCase& c = GetParam();
    CTempDir dir;
    DeviceParameters parameters;
    // This is asserted, not expected: every case here is a readable file, so after a failed read
    // the values compared below mean nothing.
    ASSERT_TRUE(ReadDeviceParameters(dir.Put(DEVICE_PARAMETERS_FILE, c.content), parameters));
    EXPECT_EQ(parameters.present[c.section], c.expected.has_value());
    EXPECT_EQ(parameters[c.section], c.expected.value_or(u""));
}

// Cases are named after their name field, which gtest accepts only when it holds letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReadDeviceParametersTest, testing::ValuesIn(READ_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Neither path opens as a file: the first names a file the empty directory lacks, and the second
// names the directory itself. A value set before the reads survives both.
TEST(ReadDeviceParameters, FileThatCannotBeOpenedLeavesValuesUntouched) {
    CTempDir dir;
    DeviceParameters parameters;
    parameters.values[PARAM_VID] = u"10C4";
    EXPECT_FALSE(ReadDeviceParameters((dir.Path() / DEVICE_PARAMETERS_FILE).string(), parameters));
    EXPECT_FALSE(ReadDeviceParameters(dir.Path().string(), parameters));
    EXPECT_EQ(parameters[PARAM_VID], u"10C4");
}

struct CheckCase {
    const char* name;
    // The good file with this text replaced.
    std::string from;
    std::string to;
    std::string refusal;  // empty when the values may be written
};

// Test names show the case, not its bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

// This is the shared tail of the refusal for an identity outside the three listed. Each case puts
// the VID and PID before it as four hex digits, so an empty VID, a VID of 0 and a PID that is not
// hex all show as 0000.
const std::string FOREIGN =
    " is not an identity the programs and the udev rule look for "
    "(10C4:EA60, 10C4:EA61, 10C4:EA63): the dongle could not be found "
    "again";

// Each case swaps only the first occurrence of from in GOOD_FILE, so "?Bramlet" hits the product
// string, as the refusal naming [Product String] shows. In PowerWhoseLowByteFits, 506 has the low
// byte 506 - 256 = 250, the highest power allowed, yet it must still be refused.
const CheckCase CHECK_CASES[] = {
    {"Complete", "", "", ""},
    {"EmptyValueOfTextSection", "?Bramlet", "?", ""},
    {"MalformedPort", "?0\n", "0\n", "[Port] is malformed (its value line needs a '?' first)"},
    {"InvalidMarkInsideValue", "?Bramlet", "?Invalid unit",
     "[Product String] is malformed (its value line needs a '?' first)"},
    {"InvalidMarkIsCaseSensitive", "?Bramlet", "?invalid unit", ""},
    {"SectionMissing", "[Bus Power]\n?50\n", "", "[Bus Power] is missing"},
    // Only the identities the programs and the udev rule look for: any other would lose the
    // dongle.
    {"FactoryDefaultPid", "?EA61", "?EA60", ""},
    {"WindowsUpdatePid", "?EA61", "?0xea63", ""},
    {"VidZero", "?10C4", "?0", "[VID] [PID] 0000:EA61" + FOREIGN},
    {"VidEmpty", "?10C4", "?", "[VID] [PID] 0000:EA61" + FOREIGN},
    {"ForeignVid", "?10C4", "?1234", "[VID] [PID] 1234:EA61" + FOREIGN},
    {"UnknownPid", "?EA61", "?EA62", "[VID] [PID] 10C4:EA62" + FOREIGN},
    {"MultiUartPid", "?EA61", "?EA70", "[VID] [PID] 10C4:EA70" + FOREIGN},
    // A number is refused, never cut to what the chip holds: ?710C4 would otherwise write 10C4.
    {"VidBeyond16Bits", "?10C4", "?710C4",
     "[VID] 710C4 is outside 0 to FFFF, what a USB identifier holds"},
    {"PidBeyond16Bits", "?EA61", "?10000",
     "[PID] 10000 is outside 0 to FFFF, what a USB identifier holds"},
    {"NegativeVid", "?10C4", "?-EF3C",
     "[VID] -EF3C is outside 0 to FFFF, what a USB identifier holds"},
    {"PidNotHex", "?EA61", "?xyz", "[VID] [PID] 10C4:0000" + FOREIGN},
    // The chip stores at most 126 characters of product string and 63 of serial number.
    {"LongestProductString", "?Bramlet", "?" + std::string(126, 'P'), ""},
    {"ProductStringTooLong", "?Bramlet", "?" + std::string(127, 'P'),
     "[Product String] is longer than the 126 characters the chip stores"},
    {"LongestSerialNumber", "?0020001", "?" + std::string(63, '0'), ""},
    {"SerialNumberTooLong", "?0020001", "?" + std::string(64, '0'),
     "[Serial Number] is longer than the 63 characters the chip stores"},
    // bMaxPower counts 2 mA: 250 is the 500 mA a USB 2.0 device may draw. Cut to its low byte,
    // 300 would write 44 and -6 would write 250.
    {"HighestPower", "?50", "?250", ""},
    {"NoPower", "?50", "?0", ""},
    {"PowerTooHigh", "?50", "?251",
     "[Bus Power] 251 asks for more than the 500 mA a USB device may draw (at most 250)"},
    {"PowerAboveAByte", "?50", "?300",
     "[Bus Power] 300 asks for more than the 500 mA a USB device may draw (at most 250)"},
    {"PowerWhoseLowByteFits", "?50", "?506",
     "[Bus Power] 506 asks for more than the 500 mA a USB device may draw (at most 250)"},
    {"NegativePower", "?50", "?-6", "[Bus Power] -6 is below 0"},
};

class CheckDeviceParametersTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckDeviceParametersTest, DecidesWhetherValuesMayBeWritten) {
    const CheckCase& c = GetParam();
    std::string content = GOOD_FILE;
    // An empty from keeps GOOD_FILE unchanged, which is what the Complete case needs.
    if (!c.from.empty()) {
        const std::size_t at = content.find(c.from);
        // A from that is not found would leave the good file in place and pass any case expecting
        // no refusal.
        ASSERT_NE(at, std::string::npos);
        content.replace(at, c.from.size(), c.to);
    }
    CTempDir dir;
    DeviceParameters parameters;
    ASSERT_TRUE(ReadDeviceParameters(dir.Put(DEVICE_PARAMETERS_FILE, content), parameters));
    // Both entry points must agree: the refusal text, or an empty string when there is none, and
    // the yes/no answer, true exactly when there is no refusal.
    EXPECT_EQ(ParameterRefusal(parameters).value_or(""), c.refusal);
    EXPECT_EQ(CheckDeviceParameters(parameters), c.refusal.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, CheckDeviceParametersTest, testing::ValuesIn(CHECK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckDeviceParameters, EmptyFileRefused) {
    CTempDir dir;
    DeviceParameters parameters;
    ASSERT_TRUE(ReadDeviceParameters(dir.Put(DEVICE_PARAMETERS_FILE, ""), parameters));
    // An empty file lacks every section, yet the refusal names only [VID]: one section, not a
    // list.
    EXPECT_EQ(ParameterRefusal(parameters), "[VID] is missing");
}

}  // namespace
