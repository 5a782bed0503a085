// The words and names of the configuration library's statuses.
#include "bridgeupdate/ConfigStatusText.h"

#include <array>

#include "platform/bridgeconfig/BridgeConfigLibrary.h"

namespace {

struct StatusWords {
    int status;
    const char* name;
    const char* words;
};

// A status is looked up by scanning all eleven entries without stopping, so if two entries ever
// shared a status, the later one's name and words would be the ones used.
constexpr std::array<StatusWords, 11> STATUS_WORDS = {{
    {CONFIG_SUCCESS, "SUCCESS", "done"},
    {CONFIG_INVALID_HANDLE, "INVALID_HANDLE", "the dongle was no longer open"},
    {CONFIG_INVALID_PARAMETER, "INVALID_PARAMETER", "the value was refused before it was sent"},
    {CONFIG_DEVICE_IO_FAILED, "DEVICE_IO_FAILED", "the USB transfer failed"},
    {CONFIG_FUNCTION_NOT_SUPPORTED, "FUNCTION_NOT_SUPPORTED", "the chip does not support it"},
    {CONFIG_GLOBAL_DATA_ERROR, "GLOBAL_DATA_ERROR", "the library's own data failed"},
    {CONFIG_FILE_ERROR, "FILE_ERROR", "a file could not be used"},
    {CONFIG_COMMAND_FAILED, "COMMAND_FAILED", "the chip refused the request"},
    {CONFIG_INVALID_ACCESS_TYPE, "INVALID_ACCESS_TYPE", "the access was refused"},
    {CONFIG_TIMED_OUT, "TIMED_OUT", "the chip did not answer in time"},
    {CONFIG_DEVICE_NOT_FOUND, "DEVICE_NOT_FOUND", "the dongle disappeared"},
}};

// A status that matches no entry keeps these, so a number N outside the table reads "the library
// failed (status N, UNKNOWN)" and is never dropped.
constexpr const char* UNKNOWN_NAME = "UNKNOWN";
constexpr const char* UNKNOWN_WORDS = "the library failed";

}  // namespace

std::string ConfigStatusText(int status) {
    const char* name = UNKNOWN_NAME;
    const char* words = UNKNOWN_WORDS;
    for (const StatusWords& known : STATUS_WORDS) {
        if (known.status == status) {
            name = known.name;
            words = known.words;
        }
    }
    // The number comes from std::to_string, so it appears in decimal and keeps its sign even when
    // the name is UNKNOWN.
    return std::string(words) + " (status " + std::to_string(status) + ", " + name + ")";
}
