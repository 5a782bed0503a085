// The commands of quillon-cli, run from the parsed command line.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>

#include "platform/bridgeconfig/BridgeConfigLibrary.h"
#include "quillon/cli/CliOptions.h"

using ConfigLibraryMaker = std::function<std::unique_ptr<IBridgeConfigLibrary>()>;

// Whether the command reaches the dongles through the USB bridge library: list, info, update,
// doctor.
bool UsesUsbBridge(CliCommand command);

// Runs the command: list, info, update and doctor on the process's USB bridge library (UsbBridge),
// dongle-update on the configuration library that makeConfigLibrary makes for it, history on the
// user's history file. terminal: standard output is a terminal. Returns the exit code.
int RunCommand(const CliOptions& options, const ConfigLibraryMaker& makeConfigLibrary,
               std::ostream& out, std::ostream& err, bool terminal);
