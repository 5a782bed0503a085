// Command-line parsing for quillon-cli with CLI11.
#include "quillon/cli/CliOptions.h"

#include <CLI/CLI.hpp>
#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>

#include "bridgeupdate/DeviceParameters.h"
#include "platform/shell/Shell.h"
#include "platform/text/WideText.h"
#include "quillon/Version.h"
#include "quillon/app/ModelTable.h"
#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/UpdateFileCheck.h"

namespace {
struct NamedCommand {
    CliCommand command;
    const char* name;
};
constexpr std::array<NamedCommand, 7> COMMAND_NAMES = {{
    {CliCommand::List, "list"},
    {CliCommand::Info, "info"},
    {CliCommand::Update, "update"},
    {CliCommand::DongleUpdate, "dongle-update"},
    {CliCommand::History, "history"},
    {CliCommand::Doctor, "doctor"},
    {CliCommand::Station, "station"},
}};

constexpr const char* DESCRIPTION =
    "quillon-cli runs Quillon's main window and its updater dialogs from a terminal, lists the\n"
    "Bramlet dongles, rewrites a dongle's USB configuration as Bramlet Update does, and shows\n"
    "the history of update sessions.\n"
    "\n"
    "info and update connect the dongle, choose the model and press Go; update then presses\n"
    "Update Firmware (or, for the KQ-VTR with --database, Update Database) and answers the file\n"
    "chooser with FILE. Log lines are printed as the dialog writes them, with a progress bar on\n"
    "a terminal (percent lines otherwise); message boxes go to standard error as\n"
    "\"CAPTION: text\". Both print the versions the target reports (boot loader and firmware,\n"
    "and for the KQ-VTR its database); update prints them again at the end.\n"
    "\n"
    "--device and --json may stand before or after the command. With --json, standard output\n"
    "carries one JSON object (history: one array) and nothing else; message boxes and warnings\n"
    "stay on standard error. A command line or FILE refused before the run (exit code 2)\n"
    "leaves standard output empty.\n"
    "\n"
    "With BRAMLET_SIMULATOR naming a simulator state file, the simulated Bramlet is used\n"
    "instead of real USB devices (BRAMLET_SIM_TRACE names a trace file); the run says so on\n"
    "standard error and its sessions are recorded as simulated.\n";

constexpr const char* FOOTER =
    "Exit codes:\n"
    "  0  update: \"Update Successful, OK to disconnect\"; info: versions read; list: dongles\n"
    "     found; dongle-update: the configuration written; history: shown; doctor: no check\n"
    "     failed\n"
    "  1  the update session or dongle-update failed, or an update waited longer than\n"
    "     --timeout without progress (or the dialog did not open); history: the file cannot be\n"
    "     read; doctor: a check failed\n"
    "  2  bad usage, or a FILE the updater would refuse: wrong extension, a folder, not a\n"
    "     readable file, not for the model, or damaged (a malformed record, a bad checksum, a\n"
    "     line too long, no end-of-file record); dongle-update: a parameters file that cannot be\n"
    "     opened or holds invalid values, or several dongles and none named by --device or\n"
    "     --path; checked before the dongle is touched, with the reason\n"
    "  3  no dongle (list: none at all; doctor: no CP210x bridge at all), or it cannot be\n"
    "     connected or needs its configuration update; dongle-update: no dongle at --path\n"
    "  4  the connected target is not the chosen model\n"
    "  5  --all: a dongle left the bus or came onto it while the runs went on\n"
    "station: 0 when no unit failed, 1 when one did, 2 for a profile refused before any dongle\n"
    "is touched (a key not known, a model not of the sixteen, a file that fails its checks,\n"
    "its SHA-256 or its version)\n"
    "\n"
    "History: every update session, from quillon-cli or Quillon, is added to\n"
    "$XDG_STATE_HOME/quillon/history.jsonl (~/.local/state/quillon/history.jsonl when\n"
    "XDG_STATE_HOME is not set).";

constexpr const char* DEVICE_HELP =
    "Dongle number, 1 for the first, as list numbers them (default 1; dongle-update: the only "
    "dongle, and none when there are several)";
constexpr const char* PATH_HELP =
    "info, update, dongle-update: the dongle at this place on the bus, as list shows it in its "
    "Path column (\"1-3\", \"sim:2\"); it stays the same when the dongle is renumbered";
constexpr const char* JSON_HELP =
    "Print the result as JSON on standard output (list, info, update, dongle-update, history, "
    "doctor; station: one record per unit, a line each)";
constexpr const char* MODEL_HELP = "Target model, as in Quillon's list";
constexpr const char* TIMEOUT_HELP =
    "Seconds to wait for the target without progress (no answer, no block taken) before giving "
    "up with exit code 1; 0 waits as long as the target takes, as the dialog does";
constexpr const char* ALL_HELP =
    "info, update, dongle-update: run on every dongle at once, one session each, and end with a "
    "table of the results";
constexpr const char* TRACE_HELP =
    "Write every USB request to real dongles to FILE, one line each, for a bug report (default: "
    "$QUILLON_USB_TRACE); on the simulator nothing is sent, so nothing is written "
    "(BRAMLET_SIM_TRACE traces it)";
constexpr const char* DOCTOR_MODEL_HELP =
    "Also check that a target of this model answers and reports its versions";
constexpr const char* PARAMS_HELP =
    "The device parameters file (default: the one in the current directory, else the one beside "
    "quillon-cli, as installed)";

constexpr const char* HISTORY_CSV_HELP =
    "Print the records as CSV, one line each after a heading line, for a spreadsheet";
constexpr const char* HISTORY_STATION_HELP = "Only the unit records of the station NAME";
constexpr const char* STATION_HELP =
    "Run a production station: update every unit plugged into a dongle with the file PROFILE "
    "pins for its model, and record each unit (see quillon-cli(1))";
constexpr const char* PROFILE_HELP = "The station profile (JSON)";

// A whole number of at least minimum, with a plain reason when not.
CLI::Validator AtLeast(int minimum) {
    const std::string reason = "must be a whole number, " + std::to_string(minimum) + " or more";
    return CLI::Validator(
        [minimum, reason](std::string& text) {
            int value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (error != std::errc() || stop != end || value < minimum) {
                return reason;
            }
            return std::string();
        },
        "");
}

std::string ModelList() {
    std::string list;
    for (int position = 0; modelTable[position] != nullptr; ++position) {
        list += (list.empty() ? "" : ", ") + ToUtf8(modelTable[position]);
    }
    return list;
}

int BadUsage(std::ostream& err, const std::string& why) {
    err << CLI_PROGRAM << ": " << why << "\nRun with --help for more information.\n";
    return EXIT_BAD_USAGE;
}

// A file refused before anything is connected, with the reason.
int RefusedFile(std::ostream& err, const std::string& path, const std::string& reason) {
    err << CLI_PROGRAM << ": " << path << ": " << reason << "\n";
    return EXIT_BAD_USAGE;
}

// Makes the named file absolute; the reason when it is no file at all.
std::optional<std::string> ResolveFile(std::string& file) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(file, error);
    if (error || !std::filesystem::exists(path, error)) {
        return "no such file";
    }
    if (std::filesystem::is_directory(path, error)) {
        return "is a folder";
    }
    file = path.lexically_normal().string();
    return std::nullopt;
}

