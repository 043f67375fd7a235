/*
 * Keeps the panel's controls in a vector, with a hash from name to place in it and a parallel
 * vector of dirty flags. Every setter goes through find and assign, and marks a control only when
 * a value really differs. mark records each name once, in the order of its first change, and runs
 * the changed callback each time; takeDirty hands those names over and clears them. Unknown names
 * are remembered in m_unknown instead of failing.
 */
#include "panelmodel.h"

namespace panel {

QString indexed(const char *name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

// A name already present is replaced in place, keeping its place and dirty flag; a new one is
// appended to all three containers together, so their places stay aligned.
void PanelModel::add(const Control &control)
{
    if (const auto it = m_index.constFind(control.name); it != m_index.constEnd()) {
        m_controls[std::size_t(*it)] = control;
        return;
    }
    m_index.insert(control.name, int(m_controls.size()));
    m_controls.push_back(control);
    m_dirty.push_back(false);
}

const Control &PanelModel::at(const QString &name) const
{
    // One shared default control, answered for every unknown name.
    static const Control blank;
    const auto it = m_index.constFind(name);
    if (it == m_index.constEnd()) {
        if (!m_unknown.contains(name))
            m_unknown.append(name);
        return blank;
    }
    return m_controls[std::size_t(*it)];
}

Control *PanelModel::find(const QString &name)
{
    const auto it = m_index.constFind(name);
    if (it == m_index.constEnd()) {
        if (!m_unknown.contains(name))
            m_unknown.append(name);
        return nullptr;
    }
    return &m_controls[std::size_t(*it)];
}

void PanelModel::mark(const Control &c, bool textonly)
{
    // The place comes from the address, so c must be an element of m_controls: the third control
    // gives i = 2.
    const std::size_t i = std::size_t(&c - m_controls.data());
    if (!m_dirty[i]) {
        m_dirty[i] = true;
        m_dirtyorder.append(c.name);
    }
    // Runs on every mark, even for a control already dirty.
    if (changed)
        changed(c.name, textonly);
}

void PanelModel::reset(const PanelModel &design)
{
    for (const Control &d : design.controls()) {
        if (Control *c = find(d.name)) {
            *c = d;
            mark(*c);
        }
    }
}

void PanelModel::reset(const PanelModel &design, const QStringList &names)
{
    for (const QString &name : names) {
        Control *c = find(name);
        if (c && design.has(name)) {
            *c = design.at(name);
            mark(*c);
        }
    }
}

void PanelModel::takelayout(const PanelModel &other)
{
    for (const Control &o : other.controls()) {
        const Control *c = find(o.name);
        if (!c)
            continue;
        setVisible(o.name, o.visible);
        setEnabled(o.name, o.enabled);
        setLeft(o.name, o.left);
        setTop(o.name, o.top);
        setWidth(o.name, o.width);
        setHeight(o.name, o.height);
        setLine(o.name, o.x1, o.y1, o.x2, o.y2);
        // Text boxes keep their own text: the user's typing or the pump's value.
        if (c->kind != Kind::TextBox)
            setText(o.name, o.text);
    }
}

void PanelModel::touch(const QString &name)
{
    if (Control *c = find(name))
        mark(*c);
}

QStringList PanelModel::takeDirty()
{
    QStringList names;
    // Swapping empties the order list; the flags are cleared next, so the next change of any name
    // is recorded again.
    names.swap(m_dirtyorder);
    for (const QString &n : names)
        m_dirty[std::size_t(m_index.value(n))] = false;
    return names;
}

namespace {

template <class T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

// An unknown name is only recorded by find; nothing is marked.
#define PANEL_SETTER(setter, type, field)                      \
    void PanelModel::setter(const QString &name, type v)       \
    {                                                          \
        if (Control *c = find(name); c && assign(c->field, v)) \
            mark(*c);                                          \
    }

PANEL_SETTER(setVisible, bool, visible)
PANEL_SETTER(setEnabled, bool, enabled)
PANEL_SETTER(setLeft, double, left)
PANEL_SETTER(setTop, double, top)
PANEL_SETTER(setWidth, double, width)
PANEL_SETTER(setHeight, double, height)
PANEL_SETTER(setY1, double, y1)
PANEL_SETTER(setY2, double, y2)
PANEL_SETTER(setValue, double, value)
PANEL_SETTER(setMin, double, min)
PANEL_SETTER(setMax, double, max)
PANEL_SETTER(setListIndex, qint32, listindex)
PANEL_SETTER(setFillColour, quint32, fillcolour)
PANEL_SETTER(setBackColour, quint32, backcolour)

#undef PANEL_SETTER

void PanelModel::setLine(const QString &name, double x1, double y1, double x2, double y2)
{
    Control *c = find(name);
    if (!c)
        return;
    // assign comes first in each ||, so every end is written even after an earlier one changed.
    bool changed = assign(c->x1, x1);
    changed = assign(c->y1, y1) || changed;
    changed = assign(c->x2, x2) || changed;
    changed = assign(c->y2, y2) || changed;
    if (changed)
        mark(*c);
}

void PanelModel::setText(const QString &name, const QString &text)
{
    Control *c = find(name);
    if (!c || !assign(c->text, text))
        return;
    // Read before mark, so nothing reads through c after the changed callback has run.
    const Kind kind = c->kind;
    mark(*c, true);
    // While a box's handler runs, its name is in m_inchange: a handler that sets the same box's
    // text marks it but does not re-enter.
    if (kind != Kind::TextBox || !textchanged || m_inchange.contains(name))
        return;
    m_inchange.append(name);
    textchanged(name);
    m_inchange.removeOne(name);
}

} // namespace panel
