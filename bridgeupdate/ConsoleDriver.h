// Bramlet Update's console dialogue around one attempt (UpdateDongle: read and check the parameters
// file, reprogram the chip), which quillon-cli's dongle-update runs without the prompt and pauses.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "bridgeupdate/ReprogramBridge.h"
#include "platform/bridgeconfig/BridgeConfigLibrary.h"

// Pauses of the dialogue, waited through the process-wide clock.
constexpr unsigned CONNECT_WAIT_MS = 10000;
constexpr unsigned OUTCOME_WAIT_MS = 3000;

// What became of the parameters file.
enum class ParametersFile { NOT_OPENED, INVALID, ACCEPTED };

struct DongleUpdateResult {
    ParametersFile file = ParametersFile::NOT_OPENED;
    ReprogramReport reprogram;  // of the chip, once the file was accepted
};

// One attempt: reads and checks the parameters file at parametersPath, then reprograms the
// dongle that choice names (ReprogramBridge). The dialogue's texts go to out, the reasons (why a
// file was refused, why a chip was left untouched or not confirmed) to err, which chip is written
// to announce before its first write. It waits for nothing but the chip. A run that reached a
// dongle goes to the system journal (DongleJournal.h).
DongleUpdateResult UpdateDongle(const std::string& parametersPath, IBridgeConfigLibrary& library,
                                std::ostream& out, std::ostream& err, std::ostream& announce,
                                const DongleChoice& choice = {});

// The dongle Bramlet Update writes: the one whose place environment names in DONGLE_PLACE_ENV
// (Quillon's dongle), else the only one there is.
DongleChoice ChoiceFromEnvironment();

// Runs the dialogue once around UpdateDongle on the dongle of choice. Every text is flushed before
// each wait and before the read, so the user sees it before the program pauses. Returns the process
// exit status, which is 0 on every path: Quillon, which starts the tool, expects nothing else.
int RunBramletUpdate(std::istream& in, std::ostream& out, std::ostream& err,
                     IBridgeConfigLibrary& library, const std::string& parametersPath,
                     const DongleChoice& choice = {});
