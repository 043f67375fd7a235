// The PID window's task of one main tick: end-test tick, labels, pump and PID notes, the
// automatic start, stop and split of the recording, the chart column, timed notes, the record
// and the injector level. The per-tick reads follow it (the window's zendRScommands).

#include "endtest.h"
#include "pidloop.h"
#include "stripchart.h"

#include "commands.h"
#include "decoding.h"
#include "driverenums.h"
#include "facsetformbase.h"
#include "facsetformreads.h"
#include "kv_savescreen.h"
#include "masterscheduler.h"
#include "neighbours.h"
#include "panelmodel.h"
#include "recordvalues.h"
#include "replydecoder.h"
#include "driverlink.h"
#include "pumpdriver.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QLocale>

#include <optional>

#include <cmath>

namespace pid {

namespace {

// Sentinel for an unset time; the code reads "> NotSet" as "has been set".
constexpr qint32 NotSet = core::PIDloopState::NotSet;

// Runs one step of the loop; a driver call that fails ends the step with "error" shown.
template <class F>
void step(F &&fn)
{
    // Only StepFailure is caught. Any other exception leaves Mainloop, and after a caught failure
    // the tick goes on with its next step.
    try {
        fn();
    } catch (const StepFailure &) {
        // pidcounter writes this box later in the same tick, so an "error" from a step before it
        // stays on view only if pidcounter itself fails.
        core::shared().PIDform.pidcounterbox = QStringLiteral("error");
    }
}

panel::MainControls mainpanel()
{
    return replydecoder::maincontrols();
}

bool recordingnow()
{
    return core::shared().PIDform.pidrecording;
}

// Re-locks the chart's zero line: "lockwhite" unticked if it is, then ticked.
void relock()
{
    core::PIDformState &p = core::shared().PIDform;
    // Unticking first makes the following tick a real change even when the box was already ticked.
    if (p.lockwitcheck)
        setlockwitcheck(false);
    setlockwitcheck(true);
}

// The second half of a split: the new file, a second after the old one closed. The second
// passes between the ticks, not inside one.
struct PendingSplit {
    // Lets finishsplit drop a split that was begun under a different shared state.
    const core::SharedState *state;   // the state it belongs to
    double at;                        // scheduler clock, seconds
    bool keeplockwhite;
    bool lock;
};
// Holds at most one pending split; a second split started before the first finished would replace
// it.
std::optional<PendingSplit> pendingsplit;
constexpr double SplitPauseSeconds = 1;

// Splits a recording that has run for more than 300 minutes into a new file.
void split(bool keeplockwhite)
{
    core::PIDformState &p = core::shared().PIDform;
    // Minutes are rounded through cint. For example, 18000 s gives 300, so no split, and 18060 s
    // gives 301, so a split. The zero-line lock is read before stoprecording so the new file can
    // restore it.
    if (!p.pidrecording || cint((p.NUtimer - p.RecordingOnStartTimeM26) / 60) <= 300)
        return;
    const bool lock = p.lockwitcheck;
    stoprecording();
    pendingsplit = PendingSplit{&core::shared(), core::MasterScheduler::clock() + SplitPauseSeconds, keeplockwhite,
                                lock};
}

// Opens the new file of a split once its pause is over, before this tick's record; not when a
// recording was started by other means meanwhile.
void finishsplit()
{
    // The order matters. A split from another state is dropped. One not yet due waits, and is
    // cleared before starting so it cannot run twice. A recording already started by other means
    // also drops it. split runs later in the tick than this, so the new file opens on a later
    // tick, at least 1 s after the old one closed.
    if (!pendingsplit)
        return;
    if (pendingsplit->state != &core::shared()) {
        pendingsplit.reset();
        return;
    }
    if (core::MasterScheduler::clock() < pendingsplit->at)
        return;
    const PendingSplit pending = *pendingsplit;
    pendingsplit.reset();
    if (recordingnow())
        return;
    startrecording();
    if (pending.keeplockwhite)
        setlockwitcheck(pending.lock);
}

void mode22block(bool asleep)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    panel::MainControls main = mainpanel();

    if (!p.showvaluesbutton)
        setshowvaluesbutton(true);

