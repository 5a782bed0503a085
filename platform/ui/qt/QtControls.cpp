// One Qt widget per template control kind, with the template's style flags applied.
#include "platform/ui/qt/QtControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/ui/qt/QtIndicator.h"
#include "platform/ui/qt/QtText.h"

namespace {
bool Has(const ControlTemplate& control, std::uint32_t flag) {
    return (control.style & flag) != 0;
}

QWidget* CreateEdit(const ControlTemplate& control, QWidget* parent) {
    if (Has(control, CS_MULTILINE)) {
        auto* edit = new QPlainTextEdit(ToDisplayLines(ToQString(control.text)), parent);
        edit->setReadOnly(Has(control, CS_READONLY));
        edit->setVerticalScrollBarPolicy(Has(control, CS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        if (!Has(control, CS_BORDER)) {
            edit->setFrameShape(QFrame::NoFrame);
        }
        return edit;
    }
    auto* edit = new QLineEdit(ToQString(control.text), parent);
    edit->setReadOnly(Has(control, CS_READONLY));
    edit->setFrame(Has(control, CS_BORDER));
    return edit;
}

QWidget* CreateCombo(const ControlTemplate& control, QWidget* parent, const QRect& area) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(Has(control, CS_DROPDOWN));
    combo->setInsertPolicy(QComboBox::NoInsert);  // the dialog fills the list, never the user
    combo->setCompleter(nullptr);                 // typed text stays exactly as typed
    combo->setEditText(ToQString(control.text));
    // The template's height is the field plus its drop list.
    const int fieldHeight = combo->sizeHint().height();
    const int itemHeight = std::max(1, combo->fontMetrics().height() + 2);
    combo->setMaxVisibleItems(std::max(1, (area.height() - fieldHeight) / itemHeight));
    return combo;
}

QWidget* CreatePicture(const ControlTemplate& control, QWidget* parent) {
    auto* picture = new QLabel(parent);
    const QString path = QStringLiteral(":/bitmaps/%1.png").arg(control.resourceId);
    if (QFile::exists(path)) {
        picture->setPixmap(QPixmap(path));
    }
    if (Has(control, CS_SUNKEN) || Has(control, CS_BORDER) || !QFile::exists(path)) {
        picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    // The bitmap fills its frame, which FitToBitmap gives the bitmap's proportions.
    picture->setScaledContents(true);
    return picture;
}

// A picture control takes its bitmap's proportions, as the system's picture control takes the
// bitmap's size: the largest frame within the template's area, from its top left corner, whose
// inside has the bitmap's width to height. The dialog font scales width and height differently,
// so the template's area alone would stretch the bitmap.
QRect FitToBitmap(const QRect& area, QLabel* picture) {
    const QPixmap bitmap = picture->pixmap();
    if (bitmap.isNull()) {
        return area;
    }
    const int frame = picture->frameWidth();
    const QSize inside =
        bitmap.size().scaled(area.size() - QSize(2 * frame, 2 * frame), Qt::KeepAspectRatio);
    return QRect(area.topLeft(), inside + QSize(2 * frame, 2 * frame));
}

QWidget* CreateLink(const ControlTemplate& control, QWidget* parent) {
    QString text = ToQString(control.text);
    if (!text.contains(QStringLiteral("<a"))) {
        text = QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped());
    }
    auto* link = new QLabel(text, parent);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setOpenExternalLinks(false);  // the dialog's handler opens the address
    return link;
}

QWidget* CreateWidget(const ControlTemplate& control, QWidget* parent, const QRect& area) {
    const QString text = ToQString(control.text);
    switch (control.kind) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(true);  // Enter on a focused button presses it
            // The dialog's own default, even hidden: otherwise Qt makes the first button the
            // default and frames it while Enter elsewhere gives the default's command.
            button->setDefault(Has(control, CS_DEFAULT));
            return button;
        }
        case ControlKind::CheckBox: {
            auto* check = Has(control, CS_DISABLED) ? new CQtIndicator(text, parent)
                                                    : new QCheckBox(text, parent);
            if (Has(control, CS_LEFTTEXT)) {
                check->setLayoutDirection(Qt::RightToLeft);
            }
            return check;
        }
        case ControlKind::Edit:
            return CreateEdit(control, parent);
        case ControlKind::GroupBox:
            return new QGroupBox(text, parent);
        case ControlKind::Static: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignTop |
                                (Has(control, CS_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft));
            return label;
        }
        case ControlKind::ComboBox:
            return CreateCombo(control, parent, area);
        case ControlKind::ProgressBar: {
            auto* progress = new QProgressBar(parent);
            progress->setRange(0, 100);
            progress->setValue(0);
            progress->setTextVisible(false);
            return progress;
        }
        case ControlKind::Picture:
            return CreatePicture(control, parent);
        case ControlKind::Link:
            return CreateLink(control, parent);
    }
    return new QWidget(parent);
}
}  // namespace

QWidget* CreateControl(const ControlTemplate& control, QWidget* parent, BaseUnits base) {
    QRect area = DialogUnitsToPixels(control.x, control.y, control.width, control.height, base);
    QWidget* widget = CreateWidget(control, parent, area);
    if (control.kind == ControlKind::ComboBox) {
        area.setHeight(widget->sizeHint().height());
    } else if (control.kind == ControlKind::Picture) {
        area = FitToBitmap(area, static_cast<QLabel*>(widget));
    }
    widget->setGeometry(AlignToDevicePixels(area, parent->devicePixelRatioF()));
    // A disabled check box is an indicator, which the user cannot change but must be able to
    // read: it keeps the colours of an enabled one.
    widget->setEnabled(!Has(control, CS_DISABLED) || control.kind == ControlKind::CheckBox);
    if (Has(control, CS_HIDDEN)) {
        widget->hide();
    }
    if (control.kind == ControlKind::GroupBox) {
        widget->lower();  // a frame behind the controls it surrounds, never over them
    }
    if (control.id != IDC_STATIC) {
        widget->setObjectName(QString::number(control.id));
    }
    return widget;
}

QString ToDisplayLines(const QString& text) {
    QString lines;
    lines.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            lines.append(u'\n');
            ++i;
        } else if (text[i] != u'\r' && text[i] != u'\n') {
            lines.append(text[i]);
        }
    }
    return lines;
}

void AppendDisplayLines(QPlainTextEdit& edit, const QString& given, const QString& added) {
    QString shown;
    QString rest = added;
    // A "\r" that ended the old text and a "\n" that starts the new one make one line end.
    if (given.endsWith(u'\r') && rest.startsWith(u'\n')) {
        shown.append(u'\n');
        rest.remove(0, 1);
    }
    shown.append(ToDisplayLines(rest));
    QScrollBar* bar = edit.verticalScrollBar();
    const bool followsEnd = bar->value() == bar->maximum();
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    if (followsEnd) {
        bar->setValue(bar->maximum());
    }
}

QString FromDisplayLines(const QString& text) {
    QString lines = text;
    return lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}
