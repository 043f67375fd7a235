/*
 * Fetches the pump's parameters at start-up. After sending questions, it polls the shared state in
 * timed passes over two stages, logging a line for each value as it lands and asking again half
 * way. Refresh is off and control events are blocked while it runs. A failing stage gives up: it
 * tells the user one of three ways and marks the pump not initialised. After both stages the
 * remaining items are read, refresh comes back on and an earlier start-up's held no-data box is
 * dropped.
 */
#include "parameterfetch.h"

#include "commporttestform.h"
#include "frmpump.h"
#include "maincontrols.h"
#include "mainwindowtexts.h"
#include "neighbours.h"
#include "services.h"

#include "busyform.h"

#include "afterpass.h"
#include "commands.h"
#include "driverlink.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "startpaths.h"

#include "dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>

namespace mainwindow {

namespace {

// Item slots scanned per pass. fetchitemline answers only items 0-3 in stage 1 and 0-4 in stage 2,
// so the rest never report.
constexpr int Items = 31;
// A stage fails on pass 51 (waitround above 50) and asks again once, on pass 25. That is about 5 s
// at stage 1's 0.1 s passes and 15 s at stage 2's 0.3 s passes.
constexpr qint16 GiveUpAfter = 50;
constexpr qint16 AskAgainAt = 25;
// Also the key dropheldboxes uses to drop an earlier give-up's box.
const QString NoDataText = QStringLiteral("No data, Kaliver starts without pump");

QString line(const QString &caption, qint32 value)
{
    return caption + QString::number(value) + CrLf;
}

} // namespace

// Any stage other than 1 reads the stage-2 table. Stage 1's version line also needs the
// subversion, which waitforparameters sets to 255 before asking for it; version 3 with subversion
// 12 gives "version = 3.12". Work mode and medium type count as not yet come while they are 255.
std::optional<QString> fetchitemline(int stage, int item, const core::SharedState &s, const QString &heightcaption)
{
    const core::PumpIdentity &p = s.pump;
    const core::FrmPumpState &f = s.frmPump;
    // A value the pump may really hold as 0 is tested on the flag of its reply.
    if (stage == 1) {
        switch (item) {
        case 0:
            if (p.firmwareversion != 0 && p.firmwaresubversion != 255)
                return QStringLiteral("version = ") + QString::number(p.firmwareversion) + QLatin1Char('.')
                       + QString::number(p.firmwaresubversion) + CrLf;
            break;
        case 1:
            if (f.pressensheightcalread)
                return line(QStringLiteral("Dewarheigth = "), s.live.pressensheightcal);
            break;
        case 2:
            if (f.PUMPINGMOODE != 255)
                return line(QStringLiteral("Workmode = "), f.PUMPINGMOODE);
            break;
        case 3:
            if (!p.serialletter.isEmpty())
                return QStringLiteral("Pumpmodel = ") + p.serialletter + CrLf;
            break;
        default:
            break;
        }
        return std::nullopt;
    }
    switch (item) {
    case 0:
        if (p.firmwareversion != 0)
            return line(QStringLiteral("version = "), p.firmwareversion);
        break;
    case 1:
        if (f.feedingheightread)
            return line(QStringLiteral("Feedingheight = "), f.OpvoerhoogteOffset);
        break;
    case 2:
        if (f.pressensHcalibrationread)
            return line(QStringLiteral("Presscalibrattion = "), s.calibrateform.pressensHcalibration);
        break;
    case 3:
        if (p.mediumtype != 255)
            return line(QStringLiteral("Argonpump = "), p.mediumtype);
        break;
    case 4:
        if (f.feedingheightread)
            return QStringLiteral("Heightcm = ") + heightcaption + CrLf;
        break;
    default:
        break;
    }
    return std::nullopt;
}

void commporttestform::waitforparameters()
{
    core::SharedState &s = core::shared();
    frmPump *m = frmPump::instance();
    const auto send = [](std::initializer_list<const char *> commands) {
        for (const char *c : commands)
            core::sendpumpcommandnow(QString::fromLatin1(c));
    };
    // Read anew on each call, so item 4's line shows the label as it is then; empty without a main
    // window.
    const auto heightcaption = [] {
        frmPump *main = frmPump::instance();
        return main ? panel::MainControls(main->panelmodel()).text(panel::MainControl::feedingheightlabel) : QString();
    };
    QString baseline;
    // One flag per item, so each line is logged once per stage, and a reported item still counts
    // on later passes.
    std::array<bool, Items> reported{};
    // The driver went away (or the link was dropped) meanwhile: no value can come any more.
    const auto driverlost = [] { return core::shared().link.nopump || !core::driver(); };

    // One stage: passes of pass seconds until needed items are reported; false when it gave up.
    const auto stage = [&](int number, float pass, int needed, const std::function<void()> &askagain) {
        reported.fill(false);
        waitround = 0;
        for (;;) {
            // Stage 1 raises waitround after the pass's wait and stage 2 before it; the checks
            // below see the same count either way.
            if (number == 1) {
                core::waitseconds(pass);
                ++waitround;
            } else {
                ++waitround;
                core::waitseconds(pass);
            }
            // A lost driver ends the stage at once, without waiting out the rounds.
            if (driverlost())
                return false;
            textadd(QStringLiteral("."));
            int count = 0;
            for (int item = 0; item < Items; ++item) {
                core::passevents();
                if (!reported[std::size_t(item)]) {
                    const std::optional<QString> text = fetchitemline(number, item, core::shared(), heightcaption());
                    if (!text)
                        continue;
                    // Resets the log to the last baseline, dropping the progress dots since the
                    // previous line; baseline then includes the new line.
                    log().setText(baseline);
                    textadd(*text);
                    reported[std::size_t(item)] = true;
                    baseline = log().text;
                }
                // Counts reported items, so needed equal to the stage's item count means every
                // value has come.
                ++count;
            }
            // The limit is tested before the count, so on pass 51 the stage fails even if its last
            // item came in that pass.
            if (waitround > GiveUpAfter)
                return false;
            if (waitround == AskAgainAt)
                askagain();
            if (count >= needed)
                return true;
        }
    };
    // silent skips only the message; editTDbutton is shown and pumpinitialised cleared either way.
    const auto giveup = [&](bool silent) {
        if (!silent) {
            textadd(QStringLiteral("NO data !"));
            const QString text = NoDataText;
            if (driverlost()) {
                // Its driver went away: the start-up ends at once, the link is made again after
                // it, and the box waits for nobody (nor opens when the next start-up gets the
                // pump).
                core::boxafterrelink(text, QStringLiteral("Kaliver"));
            } else if (frmPump *main = frmPump::instance()) {
                main->box(text, QStringLiteral("Kaliver"));
            } else {
                platform::dialogs().message(text, QStringLiteral("Kaliver"));
            }
        }
        if (frmPump *main = frmPump::instance())
            panel::MainControls(main->panelmodel()).setVisible(panel::MainControl::editTDbutton, true);
        core::shared().link.pumpinitialised = false;
    };

    showbusybox(QStringLiteral("init pump"), this);
    textadd(s.pump.pumpinfostring);
    textadd(QStringLiteral("getting parameters ") + CrLf);
    s.refresh.refreshenabled = false;
    s.link.pumpinitialised = true;
    baseline = log().text;
    if (m)
        m->resetinitvalues();
    core::blockcontrolevents();
    core::releaseallrefresh();
    send({"i", "rm a2 1", "re 80 8"});
    // Set after the first questions and before "rm 818 1": 255 means no subversion yet, as tested
    // by fetchitemline and by the ask-again.
    s.pump.firmwaresubversion = 255;
    send({"rm 818 1"});
    core::waitseconds(0.5f);

    bool complete = stage(1, 0.1f, FirstStageItems, [&] {
        send({"i", "rm a2 1", "re 80 8"});
        // The build's answer may be the one that went missing.
        if (core::shared().pump.firmwaresubversion == 255)
            send({"rm 818 1"});
    });
    if (!complete) {
        // A failed first stage gives up without a message on an in-house computer.
        giveup(core::shared().paths.inhousecomputer);
    } else {
        runFormLoad<FacsetformBase>(QStringLiteral("facsetform"));
        log().setText(baseline + QStringLiteral("-----OK-------") + CrLf);
        baseline = log().text;
        // Refresh holds are released again before the second questions, which stage 2 repeats at
        // its pass 25.
        core::releaseallrefresh();
        const auto secondquestions = [&] { send({"rm 303 6", "rm 129 1", "rm 293 3", "rm 1f0 e", "rm c0 10"}); };
        secondquestions();
        showbusybox(QStringLiteral("init pump"), this);
        complete = stage(2, 0.3f, SecondStageItems, secondquestions);
        if (!complete)
            giveup(false);
    }
    if (complete) {
        showbusybox(QStringLiteral("init pump"), this);
        send({"rm 318 1", "rm a2 1", "rm 303 6", "rm 13b 4"});
        core::readallpumpitems();
        showbusybox(QStringLiteral("init pump"), this);
        textadd(QStringLiteral("getting presets..... ") + CrLf);
        core::waitseconds(1);
        // Resets the log to the baseline, replacing the "getting presets" line with "all OK".
        log().setText(baseline);
        textadd(QStringLiteral("     all OK...."));
        core::waitseconds(1);
        core::SharedState &st = core::shared();
        st.link.pumpinitialised = true;
        st.refresh.refreshenabled = true;
        st.frmPump.windowcheckreloaded = false;
        // An earlier start-up's give-up, still to open: this one got the pump.
        core::dropheldboxes(NoDataText);
    }
    // Runs after success and give-up alike: the busy form is unloaded, a second passes, and
    // control events are unblocked.
    if (core::shared().tools.busyformloaded)
        core::busyformunload();
    core::waitseconds(1);
    core::unblockcontrolevents();
}

} // namespace mainwindow
