// The dongles' checks: the bridges as list surveys them, a short open through CBridgePort as
// Quillon's Connect does it, and for a model an info run whose output is dropped.
#include "quillon/cli/doctor/DongleChecks.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>

#include "platform/claim/DongleClaim.h"
#include "platform/text/WideText.h"
#include "platform/ui/headless/HeadlessBackend.h"
#include "platform/usbpath/BridgeParts.h"
#include "quillon/cli/CliSession.h"
#include "quillon/cli/DongleList.h"
#include "quillon/link/BridgePort.h"

namespace {

constexpr const char* CHECK_BRIDGES = "bridges";
constexpr const char* CHECK_BRIDGE = "bridge ";
constexpr const char* CHECK_DONGLE = "dongle ";
constexpr const char* CHECK_CONFIGURATION = " configuration";
constexpr const char* CHECK_LATCH = " latch";
constexpr const char* CHECK_TARGET = " target";

constexpr const char* NO_BRIDGE = "no CP210x bridge found";
constexpr const char* PLUG_IN = "plug the Bramlet in; lsusb -d 10c4: lists it once the PC sees it";
constexpr const char* CAN_BE_BRAMLET = " can be a Bramlet: dongle ";
constexpr const char* LEFT_ALONE = "; left alone";
constexpr const char* PLUG_A_BRAMLET =
    "plug in the Bramlet (a CP2103, CP2104 or CP2102N dongle); this bridge cannot be one";
constexpr const char* PART_UNREAD =
    "its part can be read once this user may open its node: see the access check";
constexpr const char* PART_UNREAD_HELD = "part number not read: it is ";

constexpr const char* SERIAL = "serial number ";
constexpr const char* CURRENT = ": configuration current";
constexpr const char* OUT_OF_DATE = ": configuration out of date";
constexpr const char* DONGLE_UPDATE = "quillon-cli dongle-update --device ";
constexpr const char* PARAMETERS =
    " (takes deviceparameters.txt from the current folder, else the installed one)";
constexpr const char* SERIAL_UNREADABLE =
    "serial number unreadable: whether its configuration is current is unknown";
constexpr const char* REPLUG_ELSE = "plug the dongle in again; if it stays unreadable: ";

constexpr const char* LATCH_READ = "opened; GPIO latch reads 0x";
constexpr const char* NOT_OPENED = "cannot be opened: another program may hold it";
constexpr const char* NOT_OPENED_BECAUSE = "cannot be opened: it is ";
constexpr const char* CLOSE_HOLDER =
    "close the program that holds it (Quillon, quillon-cli, Bramlet Update, or one on its serial "
    "port: see \"in use\"), then run doctor again";
constexpr const char* LATCH_SILENT = "opened, but its GPIO latch does not answer";
constexpr const char* REPLUG_LATCH =
    "plug the dongle in again; a latch that stays silent is a bridge that cannot work as a Bramlet";

constexpr const char* NEEDS_UPDATE_FIRST =
    "the dongle's configuration is out of date or unknown, and Quillon asks for its update "
    "before it talks to the target";
constexpr const char* DID_NOT_OPEN = "the dongle did not open";
constexpr const char* ANSWERS = " answers: boot loader ";
constexpr const char* FIRMWARE = ", firmware ";
constexpr const char* DATABASE = ", database ";
constexpr const char* NO_ANSWER = "no ";
constexpr const char* ANSWERED_THROUGH = " answered through ";
constexpr const char* NO_VERSIONS = " reported no versions";
constexpr const char* CHECK_THE_TARGET = "check that the target on the dongle is a ";
constexpr const char* OTHER_MODEL =
    ", powered and cabled; for another model: quillon-cli doctor --model MODEL";
constexpr const char* INFO_DEVICE = "quillon-cli info --device ";
constexpr const char* INFO_MODEL = " --model ";
constexpr const char* WHOLE_SESSION =
    " shows the whole session; check the target's cable and power";

std::string DongleName(int number) {
    return CHECK_DONGLE + std::to_string(number);
}

DoctorCheck BridgeCheck(const BridgeListing& bridge, bool dongleFound) {
    const std::string name = CHECK_BRIDGE + bridge.path;
    if (bridge.number) {
        return Passed(name, bridge.part + " (" + bridge.vid + ":" + bridge.pid + ")" +
                                CAN_BE_BRAMLET + std::to_string(*bridge.number));
    }
    if (dongleFound) {
        return Passed(name, bridge.notBramletText + LEFT_ALONE);
    }
    // A sighting without a part number gives the reason of a part not read. A part not read
    // while another program holds the bridge's place (a dongle update writing or resetting it)
    // names that program, as the latch check does for a dongle.
    const bool partUnread = bridge.notBramletReason == NotBramletReason(BridgeSighting{});
    if (const std::optional<std::string> holder =
            partUnread ? ClaimHolder(RealDongleClaimPath(bridge.path)) : std::nullopt) {
        return Failed(name, PART_UNREAD_HELD + *holder, CLOSE_HOLDER);
    }
    return Failed(name, bridge.notBramletText, partUnread ? PART_UNREAD : PLUG_A_BRAMLET);
}

DoctorCheck ConfigurationCheck(const BridgeListing& bridge) {
    const int number = *bridge.number;
    const std::string name = DongleName(number) + CHECK_CONFIGURATION;
    const std::string update = DONGLE_UPDATE + std::to_string(number) + PARAMETERS;
    if (!bridge.serial || !bridge.outOfDate) {
        return Failed(name, SERIAL_UNREADABLE, REPLUG_ELSE + update);
    }
    const std::string serial = SERIAL + *bridge.serial;
    if (*bridge.outOfDate) {
        return Failed(name, serial + OUT_OF_DATE, update);
    }
    return Passed(name, serial + CURRENT);
}

// Opens the dongle as Connect does (which also powers the target), reads the latch, closes. An
// open that failed otherwise than on the dongle's claim (the dongle away through another
// program's reset of it) still names the holder of the claim on its place, if any.
DoctorCheck LatchCheck(int number, const std::string& place) {
    const std::string name = DongleName(number) + CHECK_LATCH;
    CBridgePort port;
    if (port.Open(number) != PORT_OK) {
        std::optional<std::string> holder = port.OpenRefusedInUse();
        if (!holder) {
            holder = ClaimHolder(RealDongleClaimPath(place));
        }
        return Failed(name, holder ? NOT_OPENED_BECAUSE + *holder : std::string(NOT_OPENED),
                      CLOSE_HOLDER);
    }
    std::uint8_t latch = 0;
    const bool read = port.ReadLatch(&latch) == PORT_OK;
    port.Close();  // what Close does (the idle latch pattern) is not what is checked
    if (!read) {
        return Failed(name, LATCH_SILENT, REPLUG_LATCH);
    }
    char hex[sizeof "FF"];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(latch));
    return Passed(name, LATCH_READ + std::string(hex));
}

