// Reading the simulator switch and saying what it chose.
#include "sim/SimulatorSwitch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/text/ControlEscape.h"
#include "platform/textfile/RegularFile.h"

namespace {
constexpr const char* RUNNING_ON = "running on the simulated Bramlet of ";
constexpr const char* NOT_REAL = " is set), not on real dongles";
constexpr const char* THAT_FILE = "; that file ";
constexpr const char* DOES_NOT_EXIST = "does not exist";
constexpr const char* CANNOT_BE_READ = "cannot be read: ";
constexpr const char* NO_DONGLE = ", so no dongle is plugged in";
constexpr const char* REASON_SET = " is set (";
constexpr const char* REASON_SIMULATED = "): real dongles are not looked for";

// What keeps the state file from giving any dongle; nothing when it can be read.
std::optional<std::string> StateFileProblem(const std::string& stateFile) {
    const OpenedFile opened = OpenRegularForReading(stateFile);
    if (opened.fd >= 0) {
        close(opened.fd);
        return std::nullopt;
    }
    if (opened.error == ENOENT) {
        return DOES_NOT_EXIST;
    }
    if (opened.error == EACCES) {
        return CANNOT_BE_READ + OpenFailureText(opened.error);
    }
    return OpenFailureText(opened.error);
}
}  // namespace

std::optional<std::string> SimulatorStateFile() {
    const char* value = std::getenv(SIMULATOR_VARIABLE);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> SimulatorNotice(std::string_view program) {
    const std::optional<std::string> stateFile = SimulatorStateFile();
    if (!stateFile) {
        return std::nullopt;
    }
    std::string notice = std::string(program) + ": " + RUNNING_ON + EscapeControls(*stateFile) +
                         " (" + SIMULATOR_VARIABLE + NOT_REAL;
    if (const std::optional<std::string> problem = StateFileProblem(*stateFile)) {
        notice += THAT_FILE + *problem + NO_DONGLE;
    }
    return notice;
}

std::string SimulatorReason(const std::string& stateFile) {
    return std::string(SIMULATOR_VARIABLE) + REASON_SET + stateFile + REASON_SIMULATED;
}
