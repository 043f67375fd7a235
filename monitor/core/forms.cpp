#include "forms.h"

#include "sharedstate.h"

#include "afterpass.h"
#include "corelog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <utility>
#include <vector>

namespace core {

namespace {

// A box the user typed into: its text changed by the user since the program last set it.
bool typedinto(const QLineEdit *box)
{
    return box->isModified() && !box->isReadOnly() && !box->objectName().isEmpty();
}

// The cursor and the selection as the user left them: a key typed next replaces what was
// selected, as it would have without the work between (setting a text, or the box losing the
// keyboard, clears a selection).
void putcursor(QLineEdit *box, int cursor, int selstart, int sellength)
{
    if (selstart < 0 || sellength <= 0)
        box->setCursorPosition(cursor);
    else if (cursor == selstart)
        box->setSelection(selstart + sellength, -sellength);
    else
        box->setSelection(selstart, sellength);
}

// The typed text back into its box, as typing would have put it (the box's change handling runs),
// with its cursor and selection.
void puttyped(QLineEdit *box, const QString &text, int cursor, int selstart, int sellength)
{
    if (box->text() == text) {
        putcursor(box, cursor, selstart, sellength);
        return;
    }
    box->setText(text);
    putcursor(box, cursor, selstart, sellength);
    box->setModified(true);
    emit box->textEdited(text);
}

QString boxname(const QWidget *window, const QString &box)
{
    return window->objectName() + QLatin1Char('.') + box;
}

// A line of a box that tells what was typed: the window's title and the text.
QString typedline(const QWidget *window, const QString &text)
{
    const QString title = window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
    return title + QStringLiteral(": \"") + text + QLatin1Char('"');
}

// What is typing now, held through work that may put its window back to its design.
std::vector<KeptTyping *> &livetyping()
{
    static std::vector<KeptTyping *> kept;
    return kept;
}

} // namespace

Form::Form(QWidget *parent) : QWidget(parent) {}

bool Form::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        m_awaywhile = false;
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
        static quint64 raises = 0;
        m_raisedat = ++raises;
    }
    const bool handled = QWidget::event(event);
    // After the window's own show handling, which fills its boxes anew.
    if (event->type() == QEvent::Show && !m_typedaway.isEmpty())
        givebacktypedaway();
    return handled;
}

void Form::hideawhile()
{
    // Hidden already: away a while as it was (a start-up within a port change).
    if (isHidden())
        return;
    hide();
    m_awaywhile = true;
}

