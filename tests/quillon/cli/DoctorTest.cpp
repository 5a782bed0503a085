// quillon-cli doctor: each finding about the machine on a small fake one, and the dongle checks
// on the simulated Bramlet, with their verdicts, what they say to do and the exit code.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "quillon/cli/doctor/DoctorCommand.h"
#include "quillon/cli/doctor/SystemChecks.h"
#include "tests/quillon/cli/CliFixture.h"
#include "tests/quillon/cli/FakeSystemView.h"

namespace {

using Json = nlohmann::json;
using Verdicts = std::map<std::string, std::optional<bool>>;

// The usbfs node of bus 1, device 4; AddBridge takes the device number from its last three
// characters.
const std::string NODE = "/dev/bus/usb/001/004";
const std::string TTY = "/dev/ttyUSB0";
const std::string PACKAGE_RULE = "/lib/udev/rules.d/60-bramlet.rules";
const std::string BRLTTY_RULE = "/usr/lib/udev/rules.d/85-brltty.rules";
// The owner, group and mode the packaged rule gives a node; detail texts show them as
// "root:plugdev 0660".
const FileStatus RULE_NODE = {"root", "plugdev", 0660};

// Writes the sysfs files doctor reads for one USB device under /sys/bus/usb/devices/<name>, with
// vendor 10c4 and bus 1. The node must end in a three-digit device number: "/dev/bus/usb/001/009"
// gives devnum "009". The node also gets the status the rule would give it.
void AddBridge(CFakeSystemView& machine, const std::string& name, const std::string& pid,
               const std::string& node) {
    const std::string folder = "/sys/bus/usb/devices/" + name;
    machine.files[folder + "/idVendor"] = "10c4\n";
    machine.files[folder + "/idProduct"] = pid + "\n";
    machine.files[folder + "/busnum"] = "1\n";
    machine.files[folder + "/devnum"] = node.substr(node.size() - 3) + "\n";
    machine.statuses[node] = RULE_NODE;
}

// Fakes /proc/<pid>/comm and one fd link per open file, with descriptors numbered from 0 in the
// order given.
void AddProcess(CFakeSystemView& machine, int pid, const std::string& command,
                const std::vector<std::string>& openFiles = {}) {
    const std::string folder = "/proc/" + std::to_string(pid);
    machine.files[folder + "/comm"] = command + "\n";
    for (std::size_t fd = 0; fd < openFiles.size(); ++fd) {
        machine.links[folder + "/fd/" + std::to_string(fd)] = openFiles[fd];
    }
}

// Alice at the machine's seat, the packaged rule installed and applied, one dongle at 1-2 (whose
// serial port the kernel driver holds as ttyUSB0), and a shell that holds nothing of it.
CFakeSystemView WellMachine() {
    CFakeSystemView machine;
    // Matches vendor 10c4 with the three product ids the programs look for. RuleGrantingOtherIds
    // drops two of them and expects both to be named as missing.
    machine.files[PACKAGE_RULE] =
        "SUBSYSTEM!=\"usb\", GOTO=\"bramlet_end\"\n"
        "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60|ea61|ea63\", MODE=\"0660\", "
        "GROUP=\"plugdev\", TAG+=\"uaccess\"\n";
    // A rule file of another name that also touches usb nodes; with it present the udev rule check
    // must still pass.
    machine.files["/lib/udev/rules.d/50-udev-default.rules"] =
        "SUBSYSTEM==\"usb\", MODE=\"0664\"\n";
    AddBridge(machine, "1-2", "ea60", NODE);
    // The uevent under interface 1-2:1.0 ties ttyUSB0 to bridge 1-2, so a process holding
    // /dev/ttyUSB0 is reported as holding 1-2.
    machine.files["/sys/bus/usb/devices/1-2:1.0/ttyUSB0/uevent"] = "DEVNAME=ttyUSB0\n";
    // The user can open the node as things stand, as with uaccess at the seat; LeftToTheGroup and
    // SeatWithoutItsAccess take this away.
    machine.openable.insert(NODE);
    machine.seats = {"seat0"};
    // These processes hold only unrelated files, so "in use 1-2" stays ok.
    AddProcess(machine, 1, "systemd", {"/dev/null"});
    AddProcess(machine, 300, "bash", {"/dev/pts/0"});
    // Doctor's own descriptors are not another process's.
    AddProcess(machine, machine.processId, "quillon-cli", {NODE});
    return machine;
}

// Logged in elsewhere than at the seat, and so left to the node's group.
void LeftToTheGroup(CFakeSystemView& machine) {
    // Without a seat and without an openable node, access rests on group membership alone. Nothing
    // is in listed here, so alice counts as outside plugdev.
    machine.seats.clear();
    machine.openable.clear();
}

// One change to WellMachine and what doctor must then report. The verdicts override ALL_WELL, and
// failing names the check whose detail and fix are searched as substrings. An empty fix means that
// check's fix must be null. exitCode defaults to EXIT_SESSION_FAILED, so only passing rows state
// EXIT_OK.
struct MachineRow {
    const char* name;
    std::function<void(CFakeSystemView&)> change;
    Verdicts verdicts;      // of the machine's checks that differ from all well
    std::string failing{};  // the check whose texts are looked at
    std::string detail{};   // appears in its detail
    std::string fix{};      // appears in its fix
    int exitCode = EXIT_SESSION_FAILED;
};

// gtest prints a row by its name in failure messages, instead of as raw bytes.
void PrintTo(const MachineRow& row, std::ostream* os) {
    *os << row.name;
}

// The five machine checks of WellMachine with its single bridge at 1-2; each row's verdicts are
// applied over these.
const Verdicts ALL_WELL = {{"udev rule", true},
                           {"brltty", true},
                           {"ModemManager", true},
                           {"access 1-2", true},
                           {"in use 1-2", true}};

// The fix for a rule not yet applied to the nodes; other fixes use it as their start.
const std::string APPLY_RULE =
    "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=usb "
    "--attr-match=idVendor=10c4, or plug the dongle in again";

// clang-format off
const MachineRow MACHINE_ROWS[] = {
    {"AllWell", [](CFakeSystemView&) {}, {},
     "access 1-2", "alice may open " + NODE + " (root:plugdev 0660)", "", EXIT_OK},
    {"RuleMissing", [](CFakeSystemView& m) { m.files.erase(PACKAGE_RULE); },
     {{"udev rule", false}},
     "udev rule", "60-bramlet.rules is in none of the folders udev reads (/etc/udev/rules.d, ",
     "sudo install -m 644 packaging/60-bramlet.rules /etc/udev/rules.d/; then " + APPLY_RULE},
    {"RuleGrantingOtherIds",
     [](CFakeSystemView& m) {
         // The first line grants only ea60, leaving ea61 and ea63 ungranted, and the second grants
         // an id the programs never open; the expected detail names both faults.
         m.files[PACKAGE_RULE] = "ATTR{idVendor}==\"10c4\", ATTR{idProduct}==\"ea60\", MODE=\"0666\"\n"
                                 "ATTR{idVendor}==\"1234\", ATTR{idProduct}==\"5678\", MODE=\"0666\"\n";
     },
     {{"udev rule", false}},
     "udev rule", PACKAGE_RULE + " grants 10c4:ea60, 1234:5678; the programs also look for "
                  "10c4:ea61, ea63; the programs never open 1234:5678",
     "replace it with the rule the quillon package installs"},
    // A file of the same name in /etc replaces the package's; an empty one disables it.
    {"RuleMaskedInEtc", [](CFakeSystemView& m) { m.files["/etc/udev/rules.d/60-bramlet.rules"] = ""; },
     {{"udev rule", false}},
     "udev rule", "/etc/udev/rules.d/60-bramlet.rules is empty or a link to /dev/null",
     "sudo rm /etc/udev/rules.d/60-bramlet.rules"},
    {"NotInPlugdev", LeftToTheGroup, {{"access 1-2", false}},
     "access 1-2", "alice may not open " + NODE + " (root:plugdev 0660): alice has no active "
                   "session at the machine's seat (systemd-logind), so uaccess gives no access, "
                   "and alice is not in plugdev",
     "sudo usermod -aG plugdev alice, then log in again"},
    {"NoSeatOverSsh",
     [](CFakeSystemView& m) {
         LeftToTheGroup(m);
         // Only the wording of the detail changes with SSH_CONNECTION; the verdict and fix match
         // NotInPlugdev.
         m.environment["SSH_CONNECTION"] = "192.0.2.7 51234 192.0.2.1 22";
     },
     {{"access 1-2", false}},
     "access 1-2", "alice is logged in over SSH (SSH_CONNECTION is set) with no active session at "
                   "the machine's seat, so uaccess gives no access, and alice is not in plugdev",
     "sudo usermod -aG plugdev alice, then log in again"},
    {"AddedToPlugdevAfterThisLogin",
     [](CFakeSystemView& m) {
         LeftToTheGroup(m);
         // Listed in plugdev, yet the access check still fails, so the fix is only to log in again
         // rather than to run usermod.
         m.listed.insert({"alice", "plugdev"});
     },
     {{"access 1-2", false}},
     "access 1-2", "alice was added to plugdev after this login", "log in again"},
    {"RuleNotApplied",
     [](CFakeSystemView& m) {
         LeftToTheGroup(m);
         // The node's group and mode differ from what the rule gives, which the check reads as the
         // rule not being applied.
         m.statuses[NODE] = {"root", "root", 0664};
     },
     {{"access 1-2", false}},
     "access 1-2", "alice may not open " + NODE + " (root:root 0664): the udev rule was not "
                   "applied to it",
     APPLY_RULE},
    // At the seat, yet without the seat's access: the rule's tag did not reach the node.
    {"SeatWithoutItsAccess", [](CFakeSystemView& m) { m.openable.clear(); },
     {{"access 1-2", false}},
     "access 1-2", "alice has the active session at the machine's seat, yet the node carries no "
                   "access for it",
     APPLY_RULE + "; for access from any login: sudo usermod -aG plugdev alice"},
    {"BrlttyRule",
     [](CFakeSystemView& m) {
         m.files[BRLTTY_RULE] = "# Silicon Labs\nENV{PRODUCT}==\"10c4/ea60/*\", "
                                "ENV{BRLTTY_BRAILLE_DRIVER}=\"sk\", GOTO=\"brltty_usb_run\"\n";
     },
     {{"brltty", false}},
     "brltty", BRLTTY_RULE + " claim(s) 10c4:ea60 for braille displays",
     "sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules; then plug the dongle in again"},
    {"BrlttyRuleMasked",
     [](CFakeSystemView& m) {
         m.files[BRLTTY_RULE] = "ENV{PRODUCT}==\"10c4/ea60/*\", GOTO=\"brltty_usb_run\"\n";
         // The /etc link to /dev/null masks the packaged brltty rule, and /dev/null reads as
         // empty. The check passes and its fix stays null.
         m.links["/etc/udev/rules.d/85-brltty.rules"] = "/dev/null";
         m.files["/dev/null"] = "";
     },
     {}, "brltty", "no brltty udev rule claims 10c4:ea60", "", EXIT_OK},
    {"ModemManagerRunning", [](CFakeSystemView& m) { AddProcess(m, 612, "ModemManager"); },
     {{"ModemManager", false}},
     "ModemManager", "ModemManager is running (pid 612)", "sudo systemctl stop ModemManager"},
    {"AnotherProcessHoldsItsSerialPort",
     [](CFakeSystemView& m) { AddProcess(m, 4242, "minicom", {"/dev/pts/1", TTY}); },
     {{"in use 1-2", false}},
     "in use 1-2", "held by pid 4242 (minicom) on " + TTY, "ps -p 4242 -o pid,user,args"},
    {"AnotherProcessHoldsItsNode",
     [](CFakeSystemView& m) { AddProcess(m, 5150, "quillon", {NODE}); },
     {{"in use 1-2", false}},
     "in use 1-2", "held by pid 5150 (quillon) on " + NODE, "ps -p 5150"},
};
// clang-format on

class DoctorMachineTest : public CliRunTest, public testing::WithParamInterface<MachineRow> {};

TEST_P(DoctorMachineTest, SaysWhatStandsInTheWayAndWhatToDo) {
    const MachineRow& row = GetParam();
    // A current dongle, so that rows where the machine is well can exit with EXIT_OK.
    Plug(Json::array({Dongle("0020001234", "KM7-HS21")}));
    CFakeSystemView machine = WellMachine();
    // The row's change is applied on top of WellMachine, so each row differs from the well machine
    // in that change alone.
    row.change(machine);
    CliOptions options;
    options.command = CliCommand::Doctor;
    // JSON output lets each check be read by name.
    options.json = true;

    EXPECT_EQ(RunDoctor(options, machine, out), row.exitCode) << out.str();
    // The expected map starts from ALL_WELL, and each of the row's verdicts replaces its entry.
    Verdicts expected = ALL_WELL;
    for (const auto& [name, ok] : row.verdicts) {
        expected[name] = ok;
    }
    Verdicts verdicts;
    std::optional<Json> failing;
    const Json report = OutJson();
    for (const Json& check : report["checks"]) {
        const std::string name = check["name"];
        // Only checks named in expected are compared, so the dongle checks are ignored. A well
        // check missing from the report leaves a gap that fails the map comparison below.
        if (expected.contains(name)) {
            verdicts[name] =
                check["ok"].is_null() ? std::nullopt : std::optional<bool>(check["ok"].get<bool>());
        }
        if (name == row.failing) {
            failing = check;
        }
    }
    EXPECT_EQ(verdicts, expected);
    ASSERT_TRUE(failing) << row.failing;
    // value gives "" when the report has no detail, so a missing detail fails the search for the
    // row's text.
    EXPECT_NE(failing->value("detail", "").find(row.detail), std::string::npos) << *failing;
    // An empty fix in the row means the check must carry no fix at all, not just a fix that
    // contains "".
    if (row.fix.empty()) {
        EXPECT_TRUE((*failing)["fix"].is_null()) << *failing;
    } else {
        EXPECT_NE(failing->value("fix", "").find(row.fix), std::string::npos) << *failing;
    }
}

// Each instance is named after its row, so a failure shows as
// Findings/DoctorMachineTest.SaysWhatStandsInTheWayAndWhatToDo/RuleMissing.
INSTANTIATE_TEST_SUITE_P(Findings, DoctorMachineTest, testing::ValuesIn(MACHINE_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// The nodes are the bridges sysfs shows with an identity the programs look for, in the port order
// the libraries count in; root hubs, interfaces and other products of the vendor are none.
TEST(DoctorNodes, AreTheBridgesOfTheIdentitiesLookedForInPortOrder) {
    CFakeSystemView machine = WellMachine();
    // Alongside the well bridge at 1-2: 1-10 has an id looked for, 1-3 has a product of the vendor
    // that is not looked for, usb1 is a root hub of vendor 1d6b, and 1-10:1.0 is an interface
    // folder with no identity.
    AddBridge(machine, "1-10", "ea63", "/dev/bus/usb/001/009");
    AddBridge(machine, "1-3", "ea70", "/dev/bus/usb/001/005");  // a CP2105: never looked for
    machine.files["/sys/bus/usb/devices/usb1/idVendor"] = "1d6b\n";
    machine.files["/sys/bus/usb/devices/1-10:1.0/bInterfaceNumber"] = "00\n";

    // CheckSystem is called directly on the fake machine, without running the command.
    const SystemFindings findings = CheckSystem(machine);
    // Only 1-2 and 1-10 count as bridge nodes.
    EXPECT_EQ(findings.bridgeNodes, 2u);
    std::vector<std::string> names;
    for (const DoctorCheck& check : findings.checks) {
        names.push_back(check.name);
    }
    // The order is by port number, not by text: "1-10" sorts before "1-2" as a string, yet its
    // checks come after those of 1-2.
    EXPECT_EQ(names, (std::vector<std::string>{"udev rule", "brltty", "ModemManager", "access 1-2",
                                               "in use 1-2", "access 1-10", "in use 1-10"}));
    // checks[6] is "in use 1-10". Doctor's own process holds only 001/004, and no other process
    // holds 001/009.
    EXPECT_EQ(findings.checks[6].detail, "no other process of alice holds /dev/bus/usb/001/009");
}

// --- the dongles, on the simulator ---

// The simulator's dongles are on no bus of this machine: its checks are skipped.
class DoctorSimTest : public CliRunTest {
protected:
    void SetUp() override {
        CliRunTest::SetUp();
        // Set after the base SetUp, so the program under test chooses the simulator with this
        // fixture's state file; 1 overwrites any earlier value.
        setenv("BRAMLET_SIMULATOR", StatePath().c_str(), 1);
    }
    void TearDown() override {
        // Unset before the base TearDown, so later tests in the same process, such as the machine
        // tests, run without the simulator variable.
        unsetenv("BRAMLET_SIMULATOR");
        CliRunTest::TearDown();
    }

    // name: ok, detail and fix of each check, as --json gives them.
    std::map<std::string, Json> Checks() const {
        // Keyed by name; if two checks shared a name, the later one would win.
        std::map<std::string, Json> checks;
        const Json report = OutJson();
        for (const Json& check : report["checks"]) {
            checks[check["name"]] = check;
        }
        return checks;
    }
};

// The variable that chose the simulator is the reason the machine's checks give.
std::string Skipped(const std::string& stateFile) {
    // The expected detail of each machine check under the simulator, naming the state file the
    // variable points at.
    return "skipped: BRAMLET_SIMULATOR is set (" + stateFile + "): real dongles are not looked for";
}
// Under the simulator, access and in use appear once each without a bridge name, since no nodes
// are looked for.
const std::vector<std::string> MACHINE_CHECKS = {"udev rule", "brltty", "ModemManager", "access",
                                                 "in use"};

TEST_F(DoctorSimTest, ReadyDongleForAPerson) {
    Plug(Json::array({Dongle("0020001234", "KM7-HS21")}));
    // Skipped checks print with "-    " and passing ones with "ok   ". Without --model, the
    // closing hint ends in the word MODEL.
    EXPECT_EQ(Run({"doctor"}), EXIT_OK);
    const std::string skipped = Skipped(StatePath());
    EXPECT_EQ(
        out.str(),
        "-    udev rule: " + skipped + "\n-    brltty: " + skipped + "\n-    ModemManager: " +
            skipped + "\n-    access: " + skipped + "\n-    in use: " + skipped +
            "\n"
            "ok   bridge sim:1: CP2103 (10c4:ea60) can be a Bramlet: dongle 1\n"
            "ok   dongle 1 configuration: serial number 0020001234: configuration current\n"
            "ok   dongle 1 latch: opened; GPIO latch reads 0xF7\n"
            "To attach a USB trace to a bug report: quillon-cli --trace usb.trace info --model "
            "MODEL\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(DoctorSimTest, JsonHoldsTheChecksAndNothingElse) {
    // A dongle with only the old serial: its configuration check fails, so the run exits with
    // EXIT_SESSION_FAILED.
    Plug({{{"serial", "0010000001"}}});
    EXPECT_EQ(Run({"doctor", "--json"}), EXIT_SESSION_FAILED);
    const Json report = OutJson();
    // "checks" is the only key in the report.
    ASSERT_EQ(report.size(), 1u);
    const Json& checks = report["checks"];
    // The five skipped machine checks, then bridge sim:1, dongle 1 configuration and dongle 1
    // latch: 5 + 3 = 8.
    ASSERT_EQ(checks.size(), MACHINE_CHECKS.size() + 3);
    for (std::size_t i = 0; i < MACHINE_CHECKS.size(); ++i) {
        EXPECT_EQ(checks[i], (Json{{"name", MACHINE_CHECKS[i]},
                                   {"ok", nullptr},
                                   {"detail", Skipped(StatePath())},
                                   {"fix", nullptr}}));
    }
    // Index 5 is the first check after the five machine checks.
    EXPECT_EQ(checks[5], (Json{{"name", "bridge sim:1"},
                               {"ok", true},
                               {"detail", "CP2103 (10c4:ea60) can be a Bramlet: dongle 1"},
                               {"fix", nullptr}}));
    EXPECT_EQ(checks[6]["name"], "dongle 1 configuration");
    EXPECT_EQ(checks[6]["ok"], false);
    EXPECT_EQ(checks[6]["detail"], "serial number 0010000001: configuration out of date");
    EXPECT_EQ(checks[6]["fix"],
              "quillon-cli dongle-update --device 1 (takes deviceparameters.txt from the current "
              "folder, else the installed one)");
}

// A simulator bus and the arguments given after "doctor --json". A nullopt verdict means the check
// is skipped or absent. check names the check whose detail and fix are searched as substrings, and
// an empty fix requires null.
struct DongleRow {
    const char* name;
    Json dongles;
    std::vector<std::string> args;  // after doctor
    Verdicts verdicts;              // of the checks named
    std::string check{};            // the check whose texts are looked at
    std::string detail{};
    std::string fix{};
    int exitCode = EXIT_SESSION_FAILED;
    bool heldElsewhere = false;  // another process has the first dongle open
};

void PrintTo(const DongleRow& row, std::ostream* os) {
    *os << row.name;
}

// CURRENT comes from the Dongle helper. OUT_OF_DATE is built by hand with the old serial and a
// KM7-HS21 target.
const Json CURRENT = Dongle("0020001234", "KM7-HS21");
const Json OUT_OF_DATE = {{"serial", "0010000001"}, {"target", {{"model", "KM7-HS21"}}}};

// clang-format off
const DongleRow DONGLE_ROWS[] = {
    {"Current", Json::array({CURRENT}), {},
     {{"bridge sim:1", true}, {"dongle 1 configuration", true}, {"dongle 1 latch", true}},
     "dongle 1 latch", "opened; GPIO latch reads 0xF7", "", EXIT_OK},
    {"OutOfDate", Json::array({OUT_OF_DATE}), {},
     {{"dongle 1 configuration", false}, {"dongle 1 latch", true}},
     "dongle 1 configuration", "configuration out of date", "quillon-cli dongle-update --device 1"},
    {"SerialUnreadable", {{{"serial_readable", false}}}, {},
     {{"dongle 1 configuration", false}},
     "dongle 1 configuration", "serial number unreadable", "plug the dongle in again"},
    // A USB-serial adapter alone: there is a bridge, but no Bramlet.
    {"Cp2102Only", {{{"part_number", 2}}}, {},
     {{"bridge sim:1", false}, {"dongle 1 configuration", std::nullopt}},
     "bridge sim:1", "CP2102 at sim:1: no GPIO, not a Bramlet",
     "plug in the Bramlet (a CP2103, CP2104 or CP2102N dongle)"},
    {"Cp2102BesideADongle", {{{"part_number", 2}}, CURRENT}, {},
     {{"bridge sim:1", true}, {"bridge sim:2", true}, {"dongle 1 latch", true}},
     "bridge sim:1", "CP2102 at sim:1: no GPIO, not a Bramlet; left alone", "", EXIT_OK},
    {"NoBridge", Json::array(), {},
     {{"bridges", false}},
     "bridges", "no CP210x bridge found", "lsusb -d 10c4:", EXIT_NO_DONGLE},
    {"HeldByAnotherProcess", Json::array({CURRENT}), {},
     {{"dongle 1 configuration", true}, {"dongle 1 latch", false}},
     "dongle 1 latch", "cannot be opened: another program may hold it", "close the program",
     EXIT_SESSION_FAILED, true},
    {"TargetAnswers", Json::array({CURRENT}), {"--model", "KM7-HS21"},
     {{"dongle 1 latch", true}, {"dongle 1 target", true}},
     "dongle 1 target", "KM7-HS21 answers: boot loader r6, firmware 1.04", "", EXIT_OK},
    {"KqvtrReportsItsDatabase",
     {{{"serial", "0020001234"}, {"target", {{"model", "KQ-VTR"}, {"database", "0032"}}}}},
     {"--model", "KQ-VTR"},
     {{"dongle 1 target", true}},
     "dongle 1 target", ", database 0032", "", EXIT_OK},
    {"TargetSilent",
     {{{"serial", "0020001234"}, {"target", {{"model", "KM7-HS21"}, {"silent", true}}}}},
     {"--model", "KM7-HS21"},
     {{"dongle 1 latch", true}, {"dongle 1 target", false}},
     "dongle 1 target", "no KM7-HS21 answered through dongle 1: Device and request mismatch.",
     "check that the target on the dongle is a KM7-HS21, powered and cabled"},
    // Quillon asks for the configuration update before it talks to the target.
    {"TargetBehindAnOutOfDateDongle", Json::array({OUT_OF_DATE}), {"--model", "KM7-HS21"},
     {{"dongle 1 configuration", false}, {"dongle 1 target", std::nullopt}},
     "dongle 1 target", "skipped: the dongle's configuration is out of date or unknown", ""},
    {"SecondDongleOutOfDate", {CURRENT, OUT_OF_DATE}, {"--model", "KM7-HS21"},
     {{"dongle 1 target", true}, {"dongle 2 configuration", false},
      {"dongle 2 target", std::nullopt}},
     "dongle 2 configuration", "serial number 0010000001", "--device 2"},
};
// clang-format on

class DoctorDongleTest : public DoctorSimTest, public testing::WithParamInterface<DongleRow> {};

TEST_P(DoctorDongleTest, SaysWhatIsReadyAndWhatIsNot) {
    const DongleRow& row = GetParam();
    Plug(row.dongles);
    // A second simulator instance over the same state file stands in for another process. With
    // heldElsewhere, opening dongle 0 there before the run is what makes doctor's latch check
    // fail.
    CSimUsbBridge otherProcess(StatePath());
    BridgeHandle held = NO_BRIDGE_HANDLE;
    if (row.heldElsewhere) {
        ASSERT_EQ(otherProcess.Open(0, &held), BRIDGE_SUCCESS);
    }
    std::vector<std::string> args = {"doctor", "--json"};
    args.insert(args.end(), row.args.begin(), row.args.end());

    EXPECT_EQ(Run(args), row.exitCode) << out.str();
    const std::map<std::string, Json> checks = Checks();
    for (const auto& [name, ok] : row.verdicts) {
        // Only a nullopt verdict takes this branch: an expected false is checked below like true.
        if (!ok) {
            // Skipped, or not there at all.
            EXPECT_TRUE(!checks.contains(name) || checks.at(name)["ok"].is_null()) << name;
            continue;
        }
        // Any verdict other than nullopt requires the check to be present with exactly that ok.
        ASSERT_TRUE(checks.contains(name)) << name << "\n" << out.str();
        EXPECT_EQ(checks.at(name)["ok"], *ok) << checks.at(name);
    }
    ASSERT_TRUE(checks.contains(row.check)) << row.check;
    const Json& check = checks.at(row.check);
    EXPECT_NE(check.value("detail", "").find(row.detail), std::string::npos) << check;
    if (row.fix.empty()) {
        EXPECT_TRUE(check["fix"].is_null()) << check;
    } else {
        EXPECT_NE(check.value("fix", "").find(row.fix), std::string::npos) << check;
    }
    if (row.heldElsewhere) {
        // The handle opened for the other process is closed at the end of the row.
        otherProcess.Close(held);
    }
}

INSTANTIATE_TEST_SUITE_P(Dongles, DoctorDongleTest, testing::ValuesIn(DONGLE_ROWS),
                         [](const auto& info) { return std::string(info.param.name); });

// The target check runs info quietly: nothing of its session reaches either output.
TEST_F(DoctorSimTest, TargetCheckPrintsNothingOfItsSession) {
    // A silent target makes the target check fail, while the dongle itself is current.
    Plug({{{"serial", "0020001234"}, {"target", {{"model", "KM7-HS21"}, {"silent", true}}}}});
    EXPECT_EQ(Run({"doctor", "--model", "KM7-HS21"}), EXIT_SESSION_FAILED);
    // "Serial number:" would come from the info session; its absence shows that doctor kept that
    // session's output to itself.
    EXPECT_EQ(out.str().find("Serial number:"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("FAIL dongle 1 target: no KM7-HS21 answered through dongle 1"),
              std::string::npos)
        << out.str();
    // The closing hint names the model passed with --model instead of the word MODEL.
    EXPECT_TRUE(out.str().ends_with("quillon-cli --trace usb.trace info --model KM7-HS21\n"));
    EXPECT_EQ(err.str(), "");
}

}  // namespace
