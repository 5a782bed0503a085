// Which command runs on what.
#include "quillon/cli/CliCommands.h"

#include "platform/ui/headless/HeadlessBackend.h"
#include "quillon/cli/CliSession.h"
#include "quillon/cli/doctor/DoctorCommand.h"
#include "quillon/cli/DongleList.h"
#include "quillon/cli/DongleUpdateCommand.h"
#include "quillon/cli/HistoryCommand.h"

bool UsesUsbBridge(CliCommand command) {
    return command == CliCommand::List || command == CliCommand::Info ||
           command == CliCommand::Update || command == CliCommand::Doctor ||
           command == CliCommand::Station;
}

int RunCommand(const CliOptions& options, const ConfigLibraryMaker& makeConfigLibrary,
               std::ostream& out, std::ostream& err, bool terminal) {
    switch (options.command) {
        case CliCommand::List:
            return RunList(options, out, err);
        case CliCommand::DongleUpdate:
            return RunDongleUpdate(options, *makeConfigLibrary(), out, err);
        case CliCommand::History:
            return RunHistory(options, out, err);
        case CliCommand::Doctor:
            return RunDoctor(options, out);
        default: {
            CHeadlessBackend backend;
            return RunCli(options, backend, out, err, terminal);
        }
    }
}
