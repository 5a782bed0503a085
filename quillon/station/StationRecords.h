// Where a unit's record goes once the unit has ended: the history file, appended whole and
// flushed to disk, and the system journal with the station's and the slot's fields.
#pragma once

#include "platform/journal/Journal.h"
#include "quillon/station/UnitRecord.h"

inline constexpr std::string_view FIELD_STATION = "QUILLON_STATION";
inline constexpr std::string_view FIELD_SLOT = "QUILLON_SLOT";

// MESSAGE, e.g. "line-3 1-2.1: KM7-HS21 pass 1.04 -> 1.05 (KM7-HS21-1.05.kmx, dongle
// 0020001234)"; PRIORITY LOG_INFO for a pass, LOG_NOTICE for a skip, LOG_ERR for a failure; the
// QUILLON_ fields hold the record's values, those without one left out, with QUILLON_KIND=unit.
JournalEntry UnitEntry(const UnitRecord& record);

// Appends the record to the history and sends its entry to the journal. Neither failing stops
// the station: the reason is one line on standard error.
void KeepUnitRecord(const UnitRecord& record);
