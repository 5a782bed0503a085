// Which chip a dongle update writes, through real libusb on emulated chips: with two chips that
// can be a Bramlet, the real programs write the one named by its place or number, and with none
// named no write reaches either chip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/SleepCap.h"
#include "tests/support/TempDir.h"
#include "tests/umockdev/ChipContents.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

// An out-of-date Bramlet at 1-2; at 1-3 a Bramlet whose serial number says it is current, or a
// generic CP2103 cable. Both hold the port configuration the update asks for.
Cp210xSetup Chip(std::uint8_t port, const std::string& serial, const std::string& product) {
    Cp210xSetup setup;
    setup.port = port;
    setup.partNumber = 0x03;
    setup.portConfig = FIXED_PORT_BLOCK;
    setup.identity.serial = serial;
    setup.identity.product = product;
    return setup;
}

const Cp210xSetup OLD_AT_1_2 = Chip(2, "0010000001", "Bramlet");
const Cp210xSetup CURRENT_AT_1_3 = Chip(3, "0020000100", "Bramlet 2");
const Cp210xSetup CABLE_AT_1_3 = Chip(3, "0001", "CP2103 USB to UART Bridge Controller");

struct UsbChoiceRow {
    const char* name;
    Cp210xSetup second;
    bool bramletUpdate;  // Bramlet Update with the place Quillon names; else quillon-cli
    std::vector<std::string> arguments;  // quillon-cli's options, or the place Quillon names
    std::vector<bool> written;           // chip at 1-2, chip at 1-3
    int exitCode;
    std::string output;  // on standard output
    std::string errors;  // on standard error
};

void PrintTo(const UsbChoiceRow& row, std::ostream* os) {
    *os << row.name;
}

const std::string OLD_LINE = "1-2: CP2103, serial 0010000001, product Bramlet";

// clang-format off
const std::vector<UsbChoiceRow> ROWS = {
    {"TwoBramletsNoneNamed", CURRENT_AT_1_3, false, {}, {false, false}, 2, "",
     "\t  " + OLD_LINE + "\n\t  1-3: CP2103, serial 0020000100, product Bramlet 2\n"},
    {"TwoBramletsOldOneByPath", CURRENT_AT_1_3, false, {"--path", "1-2"}, {true, false}, 0,
     "\tDongle at " + OLD_LINE + "\n", ""},
    {"TwoBramletsCurrentOneByNumber", CURRENT_AT_1_3, false, {"--device", "2"}, {false, true}, 0,
     "\tDongle at 1-3: CP2103, serial 0020000100, product Bramlet 2\n", ""},
    {"CableNoneNamed", CABLE_AT_1_3, false, {}, {false, false}, 2, "",
     "1-3: CP2103, serial 0001, product CP2103 USB to UART Bridge Controller\n"},
    {"CableBesideTheBramletNamedByQuillon", CABLE_AT_1_3, true, {"1-2"}, {true, false}, 0,
     "\tDongle at " + OLD_LINE + "\n", ""},
};
// clang-format on

class DongleChoiceOnEmulatedChips : public testing::TestWithParam<UsbChoiceRow> {
protected:
    void SetUp() override { unsetenv("BRAMLET_SIMULATOR"); }

    CUsbTestbed bus;
    CTempDir dir;
};

// Whether a host-to-device vendor request (a write of the configuration) reached the chip.
bool Written(const CEmulatedCp210x& chip) {
    for (const ReceivedControl& control : chip.VendorControls()) {
        if ((control.requestType & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

TEST_P(DongleChoiceOnEmulatedChips, WritesOnlyTheChipNamed) {
    const UsbChoiceRow& row = GetParam();
    const std::vector<CEmulatedCp210x*> chips = {&bus.Plug(OLD_AT_1_2), &bus.Plug(row.second)};
    const std::string parameters =
        dir.Put("deviceparameters.txt", CTempDir::Read(SAMPLE_PARAMETERS_PATH));
    ProgramStart start{.folder = dir.Path().string(),
                       .environment = {{"XDG_STATE_HOME", dir.File("state")}}};
    if (row.bramletUpdate) {
        start.command = {BRAMLET_UPDATE_PATH};
        start.environment.emplace_back("BRAMLET_DONGLE", row.arguments[0]);
    } else {
        start.command = {QUILLON_CLI_PATH, "dongle-update", "--params", parameters};
        start.command.insert(start.command.end(), row.arguments.begin(), row.arguments.end());
    }

    const ProgramRun run = RunProgram(WithoutLongSleeps(start));

    EXPECT_EQ(run.exitStatus, row.exitCode) << run.output << run.errors;
    EXPECT_NE(run.output.find(row.output), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find(row.errors), std::string::npos) << run.errors;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(Written(*chips[i]), row.written[i]) << "chip at 1-" << i + 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DongleChoiceOnEmulatedChips, testing::ValuesIn(ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
