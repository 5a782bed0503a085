// What a slot's tile shows in large type, and in which colours, for each phase of the slot: one
// table, so that every tile of every board means the same thing by the same colour.
#pragma once

#include <string_view>

enum class SlotPhase {
    NoDongle,  // the slot's dongle went away
    Ready,     // a dongle without a unit: waiting for one to be plugged in
    Working,   // a unit is being checked or updated
    Pass,      // the unit's outcome, shown until the unit is taken off
    Fail,
    Skipped,
};

inline constexpr SlotPhase SLOT_PHASES[] = {SlotPhase::NoDongle, SlotPhase::Ready,
                                            SlotPhase::Working,  SlotPhase::Pass,
                                            SlotPhase::Fail,     SlotPhase::Skipped};

struct SlotLook {
    std::string_view state;  // the large word on the tile, also spoken by screen readers
    std::string_view background;
    std::string_view foreground;
};

const SlotLook& LookOf(SlotPhase phase);
