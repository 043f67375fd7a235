// Page 1's dewar and nozzle calibration and page 2's -196 count: the writes check every box
// first, then go out RAM before EEPROM, one byte a command, 0.04 s apart.
#include "facsetform.h"

#include "dewarcalibration.h"

#include "commands.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include "dialogs.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace factory {

// Sets the three readings to dashes and then sends five memory reads, with releaserefresh(13)
// before each step; showstate() then shows the dashes, not the earlier values.
void facsetform::reademptycalbutton_Click()
{
    core::FacsetformState &f = core::shared().facsetform;
    core::releaserefresh(13);
    f.singlcalnow = f.autocalnow = f.nozzfactornow = QStringLiteral("--");
    core::releaserefresh(13);
    core::sendpumpcommand(QStringLiteral("rm 36c 9"));
    core::releaserefresh(13);
    core::sendpumpcommand(QStringLiteral("rm 303 6"));
    core::releaserefresh(13);
    for (const char *read : {"rm 31a 5", "rm 445 1", "rm 760 2"})
        core::sendpumpcommand(QLatin1String(read));
    showstate();
}

void facsetform::writeemptycalbutton_Click()
{
    core::SharedState &s = core::shared();
    const core::FacsetformState &f = s.facsetform;
    // dewarwrite turns the eleven boxes and the firmware version into the command list and an
    // error flag.
    const DewarWrite w = dewarwrite({f.dewaremptyboxR, f.dewaremptyboxS, f.NozzEmptybox, f.dewarfullboxR, f.dewarfullboxS,
                                     f.NozzFullbox, f.dewarmidboxR, f.dewarmidboxS, f.Nozzmidbox, f.feedingheihtCorrbox,
                                     f.nozzCalbox},
                                    s.pump.firmwareversion);
    // The QPointer turns null if the button is deleted during a pause, so each later caption
    // change checks it first.
    QPointer<QPushButton> button(writeemptycalbutton);
    const QString saved = button->text();
    QString dashes;
    for (qsizetype i = 0; i < w.commands.size(); ++i) {
        core::sendpumpcommand(w.commands[i]);
        // The last command, "wm 397 3", goes without its pause.
        if (i + 1 < w.commands.size() || w.error)
            core::waitbusy(0.04f);
        // The caption grows by one dash per command up to seven, then drops back to one: sizes 1,
        // 2, … 7, 1, 2, …
        dashes = dashes.size() >= 7 ? QStringLiteral("-") : dashes + QLatin1Char('-');
        if (button)
            button->setText(dashes);
    }
    if (button)
        button->setText(saved);
    // The error is shown only after the sends and after the caption is restored. The reread below
    // is then skipped.
    if (w.error) {
        platform::dialogs().message(QStringLiteral("error"), QStringLiteral("Kaliver"));
        return;
    }
    core::releaserefresh(13);
    // After a good write, the reads are sent again so the page picks up the pump's new values.
    reademptycalbutton_Click();
    core::waitbusy(0.04f);
    s.tools.heightboxhold = 0;
    qint16 item = 4;
    core::readpumpitem(item);
}

void facsetform::write_196calbutton_Click()
{
    core::FacsetformState &f = core::shared().facsetform;
    f.cal_196box = cal_196box->text();
    // An empty result means the text was refused: a message appears and nothing is sent.
    const std::optional<QStringList> commands = cal196commands(f.cal_196box);
    if (!commands) {
        platform::dialogs().message(QStringLiteral("wrong value"), QStringLiteral("Kaliver"));
        return;
    }
    for (const QString &c : *commands)
        core::sendpumpcommand(c);
    // Runs the calibration window's param_init when that window exists and accepts the call.
    // Otherwise it runs the same queue waits and the "wm bd ff" command.
    paraminit();
}

} // namespace factory
