// A dialog's QDialog: built from its template, forwarding user actions, timers and posts to the
// CDialog, which alone decides when the window ends.
#include "platform/ui/qt/QtDialogWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/ui/ComboSort.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/qt/QtAccessibility.h"
#include "platform/ui/qt/QtControls.h"
#include "platform/ui/qt/QtText.h"

namespace {
// The first entry of the context menu; its '&' marks the mnemonic letter in Qt's action text, and
// choosing it dispatches SC_CLOSE like any other window-menu command.
constexpr char16_t CLOSE_ITEM_TEXT[] = u"&Close";

// Every dialog window of the thread, in the order they were created.
std::vector<CQtDialogWindow*>& Windows() {
    // A function-local static, so the list exists before the first window registers; the
    // constructor adds each window and the destructor erases it, so the list holds only live
    // windows.
    static std::vector<CQtDialogWindow*> windows;
    return windows;
}

// CustomizeWindowHint turns off Qt's default decorations, so only the hints the style asks for
// appear; for example, a style with DS_CAPTION alone gives a title bar with no close or minimize
// box.
Qt::WindowFlags FlagsOf(std::uint32_t style) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & DS_CAPTION) != 0) {
        flags |= Qt::WindowTitleHint;
    }
    if ((style & DS_SYSMENU) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if ((style & DS_MINIMIZEBOX) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    return flags;
}
}  // namespace

// The QDialog has no parent, so Qt does not place it over another window; PlaceOver does that
// through the transient parent instead.
CQtDialogWindow::CQtDialogWindow(CDialog& dialog) : QDialog(nullptr), dialog(dialog) {
    const DialogTemplate& source = dialog.Template();
    setWindowFlags(FlagsOf(source.style));
    setWindowTitle(ToQString(source.caption));
    // The font is set before the base units are measured from it, so the client size and every
    // control's geometry follow the template's font.
    setFont(DialogFont(source));
    base = BaseUnitsOf(font());
    const QRect client = DialogUnitsToPixels(0, 0, source.width, source.height, base);
    setFixedSize(client.size());
    // Controls are built only after base is known, because CreateControl places each one by
    // converting its dialog units with base.
    BuildControls();
    Windows().push_back(this);
}

CQtDialogWindow::~CQtDialogWindow() {
    // std::erase removes every entry for this window, so FrontWindow and MainWindow never return a
    // destroyed window.
    std::erase(Windows(), this);
}

CQtDialogWindow* CQtDialogWindow::FrontWindow() {
    const auto& windows = Windows();
    // The search runs from the newest window back and skips hidden ones, so a window hidden by
    // EndModal but not yet destroyed is passed over.
    const auto shown = std::find_if(windows.rbegin(), windows.rend(),
                                    [](const CQtDialogWindow* w) { return w->isVisible(); });
    return shown != windows.rend() ? *shown : nullptr;
}

CQtDialogWindow* CQtDialogWindow::MainWindow() {
    const auto& windows = Windows();
    // The same search from the oldest window forward, so the first window created that is still on
    // screen counts as the main window.
    const auto shown = std::find_if(windows.begin(), windows.end(),
                                    [](const CQtDialogWindow* w) { return w->isVisible(); });
    return shown != windows.end() ? *shown : nullptr;
}

void CQtDialogWindow::BuildControls() {
    BuiltControls built;
    // IDC_STATIC controls stay out of controls, so Control never returns one of them, while every
    // control still gets connected and named with its template entry.
    for (const ControlTemplate& control : dialog.Template().controls) {
        QWidget* widget = CreateControl(control, this, base);
        if (control.id != IDC_STATIC) {
            controls[control.id] = widget;
        }
        Connect(control, widget);
        built.emplace_back(&control, widget);
    }
    NameControls(built, dialog.Template().controlNames);
}

