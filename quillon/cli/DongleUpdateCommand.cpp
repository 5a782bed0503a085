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
#include "quillon/cli/fleet/ProgressPipe.h"

namespace {
constexpr std::string_view WORD_REFUSED = "refused";
constexpr std::string_view WORD_CHOOSE = "choose-dongle";

// The tool's texts are in its 8-bit code page.
std::string Utf8(const std::string& ansi) {
    return ToUtf8(FromAnsi(ansi));
}

std::string_view OutcomeWord(const DongleUpdateResult& result, int exitCode) {
    if (result.reprogram.outcome == ReprogramOutcome::CHOICE_NEEDED) {
        return WORD_CHOOSE;
    }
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
           (result.reprogram.outcome == ReprogramOutcome::UPDATED ||
            result.reprogram.outcome == ReprogramOutcome::NOT_UPDATED);
}

std::optional<std::string> Utf8(const std::optional<std::string>& ansi) {
    return ansi ? std::optional(Utf8(*ansi)) : std::nullopt;
}

// A dongle as the run listed it: {path, part, serial, product}, the serial as the chip held it.
nlohmann::ordered_json DongleJson(const DongleCandidate& dongle) {
    return {{"path", Utf8(dongle.place)},
            {"part", dongle.part},
            {"serial", OrNull(Utf8(dongle.serial))},
            {"product", OrNull(Utf8(dongle.product))}};
}

// Takes the line that names the chip a run writes, as it is written: to out when there is one,
// and to --all's progress pipe as the run's step.
class CAnnouncement : private std::stringbuf {
public:
    explicit CAnnouncement(std::ostream* out) : out(out), stream(this) {}
    std::ostream& Stream() { return stream; }

private:
    int sync() override {
        const std::string text = str();
        str({});
        if (out != nullptr) {
            *out << text << std::flush;
        }
        const std::size_t start = text.find_first_not_of('\t');
        const std::size_t end = text.find_last_not_of('\n');
        if (start != std::string::npos && end != std::string::npos && start <= end) {
            progress.Report(PROGRESS_STEP, Utf8(text.substr(start, end + 1 - start)));
        }
        return 0;
    }

    std::ostream* out;
    CProgressPipe progress = CProgressPipe::FromEnvironment();
    std::ostream stream;
};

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
            values.push_back({{"section", SectionName(value.section)},
                              {"value", Utf8(value.wanted)},
                              {"held", OrNull(Utf8(value.held))},
                              {"action", TextOf(value.action).word},
                              {"status", value.status},
                              {"read_back", OrNull(Utf8(value.readBack))}});
        }
        dongle = {{"number", result.reprogram.deviceIndex + 1}};
        dongle.update(DongleJson(result.reprogram.dongle));
        if (const std::optional<std::string> serial = SerialBefore(result.reprogram)) {
            dongle["serial"] = *serial;
        }
    }
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (const DongleCandidate& candidate : result.reprogram.candidates) {
        candidates.push_back(DongleJson(candidate));
    }
    return {
        {"command", CommandName(CliCommand::DongleUpdate)},
        {"file", options.file},
        {"dongle", dongle},
        {"candidates", candidates},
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
        case ReprogramOutcome::CHOICE_NEEDED:
            return EXIT_BAD_USAGE;
        default:
            return EXIT_SESSION_FAILED;
    }
}

int RunDongleUpdate(const CliOptions& options, IBridgeConfigLibrary& library, std::ostream& out,
                    std::ostream& err) {
    const std::int64_t start = TheClock().NowMicros();
    std::ostringstream toolText;
    std::ostringstream reasons;
    DongleChoice choice;
    if (options.deviceGiven) {
        choice.index = static_cast<std::uint32_t>(options.device - 1);
    } else if (!options.path.empty()) {
        choice.place = options.path;
    }
    // Which chip is written is said before its first write: on standard output as it happens,
    // to --all's progress pipe, and with --json in the report's "dongle" alone.
    CAnnouncement announcement(options.json ? nullptr : &out);
    const DongleUpdateResult result =
        UpdateDongle(options.file, library, toolText, reasons, announcement.Stream(), choice);
    const int code = DongleUpdateExitCode(result);
    // A refused file is named as every other refused argument; the reasons of a run stay as
    // Bramlet Update writes them.
    if (result.file != ParametersFile::ACCEPTED) {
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
