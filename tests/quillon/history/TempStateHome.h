// Points XDG_STATE_HOME at a fresh temporary folder while a test runs, so that no session of a
// test reaches the real user's history, and reads what the sessions recorded there.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quillon/history/HistoryFile.h"
#include "tests/support/TempDir.h"

class CTempStateHome {
public:
    CTempStateHome() {
        if (const char* value = getenv(VARIABLE)) {
            previous = value;
        }
        setenv(VARIABLE, dir.Path().c_str(), 1);
    }
    ~CTempStateHome() {
        if (previous) {
            setenv(VARIABLE, previous->c_str(), 1);
        } else {
            unsetenv(VARIABLE);
        }
    }
    CTempStateHome(const CTempStateHome&) = delete;
    CTempStateHome& operator=(const CTempStateHome&) = delete;

    const std::filesystem::path& Path() const { return dir.Path(); }
    std::filesystem::path HistoryFile() const {
        return dir.Path() / HISTORY_FOLDER / HISTORY_FILE_NAME;
    }
    std::vector<nlohmann::ordered_json> Records() const {
        return ReadHistory(HistoryFile()).records;
    }

private:
    static constexpr const char* VARIABLE = "XDG_STATE_HOME";
    CTempDir dir;
    std::optional<std::string> previous;
};
