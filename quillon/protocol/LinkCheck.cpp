// The latch read is the cheapest request every dongle answers while it is plugged in.
#include "quillon/protocol/LinkCheck.h"

#include "platform/clock/Clock.h"
#include "quillon/link/BridgePort.h"

bool DongleLost(CBridgePort& port) {
    if (port.GetHandle() == NO_BRIDGE_HANDLE) {
        return true;
    }
    for (int read = 1;; ++read) {
        std::uint8_t latch = 0;
        if (port.ReadLatch(&latch) == PORT_OK) {
            return false;
        }
        if (read == DONGLE_LOST_AFTER_FAILED_READS) {
            return true;
        }
        SleepMs(DONGLE_LOST_RETRY_MS);
    }
}
