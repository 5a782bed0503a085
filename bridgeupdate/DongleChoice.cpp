// Listing the dongles through the configuration library and choosing the one a run writes.
#include "bridgeupdate/DongleChoice.h"

#include <algorithm>
#include <array>

#include "platform/text/ControlEscape.h"
#include "platform/usbpath/BridgeParts.h"

namespace {

constexpr const char* UNREADABLE = "unreadable";
constexpr const char* UNKNOWN_PART = "CP210x bridge";

// Reads one of an indexed device's strings into a zeroed buffer. Any status other than success
// gives nothing, so a caller can tell an unreadable text from an empty one. The text ends at its
// first NUL.
std::optional<std::string> DeviceString(IBridgeConfigLibrary& library, std::uint32_t index,
                                        std::uint32_t kind) {
    std::array<char, CONFIG_PRODUCT_STRING_SIZE> text{};
    if (library.GetProductString(index, text.data(), kind) != CONFIG_SUCCESS) {
        return std::nullopt;
    }
    return std::string(text.data());
}

// The part as the survey of the bus names it, found by place: the survey asks no chip for more
// than its part number.
std::string PartAt(const std::vector<BridgeSighting>& survey, const std::string& place) {
    // The first sighting at the same place wins. When the survey failed and was cleared, or the
    // place was not read and is empty, no sighting matches and the generic part name is used
    // instead.
    const auto found =
        std::find_if(survey.begin(), survey.end(),
                     [&place](const BridgeSighting& bridge) { return bridge.location == place; });
    return found != survey.end() ? PartNameOf(*found) : UNKNOWN_PART;
}

}  // namespace

// A failed count or a count of zero lists nothing at all. A failed survey only costs the part
// names, and each index is still listed.
std::vector<DongleCandidate> ListCandidates(IBridgeConfigLibrary& library) {
    std::uint32_t count = 0;
    if (library.GetNumDevices(&count) != CONFIG_SUCCESS || count == 0) {
        return {};
    }
    std::vector<BridgeSighting> survey;
    // Cleared so that whatever a failed survey left behind is never matched to a place.
    if (library.SurveyBridges(&survey) != CONFIG_SUCCESS) {
        survey.clear();
    }
    std::vector<DongleCandidate> candidates;
    for (std::uint32_t index = 0; index < count; ++index) {
        DongleCandidate candidate;
        candidate.index = index;
        // A place that could not be read stays empty, so that candidate can match no place a run
        // names.
        candidate.place = DeviceString(library, index, CONFIG_RETURN_FULL_PATH).value_or("");
        candidate.part = PartAt(survey, candidate.place);
        candidate.serial = DeviceString(library, index, CONFIG_RETURN_SERIAL_NUMBER);
        candidate.product = DeviceString(library, index, CONFIG_RETURN_DESCRIPTION);
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

// A named place comes first, then a named index, then the lone dongle. For example, index 2 with
// two candidates leaves the default NONE, and a place that is not listed gives GONE.
ChosenDongle ChooseDongle(IBridgeConfigLibrary& library, const DongleChoice& choice) {
    ChosenDongle chosen;
    chosen.candidates = ListCandidates(library);
    const std::vector<DongleCandidate>& all = chosen.candidates;
    // Copies the candidate into the result and hands back the whole result, so the list of
    // candidates travels with the chosen dongle.
    auto pick = [&chosen](const DongleCandidate& candidate) {
        chosen.outcome = ChoiceOutcome::CHOSEN;
        chosen.dongle = candidate;
        return chosen;
    };
    if (choice.place) {
        // If two candidates share a place, the first one in library order is the one written.
        const auto found = std::find_if(all.begin(), all.end(), [&](const DongleCandidate& c) {
            return c.place == *choice.place;
        });
        if (found == all.end()) {
            chosen.outcome = ChoiceOutcome::GONE;
            return chosen;
        }
        return pick(*found);
    }
    if (choice.index) {
        if (*choice.index >= all.size()) {
            return chosen;
        }
        return pick(all[*choice.index]);
    }
    if (all.size() > 1) {
        chosen.outcome = ChoiceOutcome::SEVERAL;
        return chosen;
    }
    return all.empty() ? chosen : pick(all.front());
}

// Every part is escaped, the part name included. A serial number or product that could not be read
// shows as "unreadable" rather than as an empty text.
std::string CandidateText(const DongleCandidate& candidate) {
    return EscapeControls(candidate.place) + ": " + EscapeControls(candidate.part) + ", serial " +
           EscapeControls(candidate.serial.value_or(UNREADABLE)) + ", product " +
           EscapeControls(candidate.product.value_or(UNREADABLE));
}
