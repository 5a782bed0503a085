// quillon-cli doctor through real libusb on emulated chips: the part each bridge reports, a
// dongle opened and its latch read, a CP2102 beside it named as no Bramlet, a node the user may
// not open; and the real system view reading the testbed's sysfs and device nodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/claim/DongleClaim.h"
#include "platform/system/LinuxSystemView.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "quillon/cli/doctor/DoctorCommand.h"
#include "quillon/cli/doctor/SystemChecks.h"
#include "tests/quillon/cli/FakeSystemView.h"
#include "tests/umockdev/UsbTestbed.h"

namespace {

using Json = nlohmann::json;

Cp210xSetup Chip(std::uint8_t port, std::uint8_t part, const std::string& serial = "0020000001") {
    Cp210xSetup setup;
    setup.port = port;
    setup.partNumber = part;
    setup.identity.serial = serial;
    return setup;
}

struct ChipRow {
    const char* name;
    std::vector<Cp210xSetup> chips;  // in bus order
    bool denyFirst;                  // the first chip's node without permission
    bool claimFirst;                 // another program holds the first chip's place
    int exitCode;
    std::map<std::string, std::pair<bool, std::string>> checks;  // name: ok, part of the detail
};

void PrintTo(const ChipRow& row, std::ostream* os) {
    *os << row.name;
}

// clang-format off
const ChipRow CHIP_ROWS[] = {
    {"Cp2103", {Chip(2, 0x03)}, false, false, EXIT_OK,
     {{"bridge 1-2", {true, "CP2103 (10c4:ea60) can be a Bramlet: dongle 1"}},
      {"dongle 1 configuration", {true, "serial number 0020000001: configuration current"}},
      {"dongle 1 latch", {true, "opened; GPIO latch reads 0xF7"}}}},
    {"OutOfDateCp2104", {Chip(2, 0x04, "0010000001")}, false, false, EXIT_SESSION_FAILED,
     {{"bridge 1-2", {true, "CP2104 (10c4:ea60) can be a Bramlet: dongle 1"}},
      {"dongle 1 configuration", {false, "serial number 0010000001: configuration out of date"}},
      {"dongle 1 latch", {true, "opened; GPIO latch reads 0xF7"}}}},
    {"Cp2102BesideACp2103", {Chip(1, 0x02), Chip(2, 0x03)}, false, false, EXIT_OK,
     {{"bridge 1-1", {true, "CP2102 at 1-1: no GPIO, not a Bramlet; left alone"}},
      {"bridge 1-2", {true, "CP2103 (10c4:ea60) can be a Bramlet: dongle 1"}},
      {"dongle 1 latch", {true, "opened; GPIO latch reads 0xF7"}}}},
    {"Cp2102Alone", {Chip(1, 0x02)}, false, false, EXIT_SESSION_FAILED,
     {{"bridge 1-1", {false, "CP2102 at 1-1: no GPIO, not a Bramlet"}}}},
    // Its part cannot be asked: the fix points to the node's access.
    {"NodeWithoutPermission", {Chip(2, 0x03)}, true, false, EXIT_SESSION_FAILED,
     {{"bridge 1-2", {false, "CP210x bridge at 1-2: part number not read, not a Bramlet"}}}},
    // Its part not read while a dongle update holds the place (through its reset, say): the
    // program is named, not the access.
    {"PartUnreadWhileHeld", {Chip(2, 0x03)}, true, true, EXIT_SESSION_FAILED,
     {{"bridge 1-2", {false, "part number not read: it is in use by "}}}},
};
// clang-format on

class DoctorOnEmulatedChips : public testing::TestWithParam<ChipRow> {
protected:
    void SetUp() override { unsetenv("BRAMLET_SIMULATOR"); }
    void TearDown() override {
        InstallUsbBridge(nullptr);
        library.reset();
    }

    CUsbTestbed bus;
    std::unique_ptr<IUsbBridgeLibrary> library;
};

// The machine's checks on a fake machine where all is well, so that the chips alone decide.
TEST_P(DoctorOnEmulatedChips, ChecksWhatEachChipAnswers) {
    const ChipRow& row = GetParam();
    std::vector<const CEmulatedCp210x*> plugged;
    for (const Cp210xSetup& chip : row.chips) {
        plugged.push_back(&bus.Plug(chip));
    }
    if (row.denyFirst) {
        bus.DenyAccess(*plugged.front());
    }
    CDongleClaim held;
    if (row.claimFirst) {
        ASSERT_TRUE(held.Take(RealDongleClaimPath("1-" + std::to_string(row.chips.front().port))));
    }
    const CFilePermissionsEnforced enforced;
    testing::internal::CaptureStderr();
    library = CreateUsbBridgeLibrary();
    InstallUsbBridge(library.get());
    CFakeSystemView machine;
    machine.files["/lib/udev/rules.d/60-bramlet.rules"] =
        "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60|ea61|ea63\", MODE=\"0660\"\n";
    CliOptions options;
    options.command = CliCommand::Doctor;
    options.json = true;
    std::ostringstream out;

    const int code = RunDoctor(options, machine, out);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, row.exitCode) << out.str();
    const Json report = Json::parse(out.str());
    std::map<std::string, Json> checks;
    for (const Json& check : report["checks"]) {
        checks[check["name"]] = check;
    }
    for (const auto& [name, expected] : row.checks) {
        ASSERT_TRUE(checks.contains(name)) << name << "\n" << out.str();
        EXPECT_EQ(checks[name]["ok"], expected.first) << checks[name];
        EXPECT_NE(checks[name].value("detail", "").find(expected.second), std::string::npos)
            << checks[name];
    }
    if (row.denyFirst) {
        const std::string fix =
            row.claimFirst ? "close the program that holds it" : "see the access check";
        EXPECT_NE(checks["bridge 1-2"].value("fix", "").find(fix), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, DoctorOnEmulatedChips, testing::ValuesIn(CHIP_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

DoctorCheck Named(const std::vector<DoctorCheck>& checks, const std::string& name) {
    for (const DoctorCheck& check : checks) {
        if (check.name == name) {
            return check;
        }
    }
    return {};
}

// The real view finds the bridge's node where libusb does and asks the node itself whether this
// user may open it; the testbed's nodes carry no udev group, so only the verdict is looked at.
TEST(DoctorSystemViewOnTheTestbed, FindsTheNodeAndWhetherItOpens) {
    unsetenv("BRAMLET_SIMULATOR");
    CUsbTestbed bus;
    const CEmulatedCp210x& chip = bus.Plug(Chip(2, 0x03));
    const std::string node = bus.NodeOf(chip);
    const CLinuxSystemView machine;

    const SystemFindings open = CheckSystem(machine);
    EXPECT_EQ(open.bridgeNodes, 1u);
    const DoctorCheck opens = Named(open.checks, "access 1-2");
    EXPECT_EQ(opens.ok, true) << opens.detail;
    EXPECT_NE(opens.detail.find(" may open " + node + " ("), std::string::npos) << opens.detail;

    bus.DenyAccess(chip);
    const CFilePermissionsEnforced enforced;
    const DoctorCheck closed = Named(CheckSystem(machine).checks, "access 1-2");
    EXPECT_EQ(closed.ok, false) << closed.detail;
    EXPECT_NE(closed.detail.find(" may not open " + node + " ("), std::string::npos)
        << closed.detail;
}

}  // namespace
