// Texts a dongle or its target hands the programs (serial number, product string, a version in a
// target's reply) that hold terminal controls: every output for a person and every log line shows
// them escaped, while JSON, the history file and the journal's fields keep the value.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "bridgeupdate/ConsoleDriver.h"
#include "platform/bridgeconfig/SimBridgeConfig.h"
#include "platform/journal/RecordingJournal.h"
#include "platform/text/ControlEscape.h"
#include "quillon/cli/fleet/EveryDongle.h"
#include "tests/quillon/cli/CliFixture.h"

namespace {

using Json = nlohmann::json;

struct HostileText {
    const char* name;
    std::string raw;    // as the device or the target holds it
    const char* shown;  // how an output line shows it; nullptr: only that no control is left
};

void PrintTo(const HostileText& c, std::ostream* os) {
    *os << c.name;
}

const HostileText HOSTILE_TEXTS[] = {
    {"TerminalTitle", "\x1B]0;owned\x07", "\\x1B]0;owned\\x07"},
    {"ClearScreen", "\x1B[2J", "\\x1B[2J"},
    {"ForgedLine", "\r\nUpdate Successful", "\\x0D\\x0AUpdate Successful"},
    // U+009B, the one-character CSI; the library's 8-bit strings widen it each in their own way.
    {"EightBitCsi",
     "\xC2\x9B"
     "2J",
     nullptr},
};

// Whether text holds no control character but the line breaks (and tabs) of its own layout.
bool OnlyLayoutControls(std::string text, std::string_view layout = "\n") {
    for (char& c : text) {
        if (layout.find(c) != std::string_view::npos) {
            c = ' ';
        }
    }
    return EscapeControls(text) == text;
}

class HostileTextTest : public CliRunTest, public testing::WithParamInterface<HostileText> {
protected:
    void SetUp() override {
        CliRunTest::SetUp();
        InstallJournal(&journal);
    }
    void TearDown() override {
        InstallJournal(nullptr);
        CliRunTest::TearDown();
    }

    // A current dongle (its serial number starts with 002) whose texts and target's firmware
    // version carry the hostile text.
    void PlugHostile(const Json& extra = Json::object()) {
        Json dongle = {{"serial", Serial()},
                       {"product", "Bramlet" + GetParam().raw},
                       {"target", {{"model", "KM7-HS21"}, {"firmware", "1.04" + GetParam().raw}}}};
        dongle.update(extra);
        Plug(Json::array({dongle}));
    }
    static std::string Serial() { return "0020" + GetParam().raw; }

    // The output holds the text as shown, and no control of its own.
    static void ExpectShown(const std::string& output, std::string_view layout = "\n") {
        EXPECT_TRUE(OnlyLayoutControls(output, layout)) << output;
        if (GetParam().shown != nullptr) {
            EXPECT_NE(output.find(GetParam().shown), std::string::npos) << output;
        }
    }

    CRecordingJournal journal;
};

TEST_P(HostileTextTest, ListShowsTheDongleTextsEscapedAndJsonHoldsThem) {
    PlugHostile();
    EXPECT_EQ(Run({"list"}), EXIT_OK);
    ExpectShown(out.str());
    EXPECT_EQ(Run({"list", "--json"}), EXIT_OK);
    EXPECT_TRUE(OnlyLayoutControls(out.str())) << out.str();
    if (GetParam().shown != nullptr) {
        EXPECT_EQ(OutJson()["dongles"][0]["serial"], Serial());
    }
}

TEST_P(HostileTextTest, InfoShowsTheSerialAndTheTargetsVersionEscaped) {
    PlugHostile();
    Run({"info", "--model", "KM7-HS21"});
    ExpectShown(out.str());
    EXPECT_NE(out.str().find("Firmware: 1.04"), std::string::npos) << out.str();
    EXPECT_TRUE(OnlyLayoutControls(err.str())) << err.str();
}

// The history keeps the value JSON-escaped; its table and the journal's message show it escaped,
// the journal's fields keep it.
TEST_P(HostileTextTest, UpdateIsRecordedWithTheValueAndShownEscaped) {
    PlugHostile();
    EXPECT_EQ(Run({"update", "--model", "KM7-HS21", KM7_FILE}), EXIT_OK) << err.str();
    ExpectShown(out.str());

    const std::string file = CTempDir::Read(stateHome.HistoryFile().string());
    EXPECT_TRUE(OnlyLayoutControls(file)) << file;
    const Json record = Json::parse(file);
    ASSERT_EQ(journal.entries.size(), 1u);
    const JournalEntry& entry = journal.entries[0];
    const std::string message = CRecordingJournal::Values(entry, "MESSAGE").at(0);
    EXPECT_TRUE(OnlyLayoutControls(message, "")) << message;
    EXPECT_EQ(CRecordingJournal::Values(entry, "QUILLON_SERIAL").at(0), record["serial"]);
    if (GetParam().shown != nullptr) {
        EXPECT_EQ(record["serial"], Serial());
        EXPECT_NE(message.find(GetParam().shown), std::string::npos) << message;
    }

    EXPECT_EQ(Run({"history"}), EXIT_OK);
    ExpectShown(out.str());
    EXPECT_EQ(Run({"history", "--json"}), EXIT_OK);
    EXPECT_TRUE(OnlyLayoutControls(out.str())) << out.str();
    EXPECT_EQ(OutJson()[0]["serial"], record["serial"]);
}

TEST_P(HostileTextTest, DoctorShowsTheDongleFindingsEscaped) {
    PlugHostile();
    setenv("BRAMLET_SIMULATOR", StatePath().c_str(), 1);
    Run({"doctor", "--model", "KM7-HS21"});
    unsetenv("BRAMLET_SIMULATOR");
    ExpectShown(out.str());
}

// The chip drops the serial number written, so the report and the reasons quote the one it held.
TEST_P(HostileTextTest, DongleUpdateReportsTheChipsTextsEscaped) {
    PlugHostile();
    Json state = State();
    state["config_faults"] = {{"SetSerialNumber", "silent"}};
    CTempDir::Write(StatePath(), state.dump());
    EXPECT_EQ(Run({"dongle-update", "--params", PARAMETERS}), EXIT_SESSION_FAILED);
    ExpectShown(out.str(), "\n\t");
    ExpectShown(err.str(), "\n\t");
}

// Bramlet Update's console: its own texts keep their tabs, the chip's texts are escaped.
TEST_P(HostileTextTest, BramletUpdateConsoleShowsTheChipsTextsEscaped) {
    PlugHostile();
    Json state = State();
    state["config_faults"] = {{"SetSerialNumber", "silent"}};
    CTempDir::Write(StatePath(), state.dump());
    CSimBridgeConfig library(StatePath());
    std::istringstream in("\n");
    EXPECT_EQ(RunBramletUpdate(in, out, err, library, PARAMETERS), 0);
    EXPECT_NE(out.str().find("\tUpdate to version 2 unsuccessfull :<\n"), std::string::npos);
    ExpectShown(err.str(), "\n\t");
}

// --all follows each run's serial number and last log line on its status line.
TEST_P(HostileTextTest, EveryDongleStatusLineShowsTheRunsTextsEscaped) {
    DongleRunState state;
    state.device = 1;
    state.serial = Serial();
    state.step = "Sync " + GetParam().raw;
    ExpectShown(StatusLine(state), "");
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTest, testing::ValuesIn(HOSTILE_TEXTS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
