// The simulator's event trace: one line per event, "<ms since start> <event> <detail>", appended
// to the file named by BRAMLET_SIM_TRACE. Writer and escaping are the USB trace's own.
#pragma once

#include "platform/usbtrace/TraceFile.h"
#include "platform/usbtrace/TraceText.h"

using CSimTrace = CTraceFile;
