// The terminal emulators a console program is started in, in the order they are tried, and how
// each one takes a program to run without a shell in between.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command lines that run program in folder inside a terminal window, one per emulator, in
// the order to try them: preferred (the user's $TERMINAL, may be empty), x-terminal-emulator,
// then gnome-terminal, konsole, xfce4-terminal and xterm. The program is always one argument of
// its own, whatever it contains; an emulator named twice is tried once.
std::vector<std::vector<std::string>> TerminalCommandLines(std::string_view preferred,
                                                           const std::string& program,
                                                           const std::string& folder);
