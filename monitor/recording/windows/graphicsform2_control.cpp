// The main recording: the recording tick, the recording and interval options, the opening of
// a new file and the note box.
#include "graphicsform2.h"

#include "chartbox.h"
#include "kv_savescreen.h"
#include "notewriteback.h"

#include "neighbours.h"

#include "commands.h"
#include "driverlink.h"
#include "panelmodel.h"
#include "replydecoder.h"
#include "sharedstate.h"

#include "clock.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace recording {

namespace {

constexpr qint64 SleepStopMs = 720 * 1000;   // a sleeping pump's recording stops this much later
constexpr qint32 FileTenths = 180000;        // 5 hours of samples to a file
constexpr int FileChangePauseMs = 1000;
const QString NoPumpText = QStringLiteral("no pump, can not recording");

// Recordings are never written where the file on display is one being recorded.
bool samefile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

void GraphicsForm2::Mainloop()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    if (!s.link.pumpinitialised || !s.refresh.refreshenabled || s.link.nopump)
        return;
    const platform::Clock &clock = platform::clock();
    NUtimer = clock.secondsSinceMidnight();
    const qint64 tick = clock.monotonicMs();
    const QDate today = clock.date();
    const bool daychanged = m_lasttickdate.isValid() && today != m_lasttickdate;
    m_lasttickdate = today;

    // A new file after the pause of a file change, before this tick's sample.
    if (m_newfileat && tick >= *m_newfileat) {
        m_newfileat.reset();
        if (stopoption->isChecked())
            recordoption->setChecked(true);
    }

    if (!displayisgevuld)
        plotlivesample();

    // The pump falling asleep is noted in the recording, which stops 720 s later unless the
    // pump is awake then. Waking clears the pending stop only of a pump that is not recording.
    if (s.live.sleepingflag == 1) {
        if (OLDpumpactiveR00 == 1) {
            if (r.mainrecordingopen)
                shownote(QStringLiteral("pump OFF"));
            SetRecordOffTimeR00 = tick + SleepStopMs;
        }
        OLDpumpactiveR00 = 0;
        alarmopscherm = 0;
    } else {
        if (OLDpumpactiveR00.value_or(0) == 0) {
            if (s.frmPump.PUMPINGMOODE != 22 && !r.mainrecordingopen)
                SetRecordOffTimeR00.reset();
        }
        OLDpumpactiveR00 = 1;
    }

    // "datalog" starts a recording of an awake pump. A start that keeps failing says so once.
    const bool datalog = replydecoder::maincontrols().value(panel::MainControl::autorecordcheck) == 1;
    if (datalog && s.frmPump.PUMPINGMOODE != 22 && s.live.sleepingflag == 0 && !r.mainrecordingopen) {
        r.autostartquiet = r.autostartwarned;
        recordoption->setChecked(true);
        r.autostartquiet = false;
        r.autostartwarned = !r.mainrecordingopen;
        SetRecordOffTimeR00.reset();
    }

