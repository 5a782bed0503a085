// The switch between real dongles and the simulated Bramlet: BRAMLET_SIMULATOR names the
// simulator's state file. Read where a program chooses its backends at start-up, and said once on
// standard error there, so that a variable left set in a shell never passes for real hardware.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* SIMULATOR_VARIABLE = "BRAMLET_SIMULATOR";
// Names the file the simulator traces its events into.
inline constexpr const char* SIM_TRACE_VARIABLE = "BRAMLET_SIM_TRACE";

// The state file BRAMLET_SIMULATOR names; nothing when it is unset or empty (real dongles).
std::optional<std::string> SimulatorStateFile();

// The line a program writes once at start-up on the simulator, e.g. "quillon-cli: running on the
// simulated Bramlet of /tmp/bramlet.json (BRAMLET_SIMULATOR is set), not on real dongles", with
// what stands in the way when the file cannot be read ("; that file does not exist, so no dongle
// is plugged in"). Nothing without the simulator.
std::optional<std::string> SimulatorNotice(std::string_view program);

// Why real dongles are not looked for while BRAMLET_SIMULATOR names stateFile, for doctor.
std::string SimulatorReason(const std::string& stateFile);