// A disabled control (an indicator) tells the dialog nothing.
void CQtDialogWindow::Connect(const ControlTemplate& source, QWidget* widget) {
    if ((source.style & CS_DISABLED) != 0) {
        return;
    }
    const int id = source.id;
    // Any QAbstractButton reports Clicked, and a QLabel reports LinkClick only when the template
    // kind is Link; any other widget gets no connection here.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        connect(button, &QAbstractButton::clicked, this,
                [this, id] { dialog.DispatchCommand(id, Notify::Clicked); });
    } else if (auto* label = qobject_cast<QLabel*>(widget);
               label && source.kind == ControlKind::Link) {
        connect(label, &QLabel::linkActivated, this,
                [this, id] { dialog.DispatchCommand(id, Notify::LinkClick); });
    }
}

// A dialog opens centred over the window in front, and stays above it, as the system's dialogs
// open over the main window even without a parent.
void CQtDialogWindow::Show() {
    // FrontWindow is asked before show(), so this window is not yet visible and cannot pick itself
    // as the window to open over.
    setWindowModality(Qt::ApplicationModal);
    PlaceOver(FrontWindow());
    show();
}

void CQtDialogWindow::PlaceOver(QWidget* under) {
    // The screen of the window underneath comes first, so the dialog opens on that window's
    // monitor.
    QScreen* screen = under != nullptr ? under->screen() : this->screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    QRect frame = frameGeometry();
    frame.moveCenter(under != nullptr ? under->frameGeometry().center() : available.center());
    if (available.isValid()) {
        // std::max keeps clamp's upper bound at or above its lower one when the frame is larger
        // than the screen, pinning it to the left or top edge; for example, with available 0..1919
        // and a 400-pixel frame centred at 1900, left 1700 is clamped to 1919 - 400 = 1519.
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() - frame.height())));
    }
    move(frame.topLeft());
    // winId() creates the native window, so windowHandle() is not null for setTransientParent,
    // which keeps the dialog above under.
    if (under != nullptr && under->windowHandle() != nullptr) {
        winId();
        windowHandle()->setTransientParent(under->windowHandle());
    }
}

void CQtDialogWindow::EndModal() {
    // Hiding first makes FrontWindow skip this window at once; quitting the loop returns RunLoop,
    // and with no loop running only the hide happens.
    hide();
    if (loop != nullptr) {
        loop->quit();
    }
}

void CQtDialogWindow::RunLoop() {
    // If the dialog is no longer running, no later EndModal would come to quit the loop, so the
    // loop is not entered.
    if (!dialog.IsRunning()) {
        return;
    }
    QEventLoop nested;
    // loop points at a stack object, so it is cleared as soon as exec returns; EndModal quits the
    // loop only while it is set.
    loop = &nested;
    nested.exec(QEventLoop::DialogExec);
    loop = nullptr;
}

void CQtDialogWindow::SetTimer(unsigned id, unsigned elapseMs) {
    // A reference into the map: the first call for an id inserts nullptr and stores the new timer
    // through it, and a later call reuses that timer, so start() restarts it with the new
    // interval; an interval of 0 becomes 1 ms.
    QTimer*& timer = timers[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] { dialog.DispatchTimer(id); });
    }
    timer->start(static_cast<int>(std::max(elapseMs, 1u)));
}

// Timers are stopped, never deleted here: KillTimer is often called from the timer's own tick.
void CQtDialogWindow::KillTimer(unsigned id) {
    if (const auto it = timers.find(id); it != timers.end()) {
        it->second->stop();
    }
}

void CQtDialogWindow::KillAllTimers() {
    // The timers stay in the map, so a later SetTimer with the same id reuses its timer.
    for (auto& [id, timer] : timers) {
        timer->stop();
    }
}

// Queued on this window: Qt drops the call unseen if the window is destroyed first.
void CQtDialogWindow::PostCommand(int commandId) {
    // The command reaches the dialog as a Clicked notification, as if its button were pressed, but
    // only after the current handler returns to the event loop.
    QMetaObject::invokeMethod(
        this, [this, commandId] { dialog.DispatchCommand(commandId, Notify::Clicked); },
        Qt::QueuedConnection);
}

void CQtDialogWindow::PostClose() {
    QMetaObject::invokeMethod(
        this, [this] { dialog.DispatchClose(); }, Qt::QueuedConnection);
}