    // The pump's ON/OFF change is found through OLDpumpactive. The "pump OFF" notes and the
    // automatic stop 720 s later are set only on a change from 1 to asleep while recording. The
    // serial note takes 5 characters from index 13 of the serial number label.
    if (asleep) {
        p.flushforcetbuttonvisible = true;
        p.PIDnotreadylabelvisible = false;
        main.setVisible(panel::MainControl::notreadylabel, false);
        p.singlelabelvisible = false;
        if (p.OLDpumpactive == 1 && recordingnow()) {
            writenote(QStringLiteral("pump OFF"));
            writenote(QStringLiteral("sn: ") + main.text(panel::MainControl::serialnumberlabel).mid(13, 5));
            p.SetRecordOffTimeM26 = cint(p.NUtimer + 720);
        }
        p.OLDpumpactive = 0;
    } else {
        p.PIDnotreadylabelvisible = true;
        main.setVisible(panel::MainControl::notreadylabel, true);
        p.singlelabelvisible = true;
        // An unset previous state counts as 0, so the first awake tick also records PumpingOnTime
        // and cancels any pending stop.
        if (p.OLDpumpactive.value_or(0) == 0) {
            p.PumpingOnTime = p.NUtimer;
            p.SetRecordOffTimeM26 = NotSet;
        }
        p.flushforcetbuttonvisible = false;
        p.OLDpumpactive = 1;
    }

    // PID state notes; a "Ready" note moves the next timed note 50 s on.
    switch (p.PIDnotready) {
    case 0:
        // An unset previous value counts as 0 here, so no "Ready-2" note is written on the first
        // tick.
        if (p.OLDpidnotreay.value_or(0) != 0) {
            if (recordingnow()) {
                writenote(QStringLiteral("Ready-2"));
                p.txtinfileSaveMoment = cint(p.NUtimer + 50);
            }
        }
        p.OLDpidnotreay = 0;
        break;
    case 2:
        p.OLDpidnotreay = 2;
        break;
    case 1:
        // An unset previous value is not 1, so "Ready-1" is written on the first tick that reads 1
        // while recording.
        if (p.OLDpidnotreay != 1) {
            if (recordingnow()) {
                writenote(QStringLiteral("Ready-1"));
                p.txtinfileSaveMoment = cint(p.NUtimer + 50);
            }
        }
        p.OLDpidnotreay = 1;
        break;
    default:
        break;
    }

    // Automatic start with "datalog"; a start that fails says so once, until a start works or
    // "datalog" is ticked again.
    const bool datalog = main.value(panel::MainControl::autorecordcheck) != 0;
    if (datalog && !p.lastdatalog)
        p.autostartfailshown = false;
    p.lastdatalog = datalog;
    // The start is tried on each awake tick while datalog is ticked and nothing records. Every try
    // also clears the pending stop time.
    if (datalog && !recordingnow() && !asleep) {
        const bool started = startrecording(!p.autostartfailshown);
        p.autostartfailshown = !started;
        p.SetRecordOffTimeM26 = NotSet;
        // With graph2check set, the recording's Run option is selected unless it already is.
        if (s.facsetform.graph2check && !s.recording.runselected())
            s.recording.select(core::RecordingState::Option::Run);
    }

    // Automatic stop 720 s after the pump went to sleep.
    if (recordingnow() && p.SetRecordOffTimeM26 > NotSet && p.NUtimer > p.SetRecordOffTimeM26 && asleep) {
        stoprecording();
        p.PumpingOnTime = NotSet;
        p.SetRecordOffTimeM26 = NotSet;
    }

    split(true);