// deviceparameters.txt in the current directory, else the one installed beside this program.
std::string DefaultParametersFile() {
    std::error_code error;
    if (std::filesystem::exists(DEVICE_PARAMETERS_FILE, error)) {
        return DEVICE_PARAMETERS_FILE;
    }
    const std::u16string folder = TheShell().ExecutableFolder();
    if (folder.empty()) {
        return DEVICE_PARAMETERS_FILE;
    }
    return (std::filesystem::path(ToUtf8(folder)) / DEVICE_PARAMETERS_FILE).string();
}

CliCommand ParsedCommand(const CLI::App& app) {
    for (const NamedCommand& named : COMMAND_NAMES) {
        if (app.got_subcommand(named.name)) {
            return named.command;
        }
    }
    return CliCommand::Info;
}

// The checks after parsing: the model, the session, the file. -1 when all is well.
int CheckOptions(CliOptions& options, const std::string& model, std::ostream& err) {
    const bool targetCommand =
        options.command == CliCommand::Info || options.command == CliCommand::Update;
    if (options.deviceGiven &&
        (options.command == CliCommand::List || options.command == CliCommand::History ||
         options.command == CliCommand::Doctor || options.command == CliCommand::Station)) {
        return BadUsage(err, "--device does not apply to list, history, doctor and station");
    }
    const bool pathGiven = !options.path.empty();
    if (pathGiven && options.command != CliCommand::DongleUpdate && !targetCommand) {
        return BadUsage(err, "--path applies to info, update and dongle-update");
    }
    if (options.all && options.deviceGiven) {
        return BadUsage(err, "--all and --device exclude each other");
    }
    if (options.all && pathGiven) {
        return BadUsage(err, "--all and --path exclude each other");
    }
    if (options.deviceGiven && pathGiven) {
        return BadUsage(err, "--device and --path exclude each other");
    }
    if (options.all && !RunsOnEveryDongle(options.command)) {
        return BadUsage(err, "--all applies to info, update and dongle-update");
    }
    const bool modelGiven = !model.empty();
    if ((targetCommand || (options.command == CliCommand::Doctor && modelGiven)) &&
        FindModel(options.model) < 0) {
        return BadUsage(err, "unknown model \"" + model + "\"; one of: " + ModelList());
    }
    if (options.database && options.model != KQVTR_MODEL_NAME) {
        return BadUsage(err, "--database: only the KQ-VTR has a database");
    }
    if (options.csv && options.json) {
        return BadUsage(err, "--csv and --json exclude each other");
    }
    if (options.command != CliCommand::Update && options.command != CliCommand::DongleUpdate) {
        return -1;
    }
    const std::string named = options.file;
    if (const auto reason = ResolveFile(options.file)) {
        return RefusedFile(err, named, *reason);
    }
    if (options.command == CliCommand::Update) {
        if (const auto refusal = UpdateFileRefusal(FromUtf8(options.file), options.model,
                                                   UpdateSessionOf(options).file)) {
            return RefusedFile(err, options.file, ToUtf8(*refusal));
        }
    }
    return -1;
}
}  // namespace

int ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::ostream& out,
                    std::ostream& err) {
    CLI::App app(DESCRIPTION, CLI_PROGRAM);
    app.footer(std::string(FOOTER) + "\n\nModels: " + ModelList() + "\n");
    app.require_subcommand(1);
    // The options of the program itself are taken after the command too.
    app.fallthrough();
    app.set_version_flag("--version", std::string(CLI_PROGRAM) + " " + QUILLON_VERSION,
                         "Print the program's version and exit");
    const CLI::Option* device =
        app.add_option("--device", options.device, DEVICE_HELP)->check(AtLeast(1));
    app.add_flag("--json", options.json, JSON_HELP);
    app.add_option("--path", options.path, PATH_HELP)->option_text("PLACE");
    app.add_flag("--all", options.all, ALL_HELP);
    app.add_option("--trace", options.traceFile, TRACE_HELP)->option_text("FILE");

    std::string model;
    app.add_subcommand(CommandName(CliCommand::List),
                       "List the dongles and whether their configuration is out of date");
    CLI::App* info =
        app.add_subcommand(CommandName(CliCommand::Info),
                           "Connect, check the target and print serial number and versions");
    info->add_option("--model", model, MODEL_HELP)->required();
    CLI::App* update =
        app.add_subcommand(CommandName(CliCommand::Update),
                           "Update the target's firmware from FILE (.kmx), or its database (.kdx)");
    update->add_option("--model", model, MODEL_HELP)->required();
    update->add_option("FILE", options.file, "The firmware file, or with --database the database")
        ->required();
    update->add_flag("--database", options.database,
                     "KQ-VTR only: FILE is an EEPROM database (.kdx), sent by Update Database");
    update->add_option("--timeout", options.timeoutSeconds, TIMEOUT_HELP)
        ->check(AtLeast(0))
        ->capture_default_str();
    CLI::App* dongleUpdate = app.add_subcommand(
        CommandName(CliCommand::DongleUpdate),
        "Rewrite the dongle's USB configuration as Bramlet Update does, without its pauses");
    std::string params = DEVICE_PARAMETERS_FILE;
    const CLI::Option* paramsOption =
        dongleUpdate->add_option("--params", params, PARAMS_HELP)->capture_default_str();
    CLI::App* history = app.add_subcommand(CommandName(CliCommand::History),
                                           "Show the update sessions recorded, one line each");
    history->add_flag("--csv", options.csv, HISTORY_CSV_HELP);
    history->add_option("--station", options.station, HISTORY_STATION_HELP);
    CLI::App* station = app.add_subcommand(CommandName(CliCommand::Station), STATION_HELP);
    station->add_option("PROFILE", options.file, PROFILE_HELP)->required();
    CLI::App* doctor = app.add_subcommand(
        CommandName(CliCommand::Doctor),
        "Check everything between this user and a working dongle, and say what to do");
    doctor->add_option("--model", model, DOCTOR_MODEL_HELP);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& error) {
        return BadUsage(err, error.what());
    }

    options.command = ParsedCommand(app);
    if (options.command == CliCommand::DongleUpdate) {
        options.file = paramsOption->count() > 0 ? params : DefaultParametersFile();
    }
    options.deviceGiven = device->count() > 0;
    options.model = FromUtf8(model);
    return CheckOptions(options, model, err);
}

const char* CommandName(CliCommand command) {
    for (const NamedCommand& named : COMMAND_NAMES) {
        if (named.command == command) {
            return named.name;
        }
    }
    return "";
}

bool RunsOnEveryDongle(CliCommand command) {
    return command == CliCommand::Info || command == CliCommand::Update ||
           command == CliCommand::DongleUpdate;
}

const SessionForm& UpdateSessionOf(const CliOptions& options) {
    if (options.model != KQVTR_MODEL_NAME) {
        return GENERIC_FIRMWARE_SESSION;
    }
    return options.database ? KQVTR_DATABASE_SESSION : KQVTR_FIRMWARE_SESSION;
}
