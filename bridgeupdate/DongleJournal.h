// Each dongle configuration update that reached a dongle as one entry of the system journal, from
// Bramlet Update and quillon-cli dongle-update alike.
#pragma once

#include <string>

#include "bridgeupdate/ReprogramBridge.h"
#include "platform/journal/Journal.h"

// MESSAGE is one line, e.g. "Dongle 0010000001 configuration updated: 4 written, 3 held
// (deviceparameters.txt)"; PRIORITY is LOG_INFO when the chip holds every value asked for and
// LOG_ERR otherwise; one QUILLON_VALUE field per value says what became of it; simulated (a run on
// the simulator's dongles) adds QUILLON_SIMULATED=true.
JournalEntry DongleUpdateEntry(const std::string& parametersPath, const ReprogramReport& report,
                               double seconds, bool simulated = false);

// Sends the run's entry through the process-wide journal; a run that found no dongle sends none.
// A journal that refuses it never fails the run.
void JournalDongleUpdate(const std::string& parametersPath, const ReprogramReport& report,
                         double seconds, bool simulated);