    // Shown when external blocking is enabled or the block-dosing label reads 1.
    p.dosingblockedlabelvisible = p.extBlockingenabledCheck || core::valoftext(p.BlockDosinglabel) == 1;
    if (p.AutoDoseMode != 0) {
        p.singlelabel = QStringLiteral("Auto mode");
        p.singlelabelcolour = core::rgb(180, 180, 180);
    } else {
        p.singlelabel = QStringLiteral("Single mode");
        p.singlelabelcolour = core::rgb(0, 250, 0);
    }
}

// Outside mode 22 only "pump ON" and "pump OFF" notes mark the changes. There is no automatic
// start or stop, and split(false) leaves the zero-line lock unset in the new file.
void othermodeblock(bool asleep)
{
    core::PIDformState &p = core::shared().PIDform;
    p.dosingblockedlabelvisible = false;
    p.singlelabelvisible = false;
    p.PIDnotreadylabelvisible = false;
    mainpanel().setVisible(panel::MainControl::notreadylabel, false);
    p.verschilstepslabelvisible = false;
    if (asleep) {
        if (p.OLDpumpactive == 1 && recordingnow())
            writenote(QStringLiteral("pump OFF"));
        p.OLDpumpactive = 0;
    } else {
        if (p.OLDpumpactive.value_or(0) == 0) {
            p.PumpingOnTime = p.NUtimer;
            p.SetRecordOffTimeM26 = NotSet;
            if (recordingnow())
                writenote(QStringLiteral("pump ON"));
        }
        p.OLDpumpactive = 1;
    }
    split(false);
}

void alarmnotes()
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    // While the alarm text is hidden the last code is reset to 0, so the same alarm showing again
    // is noted again.
    if (!mainpanel().visible(panel::MainControl::txtAlarm)) {
        p.alarmopscherm = 0;
        return;
    }
    const qint16 c = s.frmPump.alarmm;
    // Notes are written once for each change of the alarm code while recording, first the code and
    // then its text.
    if (recordingnow() && c != p.alarmopscherm) {
        writenote(QStringLiteral("ALARM") + replydecoder::strtext(c));
        writenote(recording::alarmtext(c));
    }
    p.alarmopscherm = c;
}

void valuepanels(bool mode22)
{
    core::PIDformState &p = core::shared().PIDform;
    if (!p.showvaluesbutton) {
        p.pidflwantlabel = QStringLiteral("PIDFlwant");
        p.PIDvaluesframe = p.PIDvaluesframe2 = p.PIDvaluesframe3 = false;
        p.speedframe = false;
        p.zerolabel2visible = p.zerolabelvisible = p.busylabel33visible = false;
        p.pidflwantlabelvisible = p.pidflwant2labelvisible = false;
        return;
    }
    p.PIDvaluesframe = p.PIDvaluesframe2 = true;
    p.modelabel = QString::number(core::shared().frmPump.PUMPINGMOODE);
    if (mode22) {
        p.PIDvaluesframe3 = p.speedframe = true;
        p.zerolabel2visible = p.zerolabelvisible = p.busylabel33visible = true;
        p.sensbusyshape1visible = p.sensbusyshape2visible = true;
        p.verschilstepslabelvisible = true;
        p.recordframeleft = 8280;
        p.displayframeleft = 10800;
        p.displayframetop = 3580;
    } else {
        p.zerolabel2visible = p.zerolabelvisible = p.busylabel33visible = false;
        p.sensbusyshape1visible = p.sensbusyshape2visible = false;
        p.verschilstepslabelvisible = false;
        p.recordframeleft = 3680;
        p.displayframeleft = 4520;
        p.displayframetop = 3000;
    }
    p.pidflwantlabelvisible = p.pidflwant2labelvisible = true;

    // The zero level is taken only while all three PID terms are 0 and the total-flow text equals
    // each of the three stored earlier values; the label then turns green. Any non-zero term
    // clears the newest stored value and leaves the label unmarked.
    if (p.PI_P_term == 0 && p.PI_I_term == 0 && p.PI_D_term == 0) {
        // The PID's total flow wanted unchanged over the last three replies: its zero level.
        if (p.PIDFlltotlabel == p.vorigpidflgw && p.PIDFlltotlabel == p.vorvorpidflgw
            && p.PIDFlltotlabel == p.vorvor2pidflgw) {
            p.zeroPIDlabel = p.PIDFlltotlabel;
            p.zeroPIDlabelcolour = core::rgb(0, 255, 0);
        } else {
            p.zeroPIDlabelcolour = 0;
        }
    } else {
        p.vorigpidflgw.clear();
        p.zeroPIDlabelcolour = 0;
    }
    // With TMBCheck ticked the label shows the TMB sensor's reading; otherwise it shows its fixed
    // caption.
    p.pidflwantlabel = p.TMBCheck ? replydecoder::numbertext(adcvalue(snTMB, rsInt)) : QStringLiteral("PIDFlwant");
}

