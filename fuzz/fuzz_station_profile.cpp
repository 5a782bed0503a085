// Fuzzes the station profile's text: its keys, kinds of value and model names, before any file
// it names is read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/Require.h"
#include "platform/text/WideText.h"
#include "quillon/app/ModelTable.h"
#include "quillon/station/StationProfile.h"

namespace {
bool HasNoUpperCase(std::string_view text) {
    return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string_view::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed =
        ParseStationProfile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto* reason = std::get_if<std::string>(&parsed)) {
        Require(!reason->empty(), "a refusal gives its reason");
        return 0;
    }
    const StationProfile& profile = std::get<StationProfile>(parsed);
    Require(!profile.station.empty(), "a profile names its station");
    Require(profile.jobs >= 1 && profile.jobs <= MAX_JOBS, "jobs stay within their range");
    Require(profile.retries >= 0, "retries are not negative");
    Require(!profile.dongleUpdate, "a profile asking for dongle updates is refused");
    Require(!profile.models.empty(), "a profile pins at least one model");
    for (const auto& [name, model] : profile.models) {
        Require(FindModel(FromUtf8(name)) >= 0, "every model is one of the sixteen");
        Require(!model.version.empty() && !model.firmware.name.empty(),
                "every model pins a version and a file");
        Require(HasNoUpperCase(model.firmware.sha256), "pins are compared in lower case");
        Require(!model.database || FromUtf8(name) == u"KQ-VTR", "only the KQ-VTR has a database");
    }
    return 0;
}