std::string Messages(const CliFacts& facts) {
    std::string text;
    for (const std::u16string& box : facts.messageBoxes) {
        text += (text.empty() ? "" : "; ") + ToUtf8(box);
    }
    return text;
}

// The info run of quillon-cli on this dongle, its output dropped: what it saw decides.
DoctorCheck TargetCheck(int number, const std::u16string& model) {
    const std::string name = DongleName(number) + CHECK_TARGET;
    const std::string modelText = ToUtf8(model);
    CliOptions info;
    info.command = CliCommand::Info;
    info.device = number;
    info.deviceGiven = true;
    info.model = model;
    CHeadlessBackend backend;
    std::ostream nowhere(nullptr);
    CliFacts facts;
    const int code = RunCli(info, backend, nowhere, nowhere, false, &facts);
    if (code == EXIT_OK && facts.before) {
        std::string detail =
            modelText + ANSWERS + facts.before->bootloader + FIRMWARE + facts.before->firmware;
        if (facts.before->database) {
            detail += DATABASE + *facts.before->database;
        }
        return Passed(name, detail);
    }
    const std::string messages = Messages(facts);
    if (code == EXIT_TARGET_MISMATCH) {
        return Failed(
            name, NO_ANSWER + modelText + ANSWERED_THROUGH + DongleName(number) + ": " + messages,
            CHECK_THE_TARGET + modelText + OTHER_MODEL);
    }
    return Failed(name, modelText + NO_VERSIONS + (messages.empty() ? "" : ": " + messages),
                  INFO_DEVICE + std::to_string(number) + INFO_MODEL + modelText + WHOLE_SESSION);
}

}  // namespace

DongleFindings CheckDongles(const std::u16string& model) {
    DongleFindings findings;
    const std::vector<BridgeListing> bridges = ListBridges();
    findings.bridges = bridges.size();
    if (bridges.empty()) {
        findings.checks.push_back(Failed(CHECK_BRIDGES, NO_BRIDGE, PLUG_IN));
        return findings;
    }
    const bool dongleFound = std::any_of(bridges.begin(), bridges.end(),
                                         [](const BridgeListing& b) { return b.number; });
    for (const BridgeListing& bridge : bridges) {
        findings.checks.push_back(BridgeCheck(bridge, dongleFound));
        if (!bridge.number) {
            continue;
        }
        const DoctorCheck configuration = ConfigurationCheck(bridge);
        const DoctorCheck latch = LatchCheck(*bridge.number, bridge.path);
        findings.checks.push_back(configuration);
        findings.checks.push_back(latch);
        if (model.empty()) {
            continue;
        }
        const std::string target = DongleName(*bridge.number) + CHECK_TARGET;
        if (configuration.ok != true) {
            findings.checks.push_back(Skipped(target, NEEDS_UPDATE_FIRST));
        } else if (latch.ok != true) {
            findings.checks.push_back(Skipped(target, DID_NOT_OPEN));
        } else {
            findings.checks.push_back(TargetCheck(*bridge.number, model));
        }
    }
    return findings;
}
