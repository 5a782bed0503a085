// Records what Qt tells assistive technology while a test runs: every accessibility event, with
// what a screen reader would take from it (the object, its role and name, the text added, the
// check state that changed). Qt sends events only while its platform's bridge is on (an AT-SPI
// session, tests/support/atspi-session.sh); the offscreen platform sends none. While recording,
// the events go here instead of to the bridge. One recorder at a time.
#pragma once

#include <QAccessible>
#include <QString>
#include <algorithm>
#include <vector>

struct AccessibleEvent {
    QAccessible::Event type;
    QObject* object;
    QAccessible::Role role;
    QString name;
    QString inserted;  // TextInserted: the text added
    bool checkedChanged = false;
};

class CAccessibleEvents {
public:
    CAccessibleEvents() {
        current = this;
        previous = QAccessible::installUpdateHandler(&Record);
    }
    ~CAccessibleEvents() {
        QAccessible::installUpdateHandler(previous);
        current = nullptr;
    }
    CAccessibleEvents(const CAccessibleEvents&) = delete;
    CAccessibleEvents& operator=(const CAccessibleEvents&) = delete;

    const std::vector<AccessibleEvent>& Events() const { return events; }
    void Clear() { events.clear(); }
    // The events of one type about one object, or about any object when object is nullptr.
    std::vector<AccessibleEvent> Of(QAccessible::Event type,
                                    const QObject* object = nullptr) const {
        std::vector<AccessibleEvent> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const AccessibleEvent& e) {
                         return e.type == type && (object == nullptr || e.object == object);
                     });
        return found;
    }

private:
    static void Record(QAccessibleEvent* event) {
        if (current == nullptr) {
            return;
        }
        AccessibleEvent record{event->type(), event->object(), QAccessible::NoRole, {}, {}};
        // An object being created or destroyed is asked nothing: it is not whole.
        const bool whole = event->type() == QAccessible::ObjectShow ||
                           event->type() == QAccessible::StateChanged ||
                           event->type() == QAccessible::NameChanged;
        if (QAccessibleInterface* iface = whole ? event->accessibleInterface() : nullptr) {
            record.role = iface->role();
            record.name = iface->text(QAccessible::Name);
        }
        if (event->type() == QAccessible::TextInserted) {
            record.inserted = static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        }
        if (event->type() == QAccessible::StateChanged) {
            record.checkedChanged =
                static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().checked;
        }
        current->events.push_back(record);
    }

    static inline CAccessibleEvents* current = nullptr;
    QAccessible::UpdateHandler previous = nullptr;
    std::vector<AccessibleEvent> events;
};
