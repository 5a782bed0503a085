// The dongle tool's table of cases through real libusb: the real quillon-cli runs dongle-update
// against emulated CP210x chips, which then show what each holds in its memory, whether it was
// reset, and that a bridge which is not the programmed Bramlet received no write.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/usbpath/BridgeParts.h"
#include "tests/support/DongleToolRows.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tests/umockdev/ChipContents.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

// The customisation request each library write sends.
const std::map<std::string, std::uint16_t> WRITE_VALUES = {
    {"SetVid", 0x3701},          {"SetPid", 0x3702},      {"SetProductString", 0x3703},
    {"SetSerialNumber", 0x3704}, {"SetMaxPower", 0x3706}, {"SetDeviceVersion", 0x3707},
};

// The chip at place 0 sits at port 2 (location 1-2), place 1 at 1-3, and so on; the trace message
// further down adds the same offset.
constexpr std::uint8_t FIRST_PORT = 2;

// Every chip of the row gets the row's fault, return after reset and lock; the fault's write name
// is looked up with at(), which throws for a name missing from WRITE_VALUES.
Cp210xSetup SetupOf(const ToolRow& row, const ToolChip& chip, std::size_t place) {
    Cp210xSetup setup;
    setup.port = static_cast<std::uint8_t>(FIRST_PORT + place);
    const ToolIdentity& id = chip.identity;
    setup.identity = {id.vid, id.pid, id.version, id.power, id.product, id.serial};
    setup.partNumber = chip.part;
    // Without the fixed port block the setup keeps its default port configuration.
    if (chip.holdsFixedPort) {
        setup.portConfig = FIXED_PORT_BLOCK;
    }
    // A FAILS fault makes that request stall; any other fault makes it accepted but not kept.
    if (row.fault != ToolFault::NONE) {
        const std::uint16_t value = WRITE_VALUES.at(row.faultyWrite);
        (row.fault == ToolFault::FAILS ? setup.stalledWrites : setup.silentWrites).insert(value);
    }
    setup.returnsAfterReset = row.comesBack;
    setup.locked = row.locked;
    return setup;
}

// Fields are listed in ToolIdentity's order so that the result compares directly with the row's
// expected identity after the run.
ToolIdentity Held(const CEmulatedCp210x& chip) {
    const Cp210xIdentity id = chip.Stored();
    return {id.vid, id.pid, id.version, id.maxPower, id.product, id.serial};
}

bool Has(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

class DongleToolOnEmulatedChips : public testing::TestWithParam<ToolRow> {
protected:
    void SetUp() override { unsetenv("BRAMLET_SIMULATOR"); }

    CUsbTestbed bus;
    CTempDir dir;
};

TEST_P(DongleToolOnEmulatedChips, AnswersAndLeavesEachChipAsTheRowSays) {
    const ToolRow& row = GetParam();
    std::vector<CEmulatedCp210x*> chips;
    for (std::size_t place = 0; place < row.chips.size(); ++place) {
        chips.push_back(&bus.Plug(SetupOf(row, row.chips[place], place)));
    }

    // XDG_STATE_HOME points inside the temporary folder, so each run keeps its state apart from
    // the others and from the user's own.
    const ProgramRun run =
        RunProgram({{QUILLON_CLI_PATH, "dongle-update", "--params",
                     dir.Put("parameters.txt", ToolParameters(row, SAMPLE_PARAMETERS_PATH))},
                    dir.Path().string(),
                    {{"XDG_STATE_HOME", dir.File("state")}}});

    ExpectToolAnswer(row, run);
    // The last Bramlet on the bus is the one programmed; every other bridge was only read.
    std::optional<std::size_t> programmed;
    // Each later match overwrites the earlier one, so the last place wins: if places 0 and 1 can
    // both be a Bramlet, programmed ends as 1; with none it stays empty and no chip counts as
    // programmed.
    for (std::size_t place = 0; place < row.chips.size(); ++place) {
        if (CanBeBramlet(row.chips[place].part)) {
            programmed = place;
        }
    }
    for (std::size_t place = 0; place < chips.size(); ++place) {
        SCOPED_TRACE("chip at port " + std::to_string(FIRST_PORT + place));
        const CEmulatedCp210x& chip = *chips[place];
        EXPECT_EQ(Held(chip), row.after[place]);
        // An empty optional compares unequal to every place.
        const bool isProgrammed = programmed == place;
        // A reset is expected only on the programmed chip, and only when the row asks for one.
        EXPECT_EQ(Has(chip.Events(), "reset"), isProgrammed && row.reset);
        if (!isProgrammed) {
            for (const ReceivedControl& control : chip.VendorControls()) {
                // Bit 0x80 set marks a device-to-host read, so any host-to-device vendor request
                // here fails the test.
                EXPECT_EQ(control.requestType & 0x80, 0x80)
                    << "a write reached a bridge that was not programmed: " << std::hex
                    << control.value;
            }
            // Interface 0 must never have been claimed on a chip that was only read.
            EXPECT_FALSE(Has(chip.Events(), "claim 0"));
        }
    }
}

// Only rows marked to run on an emulated chip take part, each named after its row.
INSTANTIATE_TEST_SUITE_P(Rows, DongleToolOnEmulatedChips,
                         testing::ValuesIn(ToolRowsWhere(&ToolRow::onEmulatedChip)),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
