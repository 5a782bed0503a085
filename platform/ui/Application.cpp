// The process-wide choice of backend, the application's name, its own message box, and the icons
// and the buttons Enter and Escape answer of its boxes.
#include "platform/ui/Dialog.h"
#include "platform/ui/UiBackend.h"
#include "platform/ui/headless/HeadlessBackend.h"

namespace {
std::u16string applicationName;
// A view only; the table it points into belongs to the caller.
std::span<const CaptionIcon> captionIcons;
// nullptr selects the headless default; the pointer is not owned.
IUiBackend* installedBackend = nullptr;

IUiBackend& DefaultBackend() {
    // As a function-local static, the headless backend is constructed on the first call only.
    static CHeadlessBackend backend;
    return backend;
}
}  // namespace

IUiBackend& TheUiBackend() {
    return installedBackend != nullptr ? *installedBackend : DefaultBackend();
}

void InstallUiBackend(IUiBackend* backend) {
    installedBackend = backend;
}

void SetApplicationName(std::u16string_view name) {
    applicationName = name;
}

std::u16string ApplicationName() {
    return applicationName;
}

int AppMessageBox(std::u16string_view text, unsigned type) {
    return TheUiBackend().MessageBox(nullptr, text, applicationName, type);
}

void SetCaptionIcons(std::span<const CaptionIcon> table) {
    captionIcons = table;
}

// The checks run in order, so MB_YESNO | MB_ICONWARNING shows the warning and a bare MB_YESNO the
// question. An MB_OK box takes the first table entry whose caption matches.
unsigned MessageBoxIcon(std::u16string_view caption, unsigned type) {
    if ((type & MB_ICONMASK) != 0) {
        return type & MB_ICONMASK;
    }
    if ((type & MB_TYPEMASK) == MB_YESNO) {
        return MB_ICONQUESTION;
    }
    for (const CaptionIcon& entry : captionIcons) {
        if (entry.caption == caption) {
            return entry.icon;
        }
    }
    return 0;
}

// MB_YESNO | MB_DEFBUTTON2 (0x104) gives IDNO; any button set other than Yes/No gives IDOK.
int MessageBoxDefaultAnswer(unsigned type) {
    if ((type & MB_TYPEMASK) != MB_YESNO) {
        return IDOK;
    }
    return (type & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : IDYES;
}

int MessageBoxEscapeAnswer(unsigned type) {
    return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
}
