// Opens the updater dialog for a model, modally and without a parent window, and knows it while
// it runs.
#pragma once

class CDialog;

// The generic updater, serving the given model.
void RunGenericUpdater(const char16_t* modelName);
// The KQ-VTR updater.
void RunKqvtrUpdater();
// The updater dialog that runs now, nullptr when none does.
CDialog* RunningUpdater();
