// Accessible names from labels and tables, and announcements as notifications that appear.
#include "platform/ui/qt/QtAccessibility.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "platform/ui/qt/QtText.h"

namespace {
// Marks the label that carries a window's announcements.
constexpr const char* ANNOUNCEMENT_PROPERTY = "quillonAnnouncement";
constexpr char ANNOUNCEMENT_NAME[] = "announcement";

// A label's text as a name: "Firmware:" names the firmware box "Firmware".
QString NameFromLabel(QString text) {
    while (text.endsWith(u':') || text.endsWith(u' ')) {
        text.chop(1);
    }
    return text;
}

bool IsLabel(const ControlTemplate& control) {
    return control.kind == ControlKind::Static && !control.text.empty();
}

bool TakesLabel(const ControlTemplate& control) {
    return control.kind == ControlKind::Edit || control.kind == ControlKind::ComboBox;
}

void SetName(QWidget* widget, const QString& name) {
    widget->setAccessibleName(name);
    // On Linux a combo box tells its value in place of its name; what a screen reader speaks
    // when the combo box takes the focus is its field, so the field carries the name too.
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo != nullptr && combo->lineEdit()) {
        combo->lineEdit()->setAccessibleName(name);
    }
}

// A notification: screen readers speak one as it appears, whatever has the focus.
class CAnnouncementAccessible final : public QAccessibleWidget {
public:
    explicit CAnnouncementAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification), label(label) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? label->text() : QAccessibleWidget::text(kind);
    }

private:
    QLabel* label;
};

QAccessibleInterface* AnnouncementFactory(const QString& className, QObject* object) {
    (void)className;
    auto* label = qobject_cast<QLabel*>(object);
    if (label == nullptr || !label->property(ANNOUNCEMENT_PROPERTY).toBool()) {
        return nullptr;
    }
    return new CAnnouncementAccessible(label);
}
}  // namespace

void NameControls(const BuiltControls& controls, std::span<const ControlName> names) {
    for (std::size_t i = 1; i < controls.size(); ++i) {
        const auto& [label, labelWidget] = controls[i - 1];
        const auto& [control, widget] = controls[i];
        if (IsLabel(*label) && TakesLabel(*control)) {
            static_cast<QLabel*>(labelWidget)->setBuddy(widget);
            SetName(widget, NameFromLabel(ToQString(label->text)));
        }
    }
    for (const ControlName& entry : names) {
        const auto built =
            std::find_if(controls.begin(), controls.end(),
                         [&entry](const auto& pair) { return pair.first->id == entry.id; });
        if (built != controls.end()) {
            SetName(built->second, ToQString(entry.name));
        }
    }
}

// Hidden and shown again with each text, so that every announcement appears anew.
void AnnounceIn(QWidget& window, const QString& text) {
    auto* label = window.findChild<QLabel*>(QString::fromLatin1(ANNOUNCEMENT_NAME),
                                            Qt::FindDirectChildrenOnly);
    if (label == nullptr) {
        label = new QLabel(&window);
        label->setObjectName(QString::fromLatin1(ANNOUNCEMENT_NAME));
        label->setProperty(ANNOUNCEMENT_PROPERTY, true);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(0, 0, 0, 0);
    }
    label->hide();
    label->setText(text);
    label->show();
}

CQtAccessibleWidgets::CQtAccessibleWidgets() {
    QAccessible::installFactory(&AnnouncementFactory);
}

CQtAccessibleWidgets::~CQtAccessibleWidgets() {
    QAccessible::removeFactory(&AnnouncementFactory);
}
