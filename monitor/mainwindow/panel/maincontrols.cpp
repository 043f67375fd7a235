/*
 * Maps each MainControl to its name in mainControlNames by position and back, and lists the
 * table's names that a model lacks. Every MainControls read or write first asks known() for the
 * name, so a control absent from the table or the panel is logged, reads give empty text, false or
 * 0, and writes do nothing.
 */
#include "maincontrols.h"

#include "panelmodel.h"

#include <QDebug>

namespace panel {

QString controlname(MainControl c)
{
    const auto i = std::size_t(c);
    // An enum value past the table's end gives an empty name, which known() logs as "?".
    return i < mainControlNames.size() ? QLatin1String(mainControlNames[i]) : QString();
}

bool maincontrol(const QString &name, MainControl &c)
{
    // Linear search: the first equal name wins, and c is left untouched when none matches.
    for (std::size_t i = 0; i < mainControlNames.size(); ++i) {
        if (name == QLatin1String(mainControlNames[i])) {
            c = MainControl(i);
            return true;
        }
    }
    return false;
}

QStringList missingcontrols(const PanelModel &model)
{
    QStringList missing;
    for (const char *name : mainControlNames) {
        if (!model.has(QLatin1String(name)))
            missing << QLatin1String(name);
    }
    return missing;
}

QString MainControls::known(MainControl c) const
{
    const QString name = controlname(c);
    // Covers both failures: no table entry, or an entry the panel does not have.
    if (name.isEmpty() || !m_model.has(name)) {
        qCritical("main window: no control %s for another window", qPrintable(name.isEmpty() ? QStringLiteral("?") : name));
        return QString();
    }
    return name;
}

QString MainControls::text(MainControl c) const
{
    const QString name = known(c);
    return name.isEmpty() ? QString() : m_model.text(name);
}

bool MainControls::visible(MainControl c) const
{
    const QString name = known(c);
    return !name.isEmpty() && m_model.visible(name);
}

double MainControls::value(MainControl c) const
{
    const QString name = known(c);
    return name.isEmpty() ? 0 : m_model.value(name);
}

void MainControls::setText(MainControl c, const QString &text)
{
    const QString name = known(c);
    if (!name.isEmpty())
        m_model.setText(name, text);
}

void MainControls::setVisible(MainControl c, bool visible)
{
    const QString name = known(c);
    if (!name.isEmpty())
        m_model.setVisible(name, visible);
}

void MainControls::setValue(MainControl c, double value)
{
    const QString name = known(c);
    if (!name.isEmpty())
        m_model.setValue(name, value);
}

} // namespace panel
