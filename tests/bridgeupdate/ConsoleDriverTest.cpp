// The console dialogue on the virtual clock (texts, flushes, waits, exit status of every outcome),
// and the attempt alone, as quillon-cli runs it: the same outcomes without the pauses.
#include <gtest/gtest.h>

#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bridgeupdate/ConsoleDriver.h"
#include "bridgeupdate/DeviceParameters.h"
#include "platform/clock/Clock.h"
#include "tests/bridgeupdate/CaseTerms.h"
#include "tests/bridgeupdate/RecordingBridgeConfig.h"
#include "tests/support/TempDir.h"

namespace {

// Output that remembers, at each flush, the text written since the last one and the clock time.
class CFlushLog : public std::stringbuf {
public:
    using Chunk = std::pair<std::string, std::int64_t>;
    std::vector<Chunk> chunks;
    std::string Flushed() const { return str().substr(0, flushedLength); }

protected:
    int sync() override {
        const std::string all = str();
        chunks.emplace_back(all.substr(flushedLength), TheClock().NowMillis());
        flushedLength = all.size();
        return 0;
    }

private:
    std::size_t flushedLength = 0;
};

// Standard input at end of file, remembering what the user had been shown when it was read.
class CEndOfInput : public std::streambuf {
public:
    explicit CEndOfInput(const CFlushLog& log) : log(log) {}
    std::vector<std::string> shownAtRead;

protected:
    int_type underflow() override {
        shownAtRead.push_back(log.Flushed());
        return traits_type::eof();
    }

private:
    const CFlushLog& log;
};

const std::string PROMPT =
    "Vellmar\nBramlet firmware update\n\nConnect the Bramlet and press ENTER to start the "
    "update...\n";
const std::string WAIT = "Please wait...\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// Texts longer than the chip stores (63 and 126 characters).
const std::string LONG_SERIAL_FILE = Replaced(GOOD_FILE, "?0020001", "?" + std::string(100, '0'));
const std::string LONG_PRODUCT_FILE = Replaced(GOOD_FILE, "?Bramlet", "?" + std::string(200, 'B'));
// Numbers the chip cannot hold; cut to fit they would write 44 (88 mA) and 10C4.
const std::string POWER_300_FILE = Replaced(GOOD_FILE, "?50", "?300");
const std::string VID_710C4_FILE = Replaced(GOOD_FILE, "?10C4", "?710C4");

class ConsoleDriverTest : public testing::Test {
protected:
    ConsoleDriverTest() { InstallClock(&clock); }
    ~ConsoleDriverTest() override { InstallClock(nullptr); }

    std::string ParametersPath() const { return (dir.Path() / DEVICE_PARAMETERS_FILE).string(); }

    CVirtualClock clock;
    CTempDir dir;
    CRecordingBridgeConfig library;
    CFlushLog log;
    std::ostream out{&log};
    std::ostringstream err;
};

struct DialogueCase {
    const char* name;
    // nullptr: no parameters file.
    const char* file;
    std::uint32_t numDevices;
    const char* failingCall;
    std::uint8_t partNumber;
    std::string outcome;
    std::int64_t outcomeAtMillis;
    std::size_t libraryCalls;
    bool reasonGiven;  // on the error output
    ParametersFile fileState;
    ReprogramOutcome reprogrammed;
};

// Test names show the case, not its bytes.
void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string INVALID = "\tInvalid file parameter\n\n";
const std::string FAILURE = "\tUpdate to version 2 unsuccessfull :<\n";

constexpr ParametersFile NOT_OPENED = ParametersFile::NOT_OPENED;
constexpr ParametersFile REFUSED = ParametersFile::INVALID;
constexpr ParametersFile ACCEPTED = ParametersFile::ACCEPTED;

const DialogueCase DIALOGUE_CASES[] = {
    {"FileMissing", nullptr, 1, "", 0x03, "File failed to open.\n\n", 10000, 0, false, NOT_OPENED,
     NO_DEVICE},
    // Refused before the chip is touched, the reason on the error output.
    {"FileInvalid", "[VID]\n10C4\n", 1, "", 0x03, INVALID, 10000, 0, true, REFUSED, NO_DEVICE},
    {"SerialLongerThanTheChipStores", LONG_SERIAL_FILE.c_str(), 1, "", 0x03, INVALID, 10000, 0,
     true, REFUSED, NO_DEVICE},
    {"ProductLongerThanTheChipStores", LONG_PRODUCT_FILE.c_str(), 1, "", 0x03, INVALID, 10000, 0,
     true, REFUSED, NO_DEVICE},
    {"PowerAboveWhatUsbAllows", POWER_300_FILE.c_str(), 1, "", 0x03, INVALID, 10000, 0, true,
     REFUSED, NO_DEVICE},
    {"VidBeyond16Bits", VID_710C4_FILE.c_str(), 1, "", 0x03, INVALID, 10000, 0, true, REFUSED,
     NO_DEVICE},
    {"NoDevice", GOOD_FILE.c_str(), 0, "", 0x03, "Device not found.\n", 10000, 3, false, ACCEPTED,
     NO_DEVICE},
    // Checks, then two phases of writes, each reset and the chip found and read again.
    {"Success", GOOD_FILE.c_str(), 1, "", 0x03,
     "\tUpdate to version 2 successfull :>\n\tPlease reconnect the Bramlet to PC\n", 10200, 50,
     false, ACCEPTED, UPDATED},
    // Nothing is written after the failed write, and there is no reset.
    {"Failure", GOOD_FILE.c_str(), 1, "SetPid", 0x03, FAILURE, 10000, 25, true, ACCEPTED,
     NOT_UPDATED},
    {"OneTimeProgrammablePart", GOOD_FILE.c_str(), 1, "", 0x04, FAILURE, 10000, 11, true, ACCEPTED,
     NOT_UPDATED},
};

class DialogueTest : public ConsoleDriverTest, public testing::WithParamInterface<DialogueCase> {
protected:
    // Before its first write a run names the chip: the recording library's device at 1-1, its
    // strings empty.
    static std::string Announced(const DialogueCase& c) {
        if (c.reprogrammed != UPDATED && c.reprogrammed != NOT_UPDATED) {
            return "";
        }
        return std::string("\tDongle at 1-1: ") + FindBridgePart(c.partNumber).name +
               ", serial , product \n";
    }