void CQtDialogWindow::SetCaption(std::u16string_view text) {
    setWindowTitle(ToQString(text));
}

std::u16string CQtDialogWindow::Caption() const {
    return FromQString(windowTitle());
}

void CQtDialogWindow::AppendMenuItem(unsigned command, std::u16string_view text) {
    // Each item is preceded by a separator entry (command 0), so the context menu shows a line
    // before every added item.
    menuItems.emplace_back(0u, QString());
    menuItems.emplace_back(command, ToQString(text));
}

void CQtDialogWindow::Announce(std::u16string_view text) {
    AnnounceIn(*this, ToQString(text));
}

void CQtDialogWindow::SetIcon(int iconResourceId) {
    // Icons are Qt resources named by their number; when none exists, the window keeps its current
    // icon.
    const QString path = QStringLiteral(":/icons/%1.png").arg(iconResourceId);
    if (QFile::exists(path)) {
        setWindowIcon(QIcon(path));
    }
}

QWidget* CQtDialogWindow::Control(int id) const {
    // An id missing from the template, or IDC_STATIC, gives nullptr; qobject_cast of nullptr
    // yields nullptr, so every accessor below treats that as no matching control.
    const auto it = controls.find(id);
    return it != controls.end() ? it->second : nullptr;
}

std::u16string CQtDialogWindow::ItemText(int id) const {
    QWidget* widget = Control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return FromQString(button->text());
    }
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return FromQString(line->text());
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        // A read-only edit returns exactly the text it was given, lone line ends included (given
        // "a\rb", the display shows "ab" but "a\rb" is read back); an editable one converts what
        // the user sees back to "\r\n".
        const QVariant given = edit->property(SET_TEXT_PROPERTY);
        if (edit->isReadOnly() && given.isValid()) {
            return FromQString(given.toString());
        }
        return FromQString(FromDisplayLines(edit->toPlainText()));
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return FromQString(combo->currentText());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return FromQString(label->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return FromQString(group->title());
    }
    return {};
}

void CQtDialogWindow::SetItemText(int id, std::u16string_view text) {
    QWidget* widget = Control(id);
    const QString value = ToQString(text);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(value);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        // The property is stored for every edit, but ItemText reads it only while the edit is
        // read-only.
        edit->setProperty(SET_TEXT_PROPERTY, value);
        edit->setPlainText(ToDisplayLines(value));
        // A log box grows at its end; keep its newest line in view.
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // For a combo only the edit field changes; the list and its selection stay as they were.
        combo->setEditText(value);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    }
}

void CQtDialogWindow::AppendItemText(int id, std::u16string_view text) {
    auto* edit = qobject_cast<QPlainTextEdit*>(Control(id));
    if (edit == nullptr) {
        // Any control but a multi-line edit is rewritten whole with the joined text.
        SetItemText(id, ItemText(id) + std::u16string(text));
        return;
    }
    // given comes from ItemText, so for a read-only edit it keeps its lone line ends, and
    // AppendDisplayLines can show the join as the whole would show; a "\r" ending given and a "\n"
    // starting added form one break.
    const QString given = ToQString(ItemText(id));
    edit->setProperty(SET_TEXT_PROPERTY, given + ToQString(text));
    AppendDisplayLines(*edit, given, ToQString(text));
}

int CQtDialogWindow::ItemCheck(int id) const {
    auto* check = qobject_cast<QCheckBox*>(Control(id));
    // Only a QCheckBox can read as checked; any other control, or none, reads 0.
    return check != nullptr && check->isChecked() ? 1 : 0;
}

void CQtDialogWindow::SetItemCheck(int id, int check) {
    if (auto* box = qobject_cast<QCheckBox*>(Control(id))) {
        box->setChecked(check != 0);
    }
}

void CQtDialogWindow::SetProgressRange(int id, int lower, int upper) {
    if (auto* progress = qobject_cast<QProgressBar*>(Control(id))) {
        // Reversed bounds collapse to lower (10..5 becomes 10..10), and the old position is
        // clamped into the new range; for example, position 80 with a new range of 0..50 becomes
        // 50.
        const int pos = progress->value();
        progress->setRange(lower, std::max(lower, upper));
        progress->setValue(std::clamp(pos, progress->minimum(), progress->maximum()));
    }
}

