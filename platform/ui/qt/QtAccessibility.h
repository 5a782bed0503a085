// What a screen reader (over AT-SPI) learns of a dialog: the names of its controls, the labels
// that name them, and the window's announcements.
#pragma once

#include <QString>
#include <QWidget>
#include <span>
#include <utility>
#include <vector>

#include "platform/ui/DialogTemplate.h"

// The controls of one dialog in template order, each with its widget.
using BuiltControls = std::vector<std::pair<const ControlTemplate*, QWidget*>>;

// Names the controls that show no text of their own. An edit or combo box right after a static
// text is labelled by it (the label's buddy, named by its text without the colon); the template's
// names give the others theirs. A control's name says what it is, never what it holds.
void NameControls(const BuiltControls& controls, std::span<const ControlName> names);

// Shows text to assistive technology as a notification of window, which speaks it wherever its
// user is; nothing appears on screen.
void AnnounceIn(QWidget& window, const QString& text);

// The accessible interface of the announcements, installed while this object lives (construct it
// after the QApplication).
class CQtAccessibleWidgets {
public:
    CQtAccessibleWidgets();
    ~CQtAccessibleWidgets();
    CQtAccessibleWidgets(const CQtAccessibleWidgets&) = delete;
    CQtAccessibleWidgets& operator=(const CQtAccessibleWidgets&) = delete;
};
