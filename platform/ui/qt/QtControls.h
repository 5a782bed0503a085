// Qt widgets for the controls of a dialog template, placed in pixels from dialog units.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/qt/DialogUnits.h"

// Creates the widget of one control as a child of parent, with its text, style and geometry.
QWidget* CreateControl(const ControlTemplate& control, QWidget* parent, BaseUnits base);

// A multi-line edit shows "\r\n" as a line break and, like the system's edit control, shows
// nothing for a lone "\r" or "\n"; typed text reads back with "\r\n" again.
QString ToDisplayLines(const QString& text);
QString FromDisplayLines(const QString& text);
// Adds added at the end of what edit shows for the text given so far, shown as ToDisplayLines
// shows the whole. The caret stays where it is, and the view follows the end only when it was
// at the end; assistive technology hears of the added text alone.
void AppendDisplayLines(QPlainTextEdit& edit, const QString& given, const QString& added);

// A read-only multi-line edit keeps the text it was given here, so it reads back unchanged.
inline constexpr const char* SET_TEXT_PROPERTY = "quillonText";
