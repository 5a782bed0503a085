// What the case tables of Bramlet Update's tests share: a parameters file every check accepts,
// and short names for the outcomes of a reprogramming.
#pragma once

#include <string>

#include "bridgeupdate/ReprogramBridge.h"

inline const std::string GOOD_FILE =
    "[VID]\n?10C4\n[PID]\n?EA61\n[Product String]\n?Bramlet\n[Serial Number]\n?0020001\n"
    "[Bus Power]\n?50\n[Device Version]\n?1.0\n[Port]\n?0\n";

inline constexpr ReprogramOutcome UPDATED = ReprogramOutcome::UPDATED;
inline constexpr ReprogramOutcome NOT_UPDATED = ReprogramOutcome::NOT_UPDATED;
inline constexpr ReprogramOutcome NO_DEVICE = ReprogramOutcome::NO_DEVICE;
