// The doctor's run: the machine's checks, then the dongles', printed for a person or as JSON.
#include "quillon/cli/doctor/DoctorCommand.h"

#include <algorithm>
#include <ostream>

#include "platform/text/ControlEscape.h"
#include "platform/text/WideText.h"
#include "quillon/cli/CliOutcome.h"
#include "quillon/cli/doctor/DongleChecks.h"
#include "quillon/cli/doctor/SystemChecks.h"

namespace {

// Each line starts with the verdict in a column of its own; the fix goes below, indented.
constexpr const char* PASSED_MARK = "ok   ";
constexpr const char* FAILED_MARK = "FAIL ";
constexpr const char* SKIPPED_MARK = "-    ";
constexpr const char* FIX_INDENT = "     fix: ";
constexpr const char* TRACE_HINT =
    "To attach a USB trace to a bug report: quillon-cli --trace usb.trace info --model ";
constexpr const char* ANY_MODEL = "MODEL";

const char* Mark(const DoctorCheck& check) {
    if (!check.ok) {
        return SKIPPED_MARK;
    }
    return *check.ok ? PASSED_MARK : FAILED_MARK;
}

// Findings quote what the machine and the dongles hold (process names, serial numbers, paths):
// shown with their control characters escaped.
void PrintChecks(std::ostream& out, const std::vector<DoctorCheck>& checks,
                 const std::u16string& model) {
    for (const DoctorCheck& check : checks) {
        out << Mark(check) << EscapeControls(check.name) << ": " << EscapeControls(check.detail)
            << "\n";
        if (!check.fix.empty()) {
            out << FIX_INDENT << EscapeControls(check.fix) << "\n";
        }
    }
    out << TRACE_HINT << (model.empty() ? ANY_MODEL : ToUtf8(model)) << "\n";
}

}  // namespace

nlohmann::ordered_json DoctorJson(const std::vector<DoctorCheck>& checks) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DoctorCheck& check : checks) {
        list.push_back({
            {"name", check.name},
            {"ok", check.ok ? nlohmann::ordered_json(*check.ok) : nlohmann::ordered_json()},
            {"detail", check.detail},
            {"fix",
             check.fix.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(check.fix)},
        });
    }
    return {{"checks", list}};
}

int RunDoctor(const CliOptions& options, const ISystemView& system, std::ostream& out) {
    SystemFindings machine = CheckSystem(system);
    DongleFindings dongles = CheckDongles(options.model);
    std::vector<DoctorCheck> checks = std::move(machine.checks);
    checks.insert(checks.end(), dongles.checks.begin(), dongles.checks.end());

    if (options.json) {
        PrintJson(out, DoctorJson(checks));
    } else {
        PrintChecks(out, checks, options.model);
    }
    if (dongles.bridges == 0 && machine.bridgeNodes == 0) {
        return EXIT_NO_DONGLE;
    }
    const bool blocked = std::any_of(checks.begin(), checks.end(),
                                     [](const DoctorCheck& check) { return check.ok == false; });
    return blocked ? EXIT_SESSION_FAILED : EXIT_OK;
}

int RunDoctor(const CliOptions& options, std::ostream& out) {
    const std::unique_ptr<ISystemView> system = CreateSystemView();
    return RunDoctor(options, *system, out);
}