    // The sample time counts the interval per tick, whatever the clock says.
    if (r.mainrecordingopen) {
        const float interval = s.scheduler.maintickinterval;
        markteller += double(interval) * 1000;
        fileR00recordingtime += qint32(std::nearbyint(double(interval) * 10));
        if (SetRecordOffTimeR00 && tick > *SetRecordOffTimeR00 && s.live.sleepingflag == 1) {
            stopoption->setChecked(true);
            SetRecordOffTimeR00.reset();
        }
    }
    if (r.mainrecordingopen && (daychanged || fileR00recordingtime > FileTenths))
        startnewfile();
    if (r.mainrecordingopen) {
        // A new or changed alarm: two more records of this column, "ALARM" and its short text.
        if (replydecoder::maincontrols().visible(panel::MainControl::txtAlarm)) {
            qint16 a = s.frmPump.alarmm;
            if (alarmopscherm != a) {
                shownote(QStringLiteral("ALARM"));
                qint16 column = qint16(live.plotcolumn - 1);
                writerecordtype4(column);
                a = s.frmPump.alarmm;
                shownote(alarmtext(a));
                column = qint16(live.plotcolumn - 1);
                writerecordtype4(column);
            }
            alarmopscherm = a;
        } else {
            alarmopscherm = 0;
        }
    }
    datelabel->setText(clock.dateTime().toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")));
}

void GraphicsForm2::startnewfile()
{
    // The old file closed, a moment, then a new one named by the clock; the chart starts again.
    stopoption->setChecked(true);
    m_newfileat = platform::clock().monotonicMs() + FileChangePauseMs;
}

void GraphicsForm2::printrecordingpic(const QString &word, int top)
{
    recordingpic->setText(word);
    recordingpic->move(recordingpic->x(), top);
    recordingpic->show();
}

void GraphicsForm2::placerecordingpic(int top)
{
    // Beside the newest column, inside the chart box: at the right end it stops at the edge
    // rather than lie over the scale labels there.
    const int edge = graphbox1->x() + graphbox1->width() - recordingpic->width();
    recordingpic->move(std::min(graphbox1->x() + live.plotcolumn + 5, edge), top);
}

void GraphicsForm2::shownote(const QString &text)
{
    savetextveld->setText(text);
    savetextbutton_Click();
}

void GraphicsForm2::recordoption_Click()
{
    core::RecordingState &r = core::shared().recording;
    if (IsinOptionWissel)
        return;
    IsinOptionWissel = true;
    // Lowered on every way out: a handler that fails must not leave every later option dead.
    const auto lower = qScopeGuard([this] { IsinOptionWissel = false; });
    m_newfileat.reset();
    maakklein();
    DisplayMode = 1;
    printrecordingpic(QStringLiteral("Recording"), 150);
    chart.line(live.plotcolumn + 1, 70, live.plotcolumn + 1, 350, ChartImage::black);
    if (!r.mainrecordingopen) {
        // Not back from "Pause": a new file on a clear chart.
        loadbutton->hide();
        refreshbutton->hide();
        savetextframe->show();
        fileR00recordingtime = 0;
        markteller = 0;
        r.viewfileformat = 4;
        r.viewreclen = qint16(type4Layout().length);
        drawchartframe(0);
        openR00file();
        if (!r.mainrecordingopen) {
            IsinOptionWissel = false;
            stopoption->setChecked(true);
        }
    }
    graphbox1->update();
}

void GraphicsForm2::pauseoption_Click()
{
    core::RecordingState &r = core::shared().recording;
    if (IsinOptionWissel)
        return;
    IsinOptionWissel = true;
    // Lowered on every way out: a handler that fails must not leave every later option dead.
    const auto lower = qScopeGuard([this] { IsinOptionWissel = false; });
    m_newfileat.reset();
    maakklein();
    if (r.mainrecordingopen) {
        // The file stays open; no records until "Run-record", the chart goes on.
        chart.line(live.plotcolumn + 1, 70, live.plotcolumn + 1, 350, ChartImage::black);
        DisplayMode = 2;
        shownote(QStringLiteral("pause"));
        printrecordingpic(QStringLiteral("Pause"), 150);
        graphbox1->update();
    } else {
        IsinOptionWissel = false;
        stopoption->setChecked(true);
    }
}

void GraphicsForm2::stopoption_Click()
{
    core::RecordingState &r = core::shared().recording;
    if (IsinOptionWissel)
        return;
    IsinOptionWissel = true;
    // Lowered on every way out: a handler that fails must not leave every later option dead.
    const auto lower = qScopeGuard([this] { IsinOptionWissel = false; });
    m_newfileat.reset();
    maakklein();
    DisplayMode = 0;
    loadbutton->show();
    refreshbutton->show();
    savetextframe->hide();
    printrecordingpic(QStringLiteral("Live data"), 50);
    if (r.mainrecordingopen) {
        if (r.mainfile)
            r.mainfile->close();
        r.mainfile.reset();
        r.mainrecordingopen = false;
        chart.line(live.plotcolumn + 1, 0, live.plotcolumn + 1, 600, ChartImage::black);
        graphbox1->update();
    }
}

void GraphicsForm2::intervaloption(int index, const QString &note)
{
    // The PID window's option sets the interval and selects this one again (already selected).
    core::shared().PIDform.selectinterval(index);
    if (core::shared().recording.mainrecordingopen)
        shownote(note);
}

void GraphicsForm2::timer07sec_Click()
{
    intervaloption(0, QStringLiteral(" rec=0.7 sec"));
}

void GraphicsForm2::timer1sec_Click()
{
    intervaloption(1, QStringLiteral(" rec=1 sec"));
}

void GraphicsForm2::timer2sec_Click()
{
    intervaloption(2, QStringLiteral(" rec=2 sec"));
}

void GraphicsForm2::openR00file()
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    r.mainrecordingopen = false;
    if (r.mainfile)
        r.mainfile->close();
    r.mainfile.reset();
    r.mainrecordingpath = recordingFolder() + QLatin1Char('/')
                          + recordingFileName(RecordingKind::Main, platform::clock().dateTime());

