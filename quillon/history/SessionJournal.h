// Each update session as one entry of the system journal, beside its record in the history, so
// that `journalctl -t quillon` and the fleet's log forwarders gather the sessions of a line.
#pragma once

#include "platform/journal/Journal.h"
#include "quillon/history/SessionRecord.h"

// MESSAGE is one line, e.g. "KM7-HS21 firmware update success: 1.04 -> 1.05
// (KM7-HS21-1.05.kmx, dongle 0020001234)"; PRIORITY is LOG_INFO for a success, LOG_WARNING for
// an interrupted session and LOG_ERR for a failure; the QUILLON_ fields hold the record's values
// as the history has them, those without a value left out, and QUILLON_SIMULATED=true for a
// session on the simulator.
JournalEntry SessionEntry(const SessionRecord& record);

// Sends the session's entry through the process-wide journal; a journal that refuses it never
// fails the session.
void JournalSession(const SessionRecord& record);
