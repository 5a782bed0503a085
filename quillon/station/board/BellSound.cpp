// The bell rung once for a pass and three times, a moment apart, for a fail.
#include <QApplication>
#include <QTimer>

#include "quillon/station/board/StationSound.h"

namespace {
constexpr int FAIL_RINGS = 3;
constexpr int RING_GAP_MS = 180;  // rings closer than this run into one on many bells
}  // namespace

void CBellSound::Play(Chime chime) {
    QApplication::beep();
    if (chime == Chime::Fail) {
        for (int ring = 1; ring < FAIL_RINGS; ++ring) {
            QTimer::singleShot(ring * RING_GAP_MS, qApp, [] { QApplication::beep(); });
        }
    }
}
