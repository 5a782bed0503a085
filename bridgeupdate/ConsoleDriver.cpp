// The console dialogue of Bramlet Update and the attempt it makes.
#include "bridgeupdate/ConsoleDriver.h"

#include <cstdlib>

#include "bridgeupdate/DeviceParameters.h"
#include "bridgeupdate/DongleJournal.h"
#include "platform/clock/Clock.h"
#include "platform/usbpath/UsbPortPath.h"

namespace {

constexpr const char* BANNER_TEXT = "Vellmar\nBramlet firmware update\n\n";
constexpr const char* CONNECT_TEXT = "Connect the Bramlet and press ENTER to start the update...\n";
constexpr const char* WAIT_TEXT = "Please wait...\n";
constexpr const char* OPEN_FAILED_TEXT = "File failed to open.\n\n";
constexpr const char* INVALID_TEXT = "\tInvalid file parameter\n\n";
// Why the file was refused, on the error output: the console line does not say.
constexpr const char* REFUSAL_INDENT = "\t";
constexpr double MICROS_PER_SECOND = 1e6;

}  // namespace

DongleUpdateResult UpdateDongle(const std::string& parametersPath, IBridgeConfigLibrary& library,
                                std::ostream& out, std::ostream& err, std::ostream& announce,
                                const DongleChoice& choice) {
    DongleUpdateResult result;
    DeviceParameters parameters;
    if (!ReadDeviceParameters(parametersPath, parameters)) {
        out << OPEN_FAILED_TEXT << std::flush;
    } else if (const std::optional<std::string> refusal = ParameterRefusal(parameters)) {
        result.file = ParametersFile::INVALID;
        err << REFUSAL_INDENT << *refusal << "\n" << std::flush;
        out << INVALID_TEXT << std::flush;
    } else {
        result.file = ParametersFile::ACCEPTED;
        const std::int64_t start = TheClock().NowMicros();
        result.reprogram = ReprogramBridge(parameters, library, out, err, announce, choice);
        const double seconds =
            static_cast<double>(TheClock().NowMicros() - start) / MICROS_PER_SECOND;
        JournalDongleUpdate(parametersPath, result.reprogram, seconds, library.IsSimulated());
    }
    return result;
}

DongleChoice ChoiceFromEnvironment() {
    DongleChoice choice;
    if (const char* place = std::getenv(DONGLE_PLACE_ENV); place != nullptr && *place != '\0') {
        choice.place = place;
    }
    return choice;
}

int RunBramletUpdate(std::istream& in, std::ostream& out, std::ostream& err,
                     IBridgeConfigLibrary& library, const std::string& parametersPath,
                     const DongleChoice& choice) {
    out << BANNER_TEXT << CONNECT_TEXT << std::flush;
    // One character: ENTER, or the first of a typed line whose rest is never looked at. At end of
    // input this returns at once and the dialogue goes on.
    in.get();
    out << WAIT_TEXT << std::flush;
    SleepMs(CONNECT_WAIT_MS);
    UpdateDongle(parametersPath, library, out, err, out, choice);
    SleepMs(OUTCOME_WAIT_MS);
    return 0;
}