void Form::keyPressEvent(QKeyEvent *event)
{
    if (m_escapecloses && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        putaway();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form::putaway()
{
    // Taken before the close: a window that unloads as it closes is back to its design after it.
    QList<TypedBox> typed;
    const QWidget *keys = focusWidget();
    for (QLineEdit *box : findChildren<QLineEdit *>()) {
        if (typedinto(box))
            typed.append({box->objectName(), box->text(), box->cursorPosition(), box->selectionStart(), box->selectionLength(),
                          box == keys});
    }
    close();
    if (!isHidden())
        return;
    m_typedaway = typed;
    for (const TypedBox &t : std::as_const(m_typedaway))
        qCInfo(lcCore).noquote() << "Esc put" << objectName() << "away: what was typed into" << boxname(this, t.box)
                                 << "is kept for its next show";
}

void Form::givebacktypedaway()
{
    const QList<TypedBox> typed = std::exchange(m_typedaway, {});
    QStringList dropped;
    for (const TypedBox &t : typed) {
        auto *box = findChild<QLineEdit *>(t.box);
        if (!box || !box->isEnabled() || box->isReadOnly()) {
            qCInfo(lcCore).noquote() << "what was typed into" << boxname(this, t.box)
                                     << "before Esc put the window away is dropped: the box is not offered now";
            dropped << typedline(this, t.text);
            continue;
        }
        puttyped(box, t.text, t.cursor, t.selstart, t.sellength);
        // Typed still, also where the program set the same text meanwhile.
        box->setModified(true);
        if (t.keys && box->isVisible()) {
            box->setFocus(Qt::OtherFocusReason);
            putcursor(box, t.cursor, t.selstart, t.sellength);
        }
        qCInfo(lcCore).noquote() << "what was typed into" << boxname(this, t.box) << "before Esc put the window away is shown again";
    }
    // Nothing the user typed goes without a word.
    if (!dropped.isEmpty()) {
        queuebox(QStringLiteral("What was typed before Esc put the window away is not given back, not written: its box is not "
                                "offered now:\r\n")
                     + dropped.join(QStringLiteral("\r\n")),
                 QStringLiteral("Kaliver"));
    }
}

QStringList Form::droptypedaway()
{
    QStringList dropped;
    for (const TypedBox &t : std::exchange(m_typedaway, {})) {
        qCInfo(lcCore).noquote() << "another pump is shown: what was typed into" << boxname(this, t.box)
                                 << "before Esc put the window away is dropped";
        dropped << typedline(this, t.text);
    }
    return dropped;
}

WindowRegistry::~WindowRegistry()
{
    for (auto &e : m_entries)
        delete e.form.data();
}

void WindowRegistry::registerWindow(const QString &name, Factory factory)
{
    Entry &e = m_entries[name];
    if (!e.form)
        e.factory = std::move(factory);
}

bool WindowRegistry::isRegistered(const QString &name) const
{
    return m_entries.contains(name);
}

Form *WindowRegistry::touch(const QString &name)
{
    auto it = m_entries.find(name);
    if (it == m_entries.end())
        return nullptr;
    if (!it->form) {
        if (!it->factory)
            return nullptr;
        Form *f = it->factory();
        if (!f)
            return nullptr;
        f->setObjectName(name);
        f->hide();
        // The factory may have touched other windows: look the entry up again.
        m_entries[name].form = f;
    }
    Form *f = m_entries[name].form;
    if (!f->m_loaded) {
        // Loaded before its load handler runs, so that the handler may touch its own window.
        f->m_loaded = true;
        ++f->m_loads;
        f->Form_Load();
    }
    return f;
}

Form *WindowRegistry::loaded(const QString &name) const
{
    const auto it = m_entries.constFind(name);
    if (it == m_entries.cend() || !it->form || !it->form->m_loaded)
        return nullptr;
    return it->form;
}

bool WindowRegistry::isVisible(const QString &name) const
{
    const Form *f = loaded(name);
    return f && !f->isHidden();
}

void WindowRegistry::unload(const QString &name)
{
    Form *f = loaded(name);
    if (!f)
        return;
    f->hide();
    f->m_awaywhile = false;
    f->m_loaded = false;
    f->Form_Unload();
}

Form *WindowRegistry::reload(const QString &name)
{
    if (Form *f = loaded(name)) {
        f->m_loaded = false;
        f->Form_Unload();
    }
    return touch(name);
}

QList<Form *> WindowRegistry::made() const
{
    QList<Form *> forms;
    for (const Entry &e : m_entries) {
        if (e.form)
            forms << e.form.data();
    }
    return forms;
}

QStringList WindowRegistry::loadedNames() const
{
    QStringList names;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->form && it->form->m_loaded)
            names << it.key();
    }
    names.sort();
    return names;
}

// Keys typed into the window of a kept box while that box is hidden: held from the window (which
// has the keyboard then) and from its hidden controls (a page that is not shown), and handed to
// the box once it shows. A control the user chose meanwhile (a click, a visible box) gets its own
// keys.
class HeldKeys : public QObject {
public:
    explicit HeldKeys(KeptTyping &kept) : m_kept(kept)
    {
        qApp->installEventFilter(this);
    }
    ~HeldKeys() override = default;

    QLineEdit *box() const
    {
        Form *window = shared().forms.loaded(m_kept.m_window);
        return window ? window->findChild<QLineEdit *>(m_kept.m_box) : nullptr;
    }

