// Asking the targets behind several open dongles at once whether a unit is there and what it is:
// the generic information query first, then the KQ-VTR's for those that did not answer as a
// model. Each step of the GPIO patterns is driven on every port before its one wait, so a round
// takes the patterns' time however many slots ask.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quillon/history/SessionRecord.h"

class CBridgePort;

struct UnitAnswer {
    bool answered = false;  // the target reported anything at all
    std::string model;      // the model whose packet the report holds; empty when none
    VersionSet versions;    // database only for the KQ-VTR
};

// The model and versions a report names; answered when the text holds any packet.
UnitAnswer ParseUnitReport(std::u16string_view report);

// One answer per port, in order. Ports must be open.
std::vector<UnitAnswer> AskUnits(const std::vector<CBridgePort*>& ports);

// Whether a version text is newer than another: dotted numbers compare part by part as numbers
// ("1.10" > "1.9", "0033" > "0032"); texts that are not numbers compare as text.
bool VersionIsNewer(const std::string& version, const std::string& than);