void pidcounter()
{
    core::PIDformState &p = core::shared().PIDform;
    // The box shows the raw count, negative ones too, before the clamp below.
    p.pidcounterbox = QString::number(p.PIDteller);
    if (p.PIDteller < 0)
        p.PIDteller = 0;
    // Maps the count onto the bar: 0 and 1 give 1, and larger counts add 10, capped at 95. For
    // example, 3 gives 13 and 90 gives 95.
    qint32 bar = p.PIDteller;
    if (bar == 0)
        bar = 1;
    else if (bar > 1)
        bar += 10;
    p.pidteller2 = qint16(std::min(bar, 95));
    p.PIDtellerbar = p.pidteller2;
}

void temperaturelabel(bool mode6)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    // The extra sensor is read only in mode 6 with mode6sensor set to 1. A missing driver or a
    // failed read throws, and step shows "error".
    const qint32 sensor = (s.frmPump.mode6sensor == 1 && mode6) ? snextra : snMain;
    core::PumpDriver *d = core::driver();
    if (!d)
        throw StepFailure("no driver");
    const bool f = s.display.fahrenheit;
    const core::Expected<QVariant> t = d->ADC(sensor, f ? rsTempratureF : rsTemprature);
    if (!t.ok())
        throw StepFailure("ADC");
    p.mainlabel = replydecoder::totext(t.value()) + s.display.degreesign + (f ? QStringLiteral("F") : QStringLiteral("C"));
}

void timednotes(bool mode22)
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;
    // Nothing happens until a moment is set and passed. A "Ready" note can push the moment 50 s
    // further while a stage is waiting.
    if (p.txtinfileSaveMoment == 0 || !(p.NUtimer > p.txtinfileSaveMoment))
        return;
    panel::MainControls main = mainpanel();
    const QString minuteson = p.recminlabel + QStringLiteral(" min. ON");
    const QString feedingheight = main.text(panel::MainControl::feedingheightlabel);
    // Stages: 0 writes the minutes and the level, then waits 200 s. 1 and 2 write the feeding
    // height every 1800 s. 3 writes it again after 100 s. 4 relocks and waits for the first full
    // hour of pumping. 5 repeats every hour and stays at 5.
    switch (p.txtinfileSavegeweest) {
    case 0:
        writenote(minuteson);
        writenote(main.text(panel::MainControl::levellabel));
        p.txtinfileSaveMoment = cint(p.NUtimer + 200);
        p.txtinfileSavegeweest = 1;
        break;
    case 1:
    case 2:
        writenote(feedingheight);
        p.txtinfileSaveMoment = cint(p.NUtimer + 1800);
        p.txtinfileSavegeweest = qint16(p.txtinfileSavegeweest + 1);
        break;
    case 3:
        writenote(feedingheight);
        p.txtinfileSaveMoment = cint(p.NUtimer + 100);
        p.txtinfileSavegeweest = 4;
        break;
    case 4: {
        relock();
        // The first full hour of pumping.
        const double m = core::valoftext(p.recminlabel);
        // For example, at 25 minutes on the next note comes 3600 - 1500 = 2100 s later, at minute
        // 60; from 60 minutes on it waits a whole hour.
        p.txtinfileSaveMoment = cint(m < 60 ? p.NUtimer + 3600 - 60 * m : p.NUtimer + 3600);
        p.txtinfileSavegeweest = 5;
        break;
    }
    case 5:
        writenote(minuteson);
        relock();
        if (mode22 && p.autoscalecheck)
            hourlyscalereset();
        p.txtinfileSaveMoment = cint(p.NUtimer + 3600);
        break;
    default:
        break;
    }
}

void injectorlevel()
{
    core::PIDformState &p = core::shared().PIDform;
    // The distance in steps is divided by 4, and halved again when the main sensor is at -180 or
    // colder. For example, a difference of 160 gives 40, shown as "80.0 mm" when warmer and "60.0
    // mm" when halved. The shape is then 855 + 800 = 1655 high with its top at 760.
    const double d = (p.setpointinsteps - adcvalue(snMain, rsInt)) / 4;
    double level;
    if (adcvalue(snMain, rsTemprature) > -180) {
        level = d;
        p.dubblabelvisible = true;
    } else {
        level = d / 2;
        p.dubblabelvisible = false;
    }
    QString caption;
    // Clamped at -39, which shows "<1 mm" and gives a shape height of 75 and a top of 2340.
    if (level < -39) {
        level = -39;
        p.injlevlmmlabel = QStringLiteral("<1") + QStringLiteral(" mm");
        caption = QStringLiteral("injector LN2  level  <1 mm");
    } else {
        // Formatted with the default locale, so the decimal separator follows that locale.
        p.injlevlmmlabel = QLocale().toString(level + 40, 'f', 1) + QStringLiteral(" mm");
        caption = QStringLiteral("injector LN2  level  ") + p.injlevlmmlabel;
    }
    mainpanel().setText(panel::MainControl::injlevellabel, caption);
    p.InjLN2levelshapeheight = cint(855 + 20 * level);
    p.InjLN2levelshapetop = cint(1560 - 20 * level);
}

} // namespace

