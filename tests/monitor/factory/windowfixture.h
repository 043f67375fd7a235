#pragma once
// The factory window on the fake driver and virtual time: registered and loaded as the
// monitor loads it, the pump's values in the shared state.

#include "facsetform.h"
#include "factorywindows.h"

#include "corefixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QTemporaryDir>

namespace factorytest {

class FactoryWindowTest : public coretest::CoreTest {
protected:
    FactoryWindowTest()
    {
        qputenv("BREVOK_ROOT", m_root.path().toUtf8());
        QDir().mkpath(m_root.filePath(QStringLiteral("BrevokLN2pump")));
        state().display.degreesign = QString(QChar(176));
        state().pump.firmwareversion = 863;
        state().pump.mediumtype = 0;
        state().refresh.refreshenabled = true;
        link();
        // The write's times: each text the driver takes with its virtual time.
        driver.onwrite = [this](const QString &c) { timed << qMakePair(time.now(), c); };
        factory::registerFactoryWindows(state().forms);
    }
    ~FactoryWindowTest() override { qunsetenv("BREVOK_ROOT"); }

    // Shown, as the user reads it: a hidden window's widgets follow its state only when shown.
    factory::facsetform *window()
    {
        auto *w = state().forms.touchAs<factory::facsetform>(QStringLiteral("facsetform"));
        if (w && w->isHidden())
            w->show();
        return w;
    }
    core::FacsetformState &fac() { return state().facsetform; }
    QString datafile(const QString &name) const { return m_root.filePath(QStringLiteral("BrevokLN2pump/") + name); }
    // A user's click (the button's own handling, then the state shown).
    static void click(QAbstractButton *b) { b->click(); }

    QList<QPair<qint64, QString>> timed;

private:
    QTemporaryDir m_root;
};

} // namespace factorytest