    // While the driver tests a port it has no information text: no recording then.
    core::PumpDriver *d = core::driver();
    const core::Expected<QString> info = d ? d->PumpInfo() : core::Expected<QString>(core::Error::noDriver());
    if (!info.ok() || info.value().isEmpty()) {
        // No pump while the link is made again: the box waits, and goes once the recording runs.
        recordingbox(NoPumpText, true);
        r.mainrecordingopen = false;
        IsinOptionWissel = false;
        stopoption->setChecked(true);
        savetextframe->hide();
        return;
    }

    r.chartnotes.clear();
    r.viewfirstrecord = 0;
    savetextframe->show();
    qint16 header = -200;
    writerecordtype4(header);
    if (!r.mainrecordingopen) {
        IsinOptionWissel = false;
        stopoption->setChecked(true);
        savetextframe->hide();
        return;
    }
    r.autostartwarned = false;
    // Recording again: a box about a start that failed before, not opened yet, says no more.
    core::dropheldboxes(NoPumpText);
    // The list shows the name the file was made under (the next free minute when its own was
    // taken).
    const QString name = QFileInfo(r.mainrecordingpath).fileName();
    naamfilebox->setCurrentRow(addfilelistline(name));
    maakklein();
}

void GraphicsForm2::savetextveld_Change()
{
    if (savetextveld->text().size() > noteLength)
        savetextveld->setText(savetextveld->text().left(noteLength));
}

void GraphicsForm2::savetextbutton_Click()
{
    core::RecordingState &r = core::shared().recording;
    const QString note = trimBlanks(savetextveld->text());
    savetextveld->setText(note);
    // The next record written carries it, whether a recording runs or not.
    r.mainrecordnote = note;
    if (r.mainrecordingopen) {
        // On the live chart from the next sample on, below the note it would overlap.
        const qint32 x = live.plotcolumn + r.viewfirstrecord;
        r.chartnotes.add(note.leftJustified(noteLength, u' '), x, x + ChartImage::noteExtent(note));
        return;
    }
    writebacknote(note);
}

void GraphicsForm2::writebacknote(const QString &note)
{
    core::SharedState &s = core::shared();
    core::RecordingState &r = s.recording;
    const DisplayedFile &file = r.fileondisplay;
    if (r.cursorrecord == 0 || !file.isSet())
        return;
    const auto refuse = [] {
        core::corebox(QStringLiteral("can not save text in this file"), QStringLiteral("Kaliver"));
    };
    // A file that a recording still writes into (the PID window's, or the main one) is never
    // written: its writer appends behind the note. Refused like any other failed write.
    const bool recording = (s.PIDform.pidrecording && samefile(file.path, r.pidrecordingpath))
                           || (r.mainrecordingopen && samefile(file.path, r.mainrecordingpath));
    if (recording) {
        refuse();
        return;
    }
    if ((file.type == 3 || file.type == 4) && !writenote(file, r.cursorrecord, note)) {
        refuse();
        return;
    }
    const int x = r.cursorcolumn;
    chart.fillBox(x, 5, x + 6 * int(note.size()), 15, chart.backgroundColour());
    chart.text(x, 5, note);
    graphbox1->update();
}

} // namespace recording
