// The machine's checks, read through the system view only: rule folders in udev's order of
// precedence, sysfs for the bridges' nodes, /proc for the processes.
#include "quillon/cli/doctor/SystemChecks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/system/Processes.h"
#include "platform/usbpath/BridgeUsbIds.h"
#include "platform/usbpath/UdevRule.h"
#include "platform/usbpath/UsbPortPath.h"

namespace {

// udev reads these folders; a file replaces one of the same name in any folder after it.
constexpr std::array<const char*, 5> RULE_FOLDERS = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                                     "/usr/local/lib/udev/rules.d",
                                                     "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
constexpr const char* RULE_NAME = "60-bramlet.rules";
// brltty's rules name the generic CP210x identity as ENV{PRODUCT}=="10c4/ea60/*".
constexpr const char* BRLTTY = "brltty";
constexpr std::array<const char*, 2> BRLTTY_CLAIM = {"10c4", "ea60"};
constexpr const char* MODEM_MANAGER = "ModemManager";

constexpr const char* USB_DEVICES = "/sys/bus/usb/devices";
constexpr const char* TTY_PREFIX = "ttyUSB";
constexpr char INTERFACE_SEPARATOR = ':';
// What the rule gives a node: the group's members may read and write it.
constexpr const char* NODE_GROUP = "plugdev";
constexpr unsigned NODE_MODE = 0660;
// Set by sshd for the session it starts: tells a login over SSH from one at the seat.
constexpr const char* SSH_VARIABLE = "SSH_CONNECTION";

constexpr const char* CHECK_RULE = "udev rule";
constexpr const char* CHECK_BRLTTY = "brltty";
constexpr const char* CHECK_MODEM_MANAGER = "ModemManager";
constexpr const char* CHECK_ACCESS = "access";
constexpr const char* CHECK_IN_USE = "in use";

constexpr const char* APPLY_RULE =
    "sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=usb "
    "--attr-match=idVendor=10c4, or plug the dongle in again";
constexpr const char* INSTALL_RULE =
    "install the rule: sudo apt install ./quillon_<version>_amd64.deb (the package brings it), or "
    "from the sources: sudo install -m 644 packaging/60-bramlet.rules /etc/udev/rules.d/; then ";
constexpr const char* REPLACE_RULE =
    "replace it with the rule the quillon package installs (packaging/60-bramlet.rules in the "
    "sources), then ";
constexpr const char* RULE_NOT_INSTALLED = " is in none of the folders udev reads (";
constexpr const char* RULE_UNREADABLE = " cannot be read";
constexpr const char* MAKE_READABLE = "sudo chmod 644 ";
constexpr const char* RULE_MASKED = " is empty or a link to /dev/null: it masks ";
constexpr const char* RULE_GRANTS = " grants ";
constexpr const char* RULE_GRANTS_NOTHING = " grants no identity";
constexpr const char* RULE_MISSES = "; the programs also look for ";
constexpr const char* RULE_EXTRA = "; the programs never open ";
constexpr const char* UNMASK_RULE = "remove it (sudo rm ";

constexpr const char* NO_BRLTTY_CLAIM = "no brltty udev rule claims 10c4:ea60";
constexpr const char* BRLTTY_CLAIMS =
    " claim(s) 10c4:ea60 for braille displays: brltty then takes CP210x adapters away from "
    "every other program";
constexpr const char* BRLTTY_FIX =
    "without a braille display: sudo apt remove brltty; otherwise mask the rule: ";
constexpr const char* MASK_RULE = "sudo ln -s /dev/null /etc/udev/rules.d/";
constexpr const char* THEN_REPLUG = "; then plug the dongle in again";

constexpr const char* MODEM_MANAGER_IDLE = "ModemManager is not running";
constexpr const char* MODEM_MANAGER_RUNS = "ModemManager is running (pid ";
constexpr const char* MODEM_MANAGER_PROBES =
    "): it opens new serial adapters to probe them for a modem";
constexpr const char* MODEM_MANAGER_FIX =
    "sudo systemctl stop ModemManager (sudo systemctl disable ModemManager keeps it off after a "
    "restart)";

constexpr const char* MAY_OPEN = " may open ";
constexpr const char* MAY_NOT_OPEN = " may not open ";
constexpr const char* NODE_MISSING = " is missing, though sysfs shows the device";
constexpr const char* REPLUG = "plug the dongle in again";
constexpr const char* RULE_NOT_APPLIED =
    ": the udev rule was not applied to it (it gives group plugdev, mode 0660 and the seat "
    "user's access)";
constexpr const char* INSTALL_RULE_FIRST = "install the udev rule first (see \"udev rule\"), then ";
constexpr const char* IN_GROUP_YET = " is in plugdev, yet ";
constexpr const char* OVER_SSH =
    " is logged in over SSH (SSH_CONNECTION is set) with no active session at the machine's "
    "seat, so uaccess gives no access";
constexpr const char* NO_SEAT =
    " has no active session at the machine's seat (systemd-logind), so uaccess gives no access";
constexpr const char* SEAT_WITHOUT_ACL =
    " has the active session at the machine's seat, yet the node carries no access for it: the "
    "rule's uaccess tag was not applied";
constexpr const char* NOT_IN_GROUP = " is not in plugdev";
constexpr const char* ADDED_SINCE = " was added to plugdev after this login";
constexpr const char* ADD_TO_GROUP = "sudo usermod -aG plugdev ";
constexpr const char* LOG_IN_AGAIN = ", then log in again";
constexpr const char* NEW_LOGIN = "log in again (or start a shell in the group: newgrp plugdev)";
constexpr const char* FROM_ANY_LOGIN = "; for access from any login: ";

constexpr const char* NOT_HELD = "no other process of ";
constexpr const char* HOLDS = " holds ";
constexpr const char* HELD_BY = "held by ";
constexpr const char* CLOSE_HOLDERS = "close it; to see what it is: ps -p ";
constexpr const char* PS_COLUMNS = " -o pid,user,args";

struct BridgeNode {
    std::string name;               // the sysfs name, which is also where it sits: "1-2"
    std::string node;               // "/dev/bus/usb/001/004"
    std::vector<std::string> ttys;  // the kernel driver's serial ports: "/dev/ttyUSB0"
};

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

template <typename Number>
std::optional<Number> ParsedNumber(const std::optional<std::string>& text, int base) {
    if (!text) {
        return std::nullopt;
    }
    const std::string trimmed = Trimmed(*text);
    Number value{};
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.data(), end, value, base);
    if (trimmed.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

std::string ModeText(unsigned mode) {
    char text[sizeof "07777"];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// --- rule files ---

// Each rules file name with the path udev takes it from: the first folder that holds it.
std::map<std::string, std::string> EffectiveRules(const ISystemView& system) {
    std::map<std::string, std::string> rules;
    for (const char* folder : RULE_FOLDERS) {
        for (const std::string& name : system.ListFolder(folder)) {
            rules.emplace(name, std::string(folder) + "/" + name);
        }
    }
    return rules;
}

// Empty, or a link to /dev/null: udev's way to disable a file of that name. One that cannot be
// read gives udev nothing either.
bool Masks(const std::optional<std::string>& text) {
    return !text || Trimmed(*text).empty();
}

DoctorCheck RuleCheck(const ISystemView& system, const std::map<std::string, std::string>& rules) {
    const auto found = rules.find(RULE_NAME);
    if (found == rules.end()) {
        std::vector<std::string> folders(RULE_FOLDERS.begin(), RULE_FOLDERS.end());
        return Failed(CHECK_RULE,
                      RULE_NAME + std::string(RULE_NOT_INSTALLED) + Join(folders, ", ") + ")",
                      INSTALL_RULE + std::string(APPLY_RULE));
    }
    const std::string& path = found->second;
    const std::optional<std::string> text = system.ReadFile(path);
    if (!text) {
        return Failed(CHECK_RULE, path + RULE_UNREADABLE, MAKE_READABLE + path);
    }
    if (Masks(text)) {
        return Failed(CHECK_RULE, path + RULE_MASKED + RULE_NAME,
                      UNMASK_RULE + path + "), then " + APPLY_RULE);
    }
    const UsbIdPairs granted = GrantedUsbIds(*text);
    const UsbIdPairs lookedFor = LookedForUsbIds();
    const std::string grants =
        granted.empty() ? path + RULE_GRANTS_NOTHING : path + RULE_GRANTS + UsbIdPairsText(granted);
    if (granted == lookedFor) {
        return Passed(CHECK_RULE, grants);
    }
    UsbIdPairs missing;
    UsbIdPairs extra;
    std::set_difference(lookedFor.begin(), lookedFor.end(), granted.begin(), granted.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(granted.begin(), granted.end(), lookedFor.begin(), lookedFor.end(),
                        std::inserter(extra, extra.end()));
    std::string detail = grants;
    if (!missing.empty()) {
        detail += RULE_MISSES + UsbIdPairsText(missing);
    }
    if (!extra.empty()) {
        detail += RULE_EXTRA + UsbIdPairsText(extra);
    }
    return Failed(CHECK_RULE, detail, REPLACE_RULE + std::string(APPLY_RULE));
}

// Whether a line that is no comment names both halves of the identity.
bool ClaimsCp210x(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = Lower(Trimmed(text.substr(start, end - start)));
        start = end + 1;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (std::all_of(BRLTTY_CLAIM.begin(), BRLTTY_CLAIM.end(),
                        [&](const char* part) { return line.find(part) != std::string::npos; })) {
            return true;
        }
    }
    return false;
}

DoctorCheck BrlttyCheck(const ISystemView& system,
                        const std::map<std::string, std::string>& rules) {
    std::vector<std::string> paths;
    std::vector<std::string> names;
    for (const auto& [name, path] : rules) {
        if (Lower(name).find(BRLTTY) == std::string::npos) {
            continue;
        }
        const std::optional<std::string> text = system.ReadFile(path);
        if (!Masks(text) && ClaimsCp210x(*text)) {
            paths.push_back(path);
            names.push_back(name);
        }
    }
    if (paths.empty()) {
        return Passed(CHECK_BRLTTY, NO_BRLTTY_CLAIM);
    }
    std::vector<std::string> masks;
    for (const std::string& name : names) {
        masks.push_back(MASK_RULE + name);
    }
    return Failed(CHECK_BRLTTY, Join(paths, ", ") + BRLTTY_CLAIMS,
                  BRLTTY_FIX + Join(masks, "; ") + THEN_REPLUG);
}

// --- processes ---

DoctorCheck ModemManagerCheck(const std::vector<ProcessInfo>& processes) {
    std::vector<std::string> pids;
    for (const ProcessInfo& process : processes) {
        if (process.command == MODEM_MANAGER) {
            pids.push_back(std::to_string(process.pid));
        }
    }
    if (pids.empty()) {
        return Passed(CHECK_MODEM_MANAGER, MODEM_MANAGER_IDLE);
    }
    return Failed(CHECK_MODEM_MANAGER, MODEM_MANAGER_RUNS + Join(pids, ", ") + MODEM_MANAGER_PROBES,
                  MODEM_MANAGER_FIX);
}

// --- device nodes ---

// The bridges sysfs shows with an identity the programs look for, in the libraries' port order.
std::vector<BridgeNode> BridgeNodes(const ISystemView& system) {
    const std::vector<std::string> entries = system.ListFolder(USB_DEVICES);
    std::vector<BridgeNode> nodes;
    for (const std::string& name : entries) {
        if (name.find(INTERFACE_SEPARATOR) != std::string::npos) {
            continue;
        }
        const std::string folder = std::string(USB_DEVICES) + "/" + name;
        const auto vid = ParsedNumber<std::uint16_t>(system.ReadFile(folder + "/idVendor"), 16);
        const auto pid = ParsedNumber<std::uint16_t>(system.ReadFile(folder + "/idProduct"), 16);
        const auto bus = ParsedNumber<unsigned>(system.ReadFile(folder + "/busnum"), 10);
        const auto device = ParsedNumber<unsigned>(system.ReadFile(folder + "/devnum"), 10);
        if (!vid || !pid || !bus || !device || !IsBridgeUsbId(*vid, *pid)) {
            continue;
        }
        BridgeNode node{name, UsbDeviceNode(*bus, *device), {}};
        // The kernel's cp210x driver puts each port below its interface: 1-2:1.0/ttyUSB0.
        for (const std::string& interface : entries) {
            if (!interface.starts_with(name + INTERFACE_SEPARATOR)) {
                continue;
            }
            for (const std::string& port :
                 system.ListFolder(std::string(USB_DEVICES) + "/" + interface)) {
                if (port.starts_with(TTY_PREFIX)) {
                    node.ttys.push_back("/dev/" + port);
                }
            }
        }
        nodes.push_back(std::move(node));
    }
    std::stable_sort(nodes.begin(), nodes.end(), [](const BridgeNode& a, const BridgeNode& b) {
        return ParseUsbPortPath(a.name) < ParseUsbPortPath(b.name);
    });
    return nodes;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Why a node with the rule's group and mode stays closed: the seat's access and the group.
DoctorCheck GroupAccessCheck(const ISystemView& system, const std::string& name,
                             const std::string& refusal, const UserIdentity& user) {
    if (Contains(user.groups, NODE_GROUP)) {
        return Failed(name, user.name + IN_GROUP_YET + refusal, APPLY_RULE);
    }
    const bool seat = !system.ActiveSeats().empty();
    const char* seatReason = seat                               ? SEAT_WITHOUT_ACL
                             : system.Environment(SSH_VARIABLE) ? OVER_SSH
                                                                : NO_SEAT;
    const bool listed = system.ListedInGroup(user.name, NODE_GROUP);
    const std::string detail = refusal + ": " + user.name + seatReason + ", and " + user.name +
                               (listed ? ADDED_SINCE : NOT_IN_GROUP);
    std::string fix = listed ? NEW_LOGIN : ADD_TO_GROUP + user.name + LOG_IN_AGAIN;
    if (seat) {
        fix = APPLY_RULE + std::string(FROM_ANY_LOGIN) + fix;
    }
    return Failed(name, detail, fix);
}

DoctorCheck AccessCheck(const ISystemView& system, const BridgeNode& node, const UserIdentity& user,
                        bool ruleGood) {
    const std::string name = std::string(CHECK_ACCESS) + " " + node.name;
    const std::optional<FileStatus> status = system.Status(node.node);
    if (!status) {
        return Failed(name, node.node + NODE_MISSING, REPLUG);
    }
    const std::string held =
        " (" + status->owner + ":" + status->group + " " + ModeText(status->mode) + ")";
    if (system.CanReadWrite(node.node)) {
        return Passed(name, user.name + MAY_OPEN + node.node + held);
    }
    const std::string refusal = user.name + MAY_NOT_OPEN + node.node + held;
    if (status->group != NODE_GROUP || (status->mode & NODE_MODE) != NODE_MODE) {
        return Failed(name, refusal + RULE_NOT_APPLIED,
                      ruleGood ? APPLY_RULE : INSTALL_RULE_FIRST + std::string(APPLY_RULE));
    }
    return GroupAccessCheck(system, name, refusal, user);
}

DoctorCheck InUseCheck(const BridgeNode& node, const std::vector<ProcessInfo>& processes,
                       const UserIdentity& user) {
    const std::string name = std::string(CHECK_IN_USE) + " " + node.name;
    std::vector<std::string> files = {node.node};
    files.insert(files.end(), node.ttys.begin(), node.ttys.end());
    std::vector<std::string> holders;
    std::vector<std::string> pids;
    for (const FileHolder& holder : FileHolders(processes, files)) {
        holders.push_back("pid " + std::to_string(holder.pid) + " (" + holder.command + ") on " +
                          holder.file);
        pids.push_back(std::to_string(holder.pid));
    }
    if (holders.empty()) {
        return Passed(name, NOT_HELD + user.name + HOLDS + Join(files, " or "));
    }
    return Failed(name, HELD_BY + Join(holders, ", "),
                  CLOSE_HOLDERS + Join(pids, ",") + PS_COLUMNS);
}

}  // namespace

SystemFindings CheckSystem(const ISystemView& system) {
    SystemFindings findings;
    if (const std::optional<std::string> why = system.Unavailable()) {
        for (const char* check :
             {CHECK_RULE, CHECK_BRLTTY, CHECK_MODEM_MANAGER, CHECK_ACCESS, CHECK_IN_USE}) {
            findings.checks.push_back(Skipped(check, *why));
        }
        return findings;
    }
    const std::map<std::string, std::string> rules = EffectiveRules(system);
    const DoctorCheck rule = RuleCheck(system, rules);
    // A rule that is missing or wrong has its own fix, which the nodes' fixes point to.
    const bool ruleGood = rule.ok == true;
    findings.checks.push_back(rule);
    findings.checks.push_back(BrlttyCheck(system, rules));

    const std::vector<BridgeNode> nodes = BridgeNodes(system);
    findings.bridgeNodes = nodes.size();
    const std::vector<ProcessInfo> processes = Processes(system, !nodes.empty());
    findings.checks.push_back(ModemManagerCheck(processes));

    const UserIdentity user = system.User();
    for (const BridgeNode& node : nodes) {
        findings.checks.push_back(AccessCheck(system, node, user, ruleGood));
        findings.checks.push_back(InUseCheck(node, processes, user));
    }
    return findings;
}
