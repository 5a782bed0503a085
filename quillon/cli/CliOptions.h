// The command line of quillon-cli: which command, which dongle, which model and file, and
// whether the result is printed as JSON.
#pragma once

#include <iosfwd>
#include <string>

inline constexpr const char* CLI_PROGRAM = "quillon-cli";

// Exit codes of quillon-cli.
constexpr int EXIT_OK = 0;
constexpr int EXIT_UPDATED = EXIT_OK;
constexpr int EXIT_SESSION_FAILED = 1;
constexpr int EXIT_BAD_USAGE = 2;
constexpr int EXIT_NO_DONGLE = 3;
constexpr int EXIT_TARGET_MISMATCH = 4;
// --all: a dongle left the bus or came onto it while the runs went on.
constexpr int EXIT_BUS_CHANGED = 5;

// Seconds an update may wait for the target without progress before quillon-cli gives up.
constexpr int DEFAULT_TIMEOUT_SECONDS = 60;

enum class CliCommand { List, Info, Update, DongleUpdate, History, Doctor, Station };

// The command's name on the command line.
const char* CommandName(CliCommand command);

struct CliOptions {
    CliCommand command = CliCommand::Info;
    int device = 1;
    // dongle-update without --device or --path takes the only dongle there is; with several it
    // refuses to guess.
    bool deviceGiven = false;
    // info, update, dongle-update: the dongle at this place on the bus ("1-3", "sim:2", as list
    // shows it), found there whatever the other dongles do.
    std::string path;
    bool json = false;  // the result as one JSON value on standard output, and nothing else there
    std::u16string model;
    // Absolute: update's firmware or database file, dongle-update's parameters file.
    std::string file;
    int timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;  // 0: wait as long as the target takes
    bool database = false;  // update: FILE is the KQ-VTR's EEPROM database, not firmware
    // info, update, dongle-update: run on every dongle at once, one session each.
    bool all = false;
    // Every request the libusb libraries send goes to this file, one line each; empty: none.
    std::string traceFile;
    // history: the records as CSV; only the records of this station, when one is named.
    bool csv = false;
    std::string station;
};

// Whether the command may run on every dongle at once (--all).
bool RunsOnEveryDongle(CliCommand command);

struct SessionForm;
// The kind of session an update runs: the KQ-VTR's firmware or database, or the generic
// firmware session.
const SessionForm& UpdateSessionOf(const CliOptions& options);

// Parses the command line and checks the named file, for update as the updater would, before
// anything is connected. Returns -1 when the program should run with options; otherwise the exit
// code (0 after --help or --version, EXIT_BAD_USAGE with the reason on err, for bad usage and for
// a file that would be refused).
int ParseCliOptions(int argc, const char* const* argv, CliOptions& options, std::ostream& out,
                    std::ostream& err);