    void Prepare(const DialogueCase& c) {
        if (c.file != nullptr) {
            dir.Put(DEVICE_PARAMETERS_FILE, c.file);
        }
        library.numDevices = c.numDevices;
        if (*c.failingCall != '\0') {
            library.statusOf[c.failingCall] = CONFIG_INVALID_PARAMETER;
        }
        library.held.partNumber = c.partNumber;
    }
};

TEST_P(DialogueTest, WritesTextsWaitsAndExitsWithZero) {
    const DialogueCase& c = GetParam();
    Prepare(c);
    CEndOfInput input(log);
    std::istream in(&input);

    EXPECT_EQ(RunBramletUpdate(in, out, err, library, ParametersPath()), 0);

    std::vector<CFlushLog::Chunk> expected = {{PROMPT, 0}, {WAIT, 0}};
    if (const std::string announced = Announced(c); !announced.empty()) {
        expected.emplace_back(announced, CONNECT_WAIT_MS);
    }
    expected.emplace_back(c.outcome, c.outcomeAtMillis);
    EXPECT_EQ(log.chunks, expected);
    EXPECT_EQ(input.shownAtRead, std::vector<std::string>{PROMPT});
    EXPECT_EQ(clock.NowMillis(), c.outcomeAtMillis + 3000);
    EXPECT_EQ(library.calls.size(), c.libraryCalls);
    EXPECT_EQ(err.str().empty(), !c.reasonGiven);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DialogueTest, testing::ValuesIn(DIALOGUE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

class AttemptTest : public DialogueTest {};

// The attempt quillon-cli runs: the dialogue's outcome and calls, without its prompt and pauses.
TEST_P(AttemptTest, SameOutcomeWithoutPromptOrPauses) {
    const DialogueCase& c = GetParam();
    Prepare(c);

    const DongleUpdateResult result = UpdateDongle(ParametersPath(), library, out, err, out);

    EXPECT_EQ(log.str(), Announced(c) + c.outcome);
    // Only the chip's own settling time before each reset passes.
    EXPECT_EQ(clock.NowMillis(), c.outcomeAtMillis - CONNECT_WAIT_MS);
    EXPECT_EQ(library.calls.size(), c.libraryCalls);
    EXPECT_EQ(err.str().empty(), !c.reasonGiven);
    EXPECT_EQ(result.file, c.fileState);
    EXPECT_EQ(result.reprogram.outcome, c.reprogrammed);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AttemptTest, testing::ValuesIn(DIALOGUE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleDriverTest, TypedLineConsumesOnlyItsFirstCharacter) {
    std::istringstream in("abc\n");
    EXPECT_EQ(RunBramletUpdate(in, out, err, library, ParametersPath()), 0);
    EXPECT_EQ(log.str(), PROMPT + WAIT + "File failed to open.\n\n");
    EXPECT_EQ(in.get(), 'b');
}

}  // namespace
