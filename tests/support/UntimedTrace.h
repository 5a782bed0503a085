// The lines of a USB trace file without their times, for tests on a clock of their own.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

inline std::vector<std::string> UntimedTraceLines(const std::string& path) {
    std::istringstream text(CTempDir::Read(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line.substr(line.find(' ') + 1));
    }
    return lines;
}
