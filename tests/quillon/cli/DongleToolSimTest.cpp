// The dongle tool's table of cases through the simulator: the real quillon-cli runs
// dongle-update on a state file describing the chips, and the state file then shows what each
// dongle holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/quillon/cli/SampleFiles.h"
#include "tests/support/DongleToolRows.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using Json = nlohmann::json;

constexpr int FAILED_STATUS = 0x08;      // "command failed", as a chip that refuses a write
constexpr int UNANSWERED_STATUS = 0x0A;  // "timed out", as a chip that does not answer in time

Json Entry(const ToolChip& chip, bool locked) {
    const ToolIdentity& id = chip.identity;
    return {{"serial", id.serial},
            {"product", id.product},
            {"vid", id.vid},
            {"pid", id.pid},
            {"power", id.power},
            {"version", id.version},
            {"part_number", chip.part},
            {"port_config", chip.holdsFixedPort ? "54CEFFCB54CE00" : "00000000000000"},
            {"locked", locked}};
}

ToolIdentity Shown(const Json& entry) {
    return {entry["vid"],   entry["pid"],     entry["version"],
            entry["power"], entry["product"], entry["serial"]};
}

class DongleToolOnSimulator : public testing::TestWithParam<ToolRow> {};

TEST_P(DongleToolOnSimulator, AnswersAndLeavesEachDongleAsTheRowSays) {
    const ToolRow& row = GetParam();
    const CTempDir dir;
    Json state = {{"dongles", Json::array()}};
    for (const ToolChip& chip : row.chips) {
        state["dongles"].push_back(Entry(chip, row.locked));
    }
    if (row.fault != ToolFault::NONE) {
        state["config_faults"][row.faultyWrite] =
            row.fault == ToolFault::FAILS        ? Json(FAILED_STATUS)
            : row.fault == ToolFault::UNANSWERED ? Json(UNANSWERED_STATUS)
                                                 : Json("silent");
    }
    const std::string statePath = dir.File("bramlet.json");
    CTempDir::Write(statePath, state.dump());

    ProgramRun run =
        RunProgram({{QUILLON_CLI_PATH, "dongle-update", "--params",
                     dir.Put("parameters.txt", ToolParameters(row, PARAMETERS))},
                    dir.Path().string(),
                    {{"BRAMLET_SIMULATOR", statePath}, {"XDG_STATE_HOME", dir.File("state")}}});

    // The run says first that it is on the simulator; the rest is the tool's answer.
    const std::string notice = "quillon-cli: running on the simulated Bramlet of " + statePath +
                               " (BRAMLET_SIMULATOR is set), not on real dongles\n";
    ASSERT_TRUE(run.errors.starts_with(notice)) << run.errors;
    run.errors.erase(0, notice.size());
    ExpectToolAnswer(row, run);
    // The simulated chip keeps what it was sent only through its reset.
    const Json after = Json::parse(CTempDir::Read(statePath));
    ASSERT_EQ(after["dongles"].size(), row.chips.size());
    for (std::size_t i = 0; i < row.chips.size(); ++i) {
        const ToolIdentity expected = row.reset ? row.after[i] : row.chips[i].identity;
        EXPECT_EQ(Shown(after["dongles"][i]), expected) << "dongle " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DongleToolOnSimulator,
                         testing::ValuesIn(ToolRowsWhere(&ToolRow::onSimulator)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
