// A program a test starts, its waits for a person cut short: the launcher of the test executable
// preloads the sleep cap (preload/SleepCap.cpp), and this sets the cap for that one program.
#pragma once

#include "tests/support/ProgramRun.h"

constexpr const char* SLEEP_CAP_VARIABLE = "TESTBED_SLEEP_CAP_MS";

// Every sleep of a second or more in the program passes at once.
inline ProgramStart WithoutLongSleeps(ProgramStart start) {
    start.environment.emplace_back(SLEEP_CAP_VARIABLE, "0");
    return start;
}