// QProgressBar ignores a value outside its range; the control clamps it instead.
void CQtDialogWindow::SetProgressPos(int id, int pos) {
    if (auto* progress = qobject_cast<QProgressBar*>(Control(id))) {
        progress->setValue(std::clamp(pos, progress->minimum(), progress->maximum()));
    }
}

int CQtDialogWindow::ProgressPos(int id) const {
    auto* progress = qobject_cast<QProgressBar*>(Control(id));
    return progress != nullptr ? progress->value() : 0;
}

void CQtDialogWindow::AddComboString(int id, std::u16string_view text) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) {
        return;
    }
    // Inserting selects nothing and moves nothing into the field: the field keeps what it
    // shows, and a list without a selection stays without one.
    const QString field = combo->currentText();
    // Both are saved because inserting into an empty non-editable QComboBox makes the new item
    // current, which would select it and change the field.
    const bool noSelection = combo->currentIndex() < 0;
    int at = combo->count();
    // Control found a combo for this id, so the template holds an entry with it, and its style
    // decides sorting.
    const auto it =
        std::find_if(dialog.Template().controls.begin(), dialog.Template().controls.end(),
                     [id](const ControlTemplate& c) { return c.id == id; });
    if ((it->style & CS_SORT) != 0) {
        std::vector<std::u16string> items;
        for (int i = 0; i < combo->count(); ++i) {
            items.push_back(FromQString(combo->itemText(i)));
        }
        // The index among the current item texts where the new text belongs; without CS_SORT the
        // item goes last.
        at = static_cast<int>(SortedInsertPosition(items, text));
    }
    combo->insertItem(at, ToQString(text));
    if (noSelection) {
        combo->setCurrentIndex(-1);
    }
    combo->setEditText(field);
}

int CQtDialogWindow::ComboCount(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    return combo != nullptr ? combo->count() : 0;
}

std::u16string CQtDialogWindow::ComboItem(int id, int index) const {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr || index < 0 || index >= combo->count()) {
        return {};
    }
    return FromQString(combo->itemText(index));
}

void CQtDialogWindow::keyPressEvent(QKeyEvent* event) {
    // KeypadModifier is allowed, so the keypad Enter counts as plain; other keys go to QWidget's
    // handler, which skips QDialog's own handling of Escape and default buttons.
    const bool plain =
        event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        dialog.DispatchKey(DialogKey::Escape);
    } else if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        dialog.DispatchKey(DialogKey::Enter);
    } else {
        QWidget::keyPressEvent(event);
    }
}

// The close box asks the dialog; the window goes only when the dialog ends.
void CQtDialogWindow::closeEvent(QCloseEvent* event) {
    // ignore() keeps the window open; it closes only when the dialog ends it through EndModal.
    event->ignore();
    dialog.DispatchClose();
}

void CQtDialogWindow::reject() {
    // QDialog's own paths to rejection come here; sending them as Escape keeps the dialog as the
    // one thing that decides to end, instead of QDialog hiding itself.
    dialog.DispatchKey(DialogKey::Escape);
}

void CQtDialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    // Without DS_SYSMENU there is no window menu, so no context menu opens either.
    if ((dialog.Template().style & DS_SYSMENU) == 0) {
        return;
    }
    QMenu menu(this);
    // Each action carries its command in its data: SC_CLOSE first, then the AppendMenuItem entries
    // in the order they were added.
    menu.addAction(ToQString(CLOSE_ITEM_TEXT))->setData(SC_CLOSE);
    for (const auto& [command, text] : menuItems) {
        if (command == 0) {
            menu.addSeparator();
        } else {
            menu.addAction(text)->setData(command);
        }
    }
    // exec blocks until the menu closes and returns nullptr when it is dismissed, in which case
    // nothing is dispatched.
    if (QAction* chosen = menu.exec(event->globalPos())) {
        dialog.DispatchSysCommand(chosen->data().toUInt());
    }
}
