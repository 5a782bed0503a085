// Running the dongle update for a script and reporting it.
#include "quillon/cli/DongleUpdateCommand.h"

#include <ostream>
#include <sstream>
#include <string_view>

#include "bridgeupdate/AnsiText.h"
#include "bridgeupdate/ValueReportText.h"
#include "platform/clock/Clock.h"
#include "platform/text/ControlEscape.h"
#include "platform/text/WideText.h"
#include "quillon/cli/CliOutcome.h"

namespace {
constexpr std::string_view WORD_REFUSED = "refused";
constexpr std::string_view WORD_NO_DONGLE = "no-dongle";
constexpr std::string_view WORD_IN_USE = "in-use";

// The tool's texts are in its 8-bit code page.
std::string Utf8(const std::string& ansi) {
    return ToUtf8(FromAnsi(ansi));
}

std::string_view OutcomeWord(const DongleUpdateResult& result, int exitCode) {
    if (result.reprogram.outcome == ReprogramOutcome::IN_USE) {
        return WORD_IN_USE;
    }
    switch (exitCode) {
        case EXIT_OK:
            return DONGLE_UPDATED;
        case EXIT_BAD_USAGE:
            return WORD_REFUSED;
        case EXIT_NO_DONGLE:
            return WORD_NO_DONGLE;
        default:
            return DONGLE_FAILED;
    }
}

bool DongleFound(const DongleUpdateResult& result) {
    return result.file == ParametersFile::ACCEPTED &&
           result.reprogram.outcome != ReprogramOutcome::NO_DEVICE;
}

// The tool's texts line by line, without their indents and empty lines.
std::vector<std::string> ToolLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of('\t');
        if (start != std::string::npos) {
            lines.push_back(Utf8(line.substr(start)));
        }
    }
    return lines;
}

// The values as the chip held them and reads them back, its control characters shown.
void PrintValues(std::ostream& out, const DongleUpdateResult& result) {
    const ReprogramReport& report = result.reprogram;
    const std::optional<std::string> serial = SerialBefore(report);
    out << "Dongle " << report.deviceIndex + 1;
    if (serial) {
        out << " (serial number " << EscapeControls(*serial) << ")";
    }
    out << "\n";
    for (const ValueReport& value : report.values) {
        out << "  " << EscapeControls(ValueLine(value)) << "\n";
    }
}

nlohmann::ordered_json ReportJson(const CliOptions& options, const DongleUpdateResult& result,
                                  int exitCode, double seconds, const std::string& toolText,
                                  const std::string& reasons) {
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    nlohmann::ordered_json dongle;
    if (DongleFound(result)) {
        for (const ValueReport& value : result.reprogram.values) {
            const auto utf8 = [](const std::optional<std::string>& text) {
                return text ? std::optional(Utf8(*text)) : std::nullopt;
            };
            values.push_back({{"section", SectionName(value.section)},
                              {"value", Utf8(value.wanted)},
                              {"held", OrNull(utf8(value.held))},
                              {"action", TextOf(value.action).word},
                              {"status", value.status},
                              {"read_back", OrNull(utf8(value.readBack))}});
        }
        dongle = {{"number", result.reprogram.deviceIndex + 1},
                  {"serial", OrNull(SerialBefore(result.reprogram))}};
    }
    return {
        {"command", CommandName(CliCommand::DongleUpdate)},
        {"file", options.file},
        {"dongle", dongle},
        {"values", values},
        {"outcome", OutcomeWord(result, exitCode)},
        {"exit_code", exitCode},
        {"duration", seconds},
        {"report", ToolLines(toolText)},
        {"reasons", ToolLines(reasons)},
    };
}
}  // namespace

int DongleUpdateExitCode(const DongleUpdateResult& result) {
    if (result.file != ParametersFile::ACCEPTED) {
        return EXIT_BAD_USAGE;
    }
    switch (result.reprogram.outcome) {
        case ReprogramOutcome::UPDATED:
            return EXIT_OK;
        case ReprogramOutcome::NO_DEVICE:
        case ReprogramOutcome::IN_USE:
            return EXIT_NO_DONGLE;
        default:
            return EXIT_SESSION_FAILED;
    }
}

int RunDongleUpdate(const CliOptions& options, IBridgeConfigLibrary& library, std::ostream& out,
                    std::ostream& err) {
    const std::int64_t start = TheClock().NowMicros();
    std::ostringstream toolText;
    std::ostringstream reasons;
    const std::optional<std::uint32_t> deviceIndex =
        options.deviceGiven ? std::optional(static_cast<std::uint32_t>(options.device - 1))
                            : std::nullopt;
    const DongleUpdateResult result =
        UpdateDongle(options.file, library, toolText, reasons, deviceIndex);
    const int code = DongleUpdateExitCode(result);
    // A refused file is named as every other refused argument; the reasons of a run stay as
    // Bramlet Update writes them.
    if (code == EXIT_BAD_USAGE) {
        for (const std::string& line : ToolLines(reasons.str() + toolText.str())) {
            err << CLI_PROGRAM << ": " << options.file << ": " << EscapeControls(line) << "\n";
        }
    } else {
        err << reasons.str() << std::flush;
    }
    if (options.json) {
        PrintJson(out, ReportJson(options, result, code, SecondsSince(start), toolText.str(),
                                  reasons.str()));
    } else if (code != EXIT_BAD_USAGE) {
        if (DongleFound(result)) {
            PrintValues(out, result);
        }
        out << toolText.str() << std::flush;
    }
    return code;
}