// Runs one tick. The end-test tick runs first and only while its window is visible. Then come the
// ping, the startup counter and the fixed command, and NUtimer is read after them. The steps run
// in order, and the trace rows are stored even when a step failed.
void Mainloop()
{
    core::SharedState &s = core::shared();
    core::PIDformState &p = s.PIDform;

    if (s.forms.isVisible(QStringLiteral("endtestform")))
        pidform1secrun();

    const double started = core::MasterScheduler::clock();

    // The factory window's own send also stops its reply deadline; without that window the
    // ping goes out alone.
    if (s.link.pingpending) {
        if (auto *f = qobject_cast<mainwindow::FacsetformBase *>(s.forms.loaded(QStringLiteral("facsetform"))))
            f->doeping();
        else
            core::doeping();
    }

    p.txtTemp = mainpanel().text(panel::MainControl::txtTemp);
    p.degreescheckcaption = p.degreescheck ? QStringLiteral("degrees") : QStringLiteral("steps");

    // The counter stops at 30. The chart restarts on the 4th tick and the empty calibration is
    // read on the 30th.
    if (p.StartupTeller < 30) {
        p.StartupTeller = qint16(p.StartupTeller + 1);
        if (p.StartupTeller == 4)
            restartchart();
        if (p.StartupTeller == 30)
            core::reademptycalbutton_Click();
    }

    core::sendpumpcommand(QStringLiteral("rm c0 10"));

    p.NUtimer = core::MasterScheduler::clock();
    // Minutes since the pump came on, rounded through cint, or "0" while unset.
    p.recminlabel = p.PumpingOnTime > NotSet ? QString::number(cint((p.NUtimer - p.PumpingOnTime) / 60))
                                             : QStringLiteral("0");

    const qint16 mode = s.frmPump.PUMPINGMOODE;
    const bool mode22 = mode == 22;
    const bool asleep = s.live.sleepingflag == 1;
    step(finishsplit);
    step([&] { mode22 ? mode22block(asleep) : othermodeblock(asleep); });
    step(alarmnotes);
    step([&] { valuepanels(mode22); });

    TraceRows rows;
    step([&] {
        if (mode22)
            p.primebusylabelvisible = core::valoftext(p.sens1busylabel) == 115;
        moderows(rows, mode22);
    });
    step([&] {
        p.displayscalebox = replydecoder::singletext(p.dezeschaal);
        heaterrow(rows);
    });
    step(pidcounter);
    step([&] { temperaturelabel(mode == 6); });
    step([&] { temperaturerow(rows, mode == 6); });
    step([&] { drawcolumn(rows, mode22); });
    storerows(rows);

    if (p.pidrecording) {
        step([&] {
            if (s.live.autoheightcountdown == 250) {
                writenote(QStringLiteral("AutoHeight") + mainpanel().text(panel::MainControl::feedingheightlabel));
                if (p.PIDnotready == 0)
                    relock();
            }
        });
        step([&] { timednotes(mode22); });
        qint16 column = 0;
        // The record and the notes print run outside step, so a StepFailure here is not caught by
        // it.
        recording::writerecordtype3(column);
        printnotes();
    } else {
        p.recminlabel = QStringLiteral("0");
    }
    p.cursorlinevisible = true;

    if (mode22)
        step(injectorlevel);

    // The tick's own duration in seconds, shown with three decimals, measured from just after the
    // end-test tick.
    s.facsetform.tijdtestlabel = replydecoder::threedecimaltext(core::MasterScheduler::clock() - started);
    if (p.onrefresh)
        p.onrefresh();
}

} // namespace pid
