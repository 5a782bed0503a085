// Green for pass and red for fail as a line expects; skipped in amber, so that the three outcomes
// differ by brightness too, not by hue alone. White text on the dark colours, dark on the light.
#include "quillon/station/board/SlotLook.h"

#include <array>

namespace {
constexpr std::array<SlotLook, 6> LOOKS = {{
    {"NO DONGLE", "#5e5c64", "#ffffff"},  // SlotPhase::NoDongle
    {"READY", "#deddda", "#241f31"},      // SlotPhase::Ready
    {"WORKING", "#1a5fb4", "#ffffff"},    // SlotPhase::Working
    {"PASS", "#1e7b34", "#ffffff"},       // SlotPhase::Pass
    {"FAIL", "#c01c28", "#ffffff"},       // SlotPhase::Fail
    {"SKIPPED", "#f6d32d", "#241f31"},    // SlotPhase::Skipped
}};
}  // namespace

const SlotLook& LookOf(SlotPhase phase) {
    return LOOKS.at(static_cast<std::size_t>(phase));
}
