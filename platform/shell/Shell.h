// Shell services: starting a program or opening a web address with the "open" verb, the Program
// Files folder, and resolving names against the current directory.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Variables a started program gets on top of this process's environment: {name, value}.
using ProgramEnvironment = std::vector<std::pair<std::string, std::string>>;

// Contract: never waits for what it starts; returns false when the start itself failed.
class IShell {
public:
    virtual ~IShell() = default;
    // Starts a program file in the folder that holds it, in a terminal window (Terminal.h).
    // False, with nothing started, when there is no such program file or no terminal window
    // opens (no display, no terminal emulator that starts). The program runs with this process's
    // environment, the variables of environment set to their values.
    virtual bool OpenProgram(const std::u16string& path, const ProgramEnvironment& environment) = 0;
    bool OpenProgram(const std::u16string& path) { return OpenProgram(path, {}); }
    virtual bool OpenAddress(const std::u16string& address) = 0;
    // The folder of this process's own executable; empty when it cannot be read.
    virtual std::u16string ExecutableFolder() const;
};

// The process-wide shell, chosen once at start-up; a real one until another is installed.
IShell& TheShell();
void InstallShell(IShell* shell);

// The folder that stands for "C:\Program Files": $QUILLON_PROGRAM_FILES, else /opt.
std::u16string ProgramFilesFolder();

// Maps a Windows path onto this machine: a leading "C:\Program Files" becomes the Program Files
// folder, and backslashes become slashes.
std::u16string MapWindowsPath(std::u16string_view windowsPath);
