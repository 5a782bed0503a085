// How each known terminal emulator is told which program to run and where.
#include "platform/shell/Terminal.h"

#include <algorithm>
#include <array>

namespace {

struct TerminalForm {
    std::string_view name;             // the emulator's program name, without folder
    std::string_view directoryOption;  // the folder follows it directly; empty: the emulator
                                       // starts in the folder it was started in
    std::string_view executeOption;    // the program and its arguments follow, as arguments
};

// Emulators that talk to a running server start the program in the server's folder unless told
// otherwise, so those get the folder explicitly. gnome-terminal's and xfce4-terminal's "-e" take
// one string that they split themselves; "--" and "-x" take separate arguments.
constexpr std::array KNOWN_FORMS = {
    TerminalForm{"gnome-terminal", "--working-directory=", "--"},
    TerminalForm{"konsole", "--workdir=", "-e"},
    TerminalForm{"xfce4-terminal", "--working-directory=", "-x"},
};
// x-terminal-emulator (Debian's policy: "-e" followed by the command and its arguments), xterm
// and most others.
constexpr TerminalForm DEFAULT_FORM{"", "", "-e"};

constexpr std::array<std::string_view, 5> USUAL_TERMINALS = {
    "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "xterm"};

const TerminalForm& FormOf(std::string_view terminal) {
    const std::string_view name = terminal.substr(terminal.rfind('/') + 1);
    const auto known = std::find_if(KNOWN_FORMS.begin(), KNOWN_FORMS.end(),
                                    [name](const TerminalForm& form) { return form.name == name; });
    return known != KNOWN_FORMS.end() ? *known : DEFAULT_FORM;
}

std::vector<std::string> CommandLine(std::string_view terminal, const std::string& program,
                                     const std::string& folder) {
    const TerminalForm& form = FormOf(terminal);
    std::vector<std::string> line{std::string(terminal)};
    if (!form.directoryOption.empty()) {
        line.push_back(std::string(form.directoryOption) + folder);
    }
    line.emplace_back(form.executeOption);
    line.push_back(program);
    return line;
}

}  // namespace

std::vector<std::vector<std::string>> TerminalCommandLines(std::string_view preferred,
                                                           const std::string& program,
                                                           const std::string& folder) {
    std::vector<std::string_view> terminals;
    if (!preferred.empty()) {
        terminals.push_back(preferred);
    }
    for (std::string_view usual : USUAL_TERMINALS) {
        if (std::find(terminals.begin(), terminals.end(), usual) == terminals.end()) {
            terminals.push_back(usual);
        }
    }
    std::vector<std::vector<std::string>> lines;
    for (std::string_view terminal : terminals) {
        lines.push_back(CommandLine(terminal, program, folder));
    }
    return lines;
}
