#include "forms.h"

#include "sharedstate.h"

#include <QApplication>
#include <QLineEdit>

namespace core {

Form::Form(QWidget *parent) : QWidget(parent) {}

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

KeptTyping::KeptTyping(bool lasting) : m_lasting(lasting)
{
    const auto *box = qobject_cast<const QLineEdit *>(QApplication::focusWidget());
    if (!box || !box->isModified() || box->isReadOnly() || box->objectName().isEmpty())
        return;
    const auto *window = qobject_cast<const Form *>(box->window());
    if (!window || window->objectName() == QLatin1String("frmPump"))
        return;
    m_window = window->objectName();
    m_box = box->objectName();
    m_text = box->text();
    m_cursor = box->cursorPosition();
    m_active = window->isActiveWindow();
}

KeptTyping::~KeptTyping()
{
    if (m_window.isEmpty())
        return;
    Form *window = shared().forms.loaded(m_window);
    auto *box = window ? window->findChild<QLineEdit *>(m_box) : nullptr;
    if (!box || !box->isEnabled() || box->isReadOnly())
        return;
    if (m_lasting) {
        const QWidget *focus = window->focusWidget();
        const auto *other = qobject_cast<const QLineEdit *>(focus);
        if (focus == box || (other && other->isModified()))
            return;
    }
    if (box->text() != m_text) {
        box->setText(m_text);
        box->setCursorPosition(m_cursor);
        box->setModified(true);
        emit box->textEdited(m_text);
    }
    if (!window->isVisible() || !box->isVisible())
        return;
    if (!box->hasFocus())
        box->setFocus(Qt::OtherFocusReason);
    // The keys back, unless the user gave them to another window meanwhile.
    if (m_active && !window->isActiveWindow() && !QApplication::activeWindow())
        window->activateWindow();
}

} // namespace core