    // The held keys, in order: into the box itself, or (the box has the keyboard again) to the
    // control that has the keyboard of the box's window, the box first, so that what a key does
    // (a Tab) moves the rest on as typing would have.
    void replay(bool intobox)
    {
        qApp->removeEventFilter(this);
        std::vector<std::unique_ptr<QKeyEvent>> keys;
        keys.swap(m_keys);
        QLineEdit *b = box();
        if (!b)
            return;
        QWidget *window = b->window();
        for (const std::unique_ptr<QKeyEvent> &key : keys) {
            QWidget *to = intobox ? b : window->focusWidget();
            if (!to || !to->isVisible())
                to = b;
            QKeyEvent again(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                            key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
            QCoreApplication::sendEvent(to, &again);
        }
    }
    qsizetype held() const { return qsizetype(m_keys.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && watched == box()) {
            // Shown again: given back once the work that shows it (a layout, a start-up) is over.
            QTimer::singleShot(0, this, [this] {
                afterpass([keys = QPointer<HeldKeys>(this)] {
                    if (keys)
                        keys->m_kept.giveback();
                });
            });
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto *to = qobject_cast<QWidget *>(watched);
        QLineEdit *b = box();
        if (!to || !b || to->window() != b->window())
            return false;
        // Held while they would go nowhere: to the window itself (the box hidden, or shown again
        // and not yet given the keys) or to a hidden control. A control the user gave the keys
        // to meanwhile, and the box once it has them, keep theirs.
        if (!(to == to->window() || !to->isVisible()))
            return false;
        // Esc puts the window away, now.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // No shortcut of the window (a button's mnemonic) takes a held key either.
            event->accept();
            return true;
        }
        const auto *key = static_cast<QKeyEvent *>(event);
        m_keys.push_back(std::make_unique<QKeyEvent>(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                                     key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                                     key->isAutoRepeat(), key->count()));
        return true;
    }

private:
    KeptTyping &m_kept;
    std::vector<std::unique_ptr<QKeyEvent>> m_keys;
};

QStringList droptyping()
{
    QStringList cleared;
    for (const QString &name : shared().forms.loadedNames()) {
        if (name == QLatin1String("frmPump"))
            continue;
        const Form *window = shared().forms.loaded(name);
        for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
            if (!typedinto(box))
                continue;
            qCInfo(lcCore).noquote() << "another pump is shown: what was typed into" << boxname(window, box->objectName())
                                     << "for the last one is cleared";
            cleared << typedline(window, box->text());
            // As the user's clearing: the window's own copy of the text goes too, which a load
            // of the window (rebuilt for the new pump) would otherwise put back.
            box->clear();
            box->setModified(false);
            emit box->textEdited(box->text());
        }
    }
    // Also for a window unloaded since.
    for (Form *window : shared().forms.made())
        cleared << window->droptypedaway();
    // And what is held to be given back after work now under way (a start-up, the pump forgotten
    // until its version is read): not to this pump.
    for (KeptTyping *kept : livetyping())
        cleared << kept->drop();
    cleared.removeDuplicates();
    return cleared;
}

namespace {

// The box the user is typing into: the one with the keyboard; or, while the monitor hid its
// windows a while, the box that had the keyboard of the one of them raised last; or, while a window
// not of the monitor's has it (a box the program asks something in), the box that had the
// keyboard of the monitor's window raised last.
const QLineEdit *typingbox()
{
    const QWidget *focus = QApplication::focusWidget();
    if (const auto *box = qobject_cast<const QLineEdit *>(focus); box && typedinto(box))
        return box;
    // The main window's own boxes are kept by its panel.
    const auto typedbox = [](bool away) {
        const QLineEdit *found = nullptr;
        quint64 latest = 0;
        for (const Form *window : shared().forms.made()) {
            const bool shown = away ? window->isHidden() && window->awaywhile() : !window->isHidden();
            if (!window->isLoaded() || !shown || window->raisedat() <= latest || window->objectName() == QLatin1String("frmPump"))
                continue;
            if (const auto *box = qobject_cast<const QLineEdit *>(window->focusWidget()); box && typedinto(box)) {
                found = box;
                latest = window->raisedat();
            }
        }
        return found;
    };
    // The windows hidden by the monitor a while (a port change): typed into still, whatever has
    // the keyboard meanwhile (the main window, which stays).
    if (const QLineEdit *box = typedbox(true))
        return box;
    if (focus && qobject_cast<const Form *>(focus->window()))
        return nullptr;
    return typedbox(false);
}

} // namespace

