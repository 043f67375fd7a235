#pragma once
// The PID window's tests: the decoder's fixture (fake driver, virtual time, main panel, decoder
// installed) with the PID window and its help window registered and the window loaded hidden.

#include "decodertest.h"

#include "pidform.h"
#include "pidinfoform.h"
#include "pidregistration.h"

#include "chartbox.h"
#include "driverenums.h"
#include "pumpformat.h"
#include "sharedstate.h"

#include "framepacer.h"

#include <QCheckBox>
#include <QPointer>
#include <QGroupBox>

namespace pidtest {

using decodertest::dump;

class PidTest : public decodertest::DecoderTest {
protected:
    PidTest()
    {
        pid::registerPidWindows(state().forms);
        pump(865);
    }

    // Shown, as the user reads it: a hidden window's widgets follow its state only when shown,
    // and take it at the window's next paint; each reply's is read as that paint shows it.
    pid::PIDform *window()
    {
        auto *w = state().forms.touchAs<pid::PIDform>(QStringLiteral("PIDform"));
        if (w && w->isHidden())
            w->show();
        if (w && w != m_framed) {
            m_framed = w;
            QObject::connect(&state().events, &core::CoreEvents::replydecoded, w, [w] { platform::runframework(w); });
        }
        return w;
    }
    core::PIDformState &pidstate() { return state().PIDform; }
    void other(const QString &command, const QString &data) { reply(prcOther, command, data); }
    // The commands sent from now on.
    void clearwrites() { driver.clear(); }
    QStringList writes() const { return driver.writes(); }
    void mode(qint16 m) { state().frmPump.PUMPINGMOODE = m; }
    qint32 errors() { return state().frmPump.decodererrorcount; }

private:
    QPointer<pid::PIDform> m_framed;
};

} // namespace pidtest
