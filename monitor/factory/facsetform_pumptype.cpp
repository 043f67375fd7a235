// Page 3: the pumped liquid, the model code and the mode overrule.
#include "facsetform.h"

#include "factorylogic.h"

#include "neighbours.h"

#include "commands.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

namespace factory {

void facsetform::argonpumpcheck_Click()
{
    // The state's handling runs once per change, whoever made it.
    core::shared().facsetform.setargonpumpcheck(argonpumpcheck->isChecked());
    // Lets everything connected to decoded pump replies run now, without waiting for a reply.
    emit core::shared().events.replydecoded();
}

void facsetform::modelistbox_Click()
{
    core::SharedState &s = core::shared();
    // On firmware 860 or older, the click does nothing at all: no command and no bars.
    if (s.pump.firmwareversion <= 860)
        return;
    QListWidgetItem *entry = modelistbox->currentItem();
    if (entry) {
        s.tools.modeoverruleused = true;
        s.facsetform.modelistbox = qint16(modelistbox->currentRow());
        // The selected row is kept in the state, and its text is sent trimmed and lower-cased, so
        // a row " A " sends "wm 472 a".
        core::sendpumpcommand(QStringLiteral("wm 472 ") + entry->text().trimmed().toLower());
    }
    // The label's bars, then the pump takes its time.
    QPointer<QLabel> label(overrulelabel);
    const QString saved = label->text();
    QString bars = QStringLiteral("|");
    label->setText(bars);
    // One bar is added every tenth of a second until there are ten, about 0.9 s in all. If the
    // label is deleted first, the function returns before the 3 s wait.
    while (bars.size() < 10) {
        core::waittenth();
        if (!label)
            return;
        bars.prepend(QLatin1Char('|'));
        label->setText(bars);
    }
    label->setText(saved);
    core::waitseconds(3);
}

void facsetform::pumptypecombo_Click()
{
    core::FacsetformState &f = core::shared().facsetform;
    const QString e = pumptypecombo->currentText();
    // Only the first character becomes the model code, e.g. "B xyz" gives "B". Empty text or text
    // starting with '-' leaves the code as it was, while the label always takes the full text.
    if (!e.isEmpty() && !e.startsWith(QLatin1Char('-')))
        f.pumpmodelbox = e.left(1);
    f.pumpmodellabel = e;
    core::holdrefresh(14);
}

void facsetform::pumpmodelbox_GotFocus()
{
    core::shared().tools.pumpmodelboxedit = true;
}

void facsetform::pumpmodelwritebutton_Click()
{
    core::SharedState &s = core::shared();
    s.tools.pumpmodelboxedit = true;
    s.facsetform.pumpmodelbox = pumpmodelbox->text();
    // Only the codes of the model list: another character would leave a pump the monitor no
    // longer knows.
    const std::optional<QString> h = modelcodehex(s.facsetform.pumpmodelbox);
    // When modelcodehex refuses the code, no dialog appears and the else branch beeps.
    const bool confirmed = h
        && platform::dialogs().message(QStringLiteral("wrong writing may destroy the pump,  are you sure ???"),
                                       QStringLiteral("Kaliver"), platform::Buttons::YesNo)
               == platform::Answer::Yes;
    if (confirmed) {
        QPointer<facsetform> self(this);
        core::sendpumpcommand(QStringLiteral("we 80 ") + *h);
        core::sendpumpcommand(QStringLiteral("wm 6c ") + *h);
        growcaption(pumpmodelwritebutton, 10);
        // The window may be deleted during the caption growth or the 3 s wait, so the code stops
        // rather than touch a dead object.
        if (!self)
            return;
        s.facsetform.pumpmodelbox = QStringLiteral("--");
        showstate();
        core::waitseconds(3);
        if (!self)
            return;
        if (mainwindow::CalibrateformBase *c = mainwindow::calibrateform())
            c->restartbutton_Click();
    } else {
        s.facsetform.pumpmodelbox = QStringLiteral("--");
        beep(3);
    }
    // Clears the edit flag that the focus handler and the start of the write set. Both branches
    // end here unless the window went away.
    core::shared().tools.pumpmodelboxedit = false;
}

void facsetform::resetbutton_Click()
{
    // Does nothing when there is no calibration window.
    if (mainwindow::CalibrateformBase *c = mainwindow::calibrateform())
        c->restartbutton_Click();
}

} // namespace factory