KeptTyping::KeptTyping(bool lasting) : m_lasting(lasting)
{
    const QLineEdit *box = typingbox();
    if (!box)
        return;
    const auto *window = qobject_cast<const Form *>(box->window());
    if (!window || window->objectName() == QLatin1String("frmPump"))
        return;
    m_window = window->objectName();
    m_box = box->objectName();
    m_text = box->text();
    m_title = window->windowTitle().isEmpty() ? m_window : window->windowTitle();
    m_cursor = box->cursorPosition();
    m_selstart = box->selectionStart();
    m_sellength = box->selectionLength();
    m_active = window->isActiveWindow();
    if (m_lasting)
        m_keys = std::make_unique<HeldKeys>(*this);
    livetyping().push_back(this);
}

KeptTyping::~KeptTyping()
{
    giveback();
    std::erase(livetyping(), this);
}

QString KeptTyping::drop()
{
    if (given())
        return QString();
    qCInfo(lcCore).noquote() << "another pump is shown: what was typed into" << m_window + QLatin1Char('.') + m_box
                             << "is not given back to it";
    // The keys held for it go too, and no longer wait in its window.
    m_keys.reset();
    m_window.clear();
    return m_title + QStringLiteral(": \"") + m_text + QLatin1Char('"');
}

void KeptTyping::giveback()
{
    if (m_given || m_window.isEmpty())
        return;
    m_given = true;
    // The keys held meanwhile go with it (or nowhere, when the box does not show).
    const std::unique_ptr<HeldKeys> keys = std::move(m_keys);
    if (keys)
        qApp->removeEventFilter(keys.get());
    Form *window = shared().forms.loaded(m_window);
    auto *box = window ? window->findChild<QLineEdit *>(m_box) : nullptr;
    if (!box || !box->isEnabled() || box->isReadOnly()) {
        if (keys && keys->held() > 0)
            qCInfo(lcCore) << keys->held() << "key events held for" << m_window + QLatin1Char('.') + m_box << "dropped: the box is gone";
        return;
    }
    if (m_lasting) {
        const QWidget *focus = window->focusWidget();
        const auto *other = qobject_cast<const QLineEdit *>(focus);
        // The user went on in the box, or took the keys to another box: the held keys, typed for
        // this box, go into it all the same.
        if (focus == box || (other && other->isModified())) {
            if (keys)
                keys->replay(true);
            return;
        }
    }
    puttyped(box, m_text, m_cursor, m_selstart, m_sellength);
    // Judged within its window: the window itself may be put away a while (a port change hides
    // the windows until it ends) and brings the box back with it.
    if (!box->isVisibleTo(window)) {
        if (keys && keys->held() > 0)
            qCInfo(lcCore) << keys->held() << "key events held for" << m_window + QLatin1Char('.') + m_box
                           << "dropped: the box is not shown for this pump";
        return;
    }
    if (!box->hasFocus())
        box->setFocus(Qt::OtherFocusReason);
    if (!window->isVisible()) {
        // The keys go into the box now, behind its text, and show with the window.
        if (keys)
            keys->replay(true);
        return;
    }
    // The keys back, unless the user gave them to another window meanwhile.
    if (m_active && !window->isActiveWindow() && !QApplication::activeWindow())
        window->activateWindow();
    if (keys)
        keys->replay(false);
}

} // namespace core
