// Go's updater dialogs: the KQ-VTR's own, and the generic one for every other model.
#include "quillon/app/UpdaterLauncher.h"

#include "quillon/dialogs/Ckqvtr.h"
#include "quillon/dialogs/Cymor.h"

namespace {
CDialog* running = nullptr;

// Runs the dialog modally, known as the running updater meanwhile.
void RunModally(CDialog& dlg) {
    CDialog* const outer = running;
    running = &dlg;
    dlg.DoModal();
    running = outer;
}
}  // namespace

void RunGenericUpdater(const char16_t* modelName) {
    Cymor dlg;
    dlg.modelName = modelName;
    RunModally(dlg);
}

void RunKqvtrUpdater() {
    Ckqvtr dlg;
    RunModally(dlg);
}

CDialog* RunningUpdater() {
    return running;
}
