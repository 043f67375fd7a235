/*
 * Runs the end test: its log in Text1 of the shared end-test state is written through to a file
 * and reported through onchange after every change. Each call of pidform1secrun counts as one
 * second. It updates the eight-sample averages of boost and temperature deviation and logs
 * readiness. Then, while the zero-flow lock is ticked and the pump runs, it does the automatic
 * nozzle adjustment; otherwise it logs the run and idle cycles. Nozzle values go to the pump as
 * timed command pairs through a single NozzleWrite at a time, whose completion callback finishes
 * the log entry. endtestload must run first; it resets the state and writes the log's header.
 */
#include "endtest.h"

#include "recordlayout.h"
#include "stripchart.h"

#include "clock.h"
#include "clocktimer.h"
#include "commands.h"
#include "decoding.h"
#include "driverenums.h"
#include "facsetformreads.h"
#include "panelmodel.h"
#include "paths.h"
#include "refreshscheduler.h"
#include "replydecoder.h"
#include "driverlink.h"
#include "pumpdriver.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>
#include <numeric>
#include <optional>

namespace pid {

namespace {

// Log lines end in CR LF; the file gets the text encoded as ANSI.
const QString CrLf = QStringLiteral("\r\n");

core::EndtestformState &et()
{
    return core::shared().endtestform;
}

// Two decimals in the user's number format (no digit grouping).
QString two(double v)
{
    // The default locale is the user's, so 1234.5 becomes "1234,50" where the decimal mark is a
    // comma.
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(v, 'f', 2);
}

// Lower-case hex without prefix, the form the pump commands take: 150 becomes "96".
QString hex(qint32 v)
{
    return QString::number(v, 16);
}

panel::MainControls panelcontrols()
{
    return replydecoder::maincontrols();
}

// The number at the start of a text, when there is one.
std::optional<double> leadingnumber(const QString &text)
{
    // Optional spaces, a sign, then digits with an optional fraction or a fraction alone, then an
    // optional exponent. " -3.5e2x" gives -350, "12abc" gives 12 and "abc" gives nothing.
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0).trimmed().toDouble();
}

// A nozzle box's byte: its leading number rounded, when that lies in 0..255.
std::optional<qint32> nozzlebyte(const QString &text)
{
    const std::optional<double> v = leadingnumber(text);
    if (!v)
        return std::nullopt;
    // nearbyint rounds ties to even in the default mode: "254.6" gives 255 and is kept, while
    // "255.5" gives 256 and is refused.
    const double r = std::nearbyint(*v);
    if (r < 0 || r > 255)
        return std::nullopt;
    return qint32(r);
}

// --- The log's file: EndTestLogs/EtYY_MM_DD__HH_MM.txt in the data folder, holding exactly the
// log's text, written through at every change. ---

struct LogFile {
    // The members are references into the shared state, so every LogFile returned by logfile()
    // changes that state directly.
    QString &path;
    qint64 &written;          // characters of Text1 in the file
    qint64 &headerlength;     // Text1's length once the header was written; -1 before
};

LogFile logfile()
{
    core::EndtestformState &e = et();
    return {e.logfilepath, e.logfilewritten, e.logheaderlength};
}

void resetlogfile()
{
    LogFile f = logfile();
    f.path.clear();
    f.written = 0;
    // -1 means the header is not written yet, and endlogfile then keeps the file.
    f.headerlength = -1;
}

void startlogfile()
{
    resetlogfile();
    LogFile f = logfile();
    // After a failure the path stays empty, and writelogfile then writes nothing for this test.
    const QString folder = platform::dataFolder() + QStringLiteral("/EndTestLogs");
    if (!QDir().mkpath(folder))
        return;
    QDateTime when = platform::clock().dateTime();
    // NewOnly fails when a file of that minute exists, so up to 60 names one minute apart are
    // tried: with 10:15 taken, the log becomes the 10:16 name.
    for (int i = 0; i < 60; ++i, when = when.addSecs(60)) {
        const QString path = folder + QStringLiteral("/Et") + when.toString(QStringLiteral("yy_MM_dd__HH_mm")) + QStringLiteral(".txt");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            f.path = path;
            return;
        }
        if (!file.exists())
            return;   // not taken, yet not made: the folder refuses
    }
}

void writelogfile()
{
    LogFile f = logfile();
    if (f.path.isEmpty())
        return;
    const QString &text = et().Text1;
    QFile file(f.path);
    bool ok;
    // A log shorter than what was written has been replaced, as endtestload does with an empty
    // text, so the file is rewritten from the start; otherwise only the new tail is appended.
    if (text.size() < f.written) {
        ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.written = 0;
    } else {
        ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    if (!ok)
        return;
    // The count moves only on a successful write.
    if (file.write(recording::encodeAnsi(text.mid(f.written))) >= 0)
        f.written = text.size();
}

void endlogfile()
{
    LogFile f = logfile();
    // A log that never grew beyond its header recorded nothing, and its file is deleted.
    if (!f.path.isEmpty() && f.headerlength >= 0 && et().Text1.size() <= f.headerlength)
        QFile::remove(f.path);
    resetlogfile();
}

void changed()
{
    // onchange is optional; without it the change is only stored and written.
    if (et().onchange)
        et().onchange();
}

void setlog(const QString &text)
{
    et().Text1 = text;
    writelogfile();
    changed();
}

void closeopenline()
{
    core::EndtestformState &e = et();
    // regelopen 1 marks a line without its end; it is closed with the recording minutes before a
    // new line starts.
    if (e.regelopen == 1)
        setlog(e.Text1 + QStringLiteral("  ") + core::shared().PIDform.recminlabel + QStringLiteral("min.") + CrLf);
}

void setbar(double width)
{
    et().progressShapewidth = width;
}

// The bar width grows by 16 per call, so width/16 counts the seconds since the last correction.
// With the period (40..120) at 60, the 60th call corrects, resets the bar, and the final step
// leaves it at 16. The first call enters calibration mode and logs the start.
void autoadjust(double busy, const QString &zf, const QString &runpr)
{
    core::EndtestformState &e = et();
    const qint32 period = e.sampletimeSlider;
    if (!e.IscalMode) {
        e.IscalMode = true;
        e.progressec = 0;
        e.statuslabel = QStringLiteral("autoadjust nozzle calibration");
        logappend(QStringLiteral(" 100sec "));
        logline(QStringLiteral("start adjusting. zeroflow = ") + zf + QStringLiteral("  runpr=") + runpr);
        setbar(0);
    }
    Q_UNUSED(busy);
    if (e.progressShapewidth / 16 >= period) {
        const QString d = QStringLiteral("deviation=") + two(e.DeviationNU);
        if (e.enablecheck) {
            const qint16 before = e.verhoog;
            const QString boxes[3] = {e.NozzEmptybox, e.Nozzmidbox, e.NozzFullbox};
            // For example, a deviation of 1.2 gives 1.2*2.5 = 3.
            const qint16 correction = qint16(cint(e.DeviationNU * 2.5));
            // All three boxes must hold bytes before anything is added. Otherwise writenozzvalues
            // runs only to produce its refusal and log line.
            bool written = nozzlebyte(boxes[0]) && nozzlebyte(boxes[1]) && nozzlebyte(boxes[2]);
            // After the writes (their pauses pass between the ticks): the boost byte and the
            // log line.
            const QString line = QStringLiteral("sec ") + QString::number(e.progressec) + QStringLiteral(" added: ")
                                 + QString::number(correction) + QStringLiteral("now = ") + e.nowlabel
                                 + QStringLiteral("  ") + d + QStringLiteral("  runpr=") + runpr;
            // Runs when the write sequence has finished. The boost byte is BOOSTval*16+128, so
            // BOOSTval 1 sends "wm 2fa 90".
            const auto afterwards = [line, correction] {
                core::EndtestformState &e = et();
                core::sendpumpcommand(QStringLiteral("wm 2fa ") + hex(cint(e.BOOSTval * 16 + 128)));
                lognewline(line);
                e.lastcorrlabel = QStringLiteral("lastcorr = ") + QString::number(correction);
                e.nozveranderd = 1;
                e.verhoog = 0;
                e.verhooglabel = QStringLiteral("0");
            };
            if (written) {
                e.verhoog = correction;
                addtonozzboxes(correction);
                // Can still fail after the addition, for example 254+3 = 257, or while an earlier
                // write is under way.
                written = writenozzvalues(afterwards);
            } else {
                writenozzvalues();   // refuses and logs
            }
            if (!written) {
                // The boxes as they were: nothing of this correction happened.
                e.NozzEmptybox = boxes[0];
                e.Nozzmidbox = boxes[1];
                e.NozzFullbox = boxes[2];
                e.verhoog = before;
            }
        } else {
            logline(QStringLiteral("sec ") + QString::number(e.progressec) + QStringLiteral(" now = ") + e.nowlabel
                    + QStringLiteral("  ") + d + QStringLiteral("  runpr=") + runpr);
        }
        setbar(0);
    }
    // Five seconds before the next correction, a line left open by a correction gets the current
    // reading and is closed; with a period of 60 this happens when width/16 reaches 55.
    if (e.progressShapewidth / 16 == period - 5 && e.nozveranderd == 1) {
        logappend(QStringLiteral(" now = ") + e.nowlabel + QStringLiteral("  runpr=") + runpr + CrLf);
        e.nozveranderd = 0;
        e.regelopen = 0;
    }
    e.progressec += 1;
    e.progseclabel = QString::number(e.progressec);
    // The bar is moved last, so its width also counts this call's second.
    setbar(e.progressShapewidth + 16);
}

// LocalRunmode 0 is idle; 1 is a run (busy 100) before its pressure is logged; 2 is a run after
// that. After a run stops (busy 0), the mode stays above 0 until 300 idle seconds have passed.
void fillcycle(double busyvalue, const QString &zf, qint32 T)
{
    core::EndtestformState &e = et();
    core::PIDformState &p = core::shared().PIDform;
    const QString Ttext = QStringLiteral("  T=") + QString::number(T);
    const QString runpr = two(p.RunnPress);

    if (e.LocalRunmode == 0) {
        e.progressec += 1;
        // Idle wraps every 300 seconds with a ".." marker; at 6.6 per second the bar reaches 1980.
        if (e.progressec > 300) {
            logappend(QStringLiteral("  ..") + zf + Ttext);
            e.progressec = 1;
        }
        setbar(e.progressec * 6.6);
    }

    // A new busy value and the same value going on are alternatives, decided before the new
    // value is taken.
    const qint32 busy = cint(busyvalue);
    if (busyvalue != e.oudbusy) {
        e.oudbusy = qint16(busy);
        if (busyvalue == 100) {
            e.LocalRunmode = 1;
            e.progressec = 1;
            // opencounts 100 and closedcounts 200 give 183 for the open time and 537 for the whole
            // cycle.
            const qint32 open = cint(p.opencounts * 1.83);
            const qint32 both = cint((double(p.opencounts) + p.closedcounts) * 1.79);
            const QString v = replydecoder::strtext(open) + QStringLiteral("ms/") + QString::number(both);
            // A line left open from before is closed before the new run's line starts.
            if (e.regelopen == 1)
                logappend(QStringLiteral("  ") + p.recminlabel + QStringLiteral("min.") + CrLf);
            logappend(zf + QStringLiteral(" run ") + v + QStringLiteral("  "));
        } else if (busyvalue == 0) {
            e.progressec = 1;
            setbar(0);
            logappend(QStringLiteral(" || ") + p.BoostminTallabel + QStringLiteral("s.  ") + zf + Ttext);
        }
    } else if (e.LocalRunmode > 0) {
        if (busyvalue == 100) {
            e.progressec += 1;
            // Exactly once per run, 60 seconds in, the run pressure is appended.
            if (e.progressec == 60 && e.LocalRunmode == 1) {
                logappend(QStringLiteral(" runpr ") + runpr);
                e.LocalRunmode = 2;
            }
            if (e.progressec > 150) {
                logappend(QStringLiteral(" ..") + zf + QStringLiteral("  "));
                e.progressec = 1;
            }
            // Runs wrap at 150 seconds; 13 per second brings the bar to 1950.
            setbar(e.progressec * 13);
        } else if (busyvalue == 0) {
            e.progressec += 1;
            if (e.progressec == 150 || e.progressec == 300)
                logappend(QStringLiteral("  ..") + zf + Ttext);
            if (e.progressec > 300) {
                logappend(CrLf + QStringLiteral("idle  "));
                e.LocalRunmode = 0;
                e.progressec = 0;
            }
            // The bar restarts at 150 seconds, and after 300 seconds the cycle goes back to idle.
            setbar((e.progressec % 150) * 13);
        }
    }
    e.progseclabel = QString::number(e.progressec);
}

} // namespace

// Empty when no log file could be started.
QString endtestlogpath()
{
    return et().logfilepath;
}

// The line stays open for later appends.
void logappend(const QString &text)
{
    setlog(et().Text1 + text);
    et().regelopen = 1;
}

// An open line is closed first, so this text always starts on a line of its own.
void logline(const QString &text)
{
    closeopenline();
    setlog(et().Text1 + text + CrLf);
    et().regelopen = 0;
}

// Starts a new line but leaves it open for the text appended later.
void lognewline(const QString &text)
{
    closeopenline();
    setlog(et().Text1 + text);
    et().regelopen = 1;
}

// Without the file, a fixed placeholder line and injector "000" are used. Otherwise the first line
// is read without its line end, and the injector number is taken from character 14 and characters
// 16-17: "ABCDEFGHIJKLMNOPQR" gives "OQR". When the file cannot be opened, the line and the number
// stay empty.
void readinjectorserial(QString &injectornr, QString &serialtext, QString &line)
{
    QFile file(platform::fromWindowsPath(QStringLiteral("c:\\BrevokJ70controller\\Injectsernr.txt")));
    if (!file.exists()) {
        line = QStringLiteral("#J70-2022-?\?-?\?-?\?-?\?");
        injectornr = QStringLiteral("000");
    } else {
        line.clear();
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray first = file.readLine();
            while (first.endsWith('\n') || first.endsWith('\r'))
                first.chop(1);
            line = recording::decodeAnsi(first);
        }
        injectornr = line.mid(14, 1) + line.mid(16, 2);
    }
    serialtext = panelcontrols().text(panel::MainControl::serialnumberlabel).replace(QLatin1Char(' '), QLatin1Char('-'));
}

void endtestterminate()
{
    // The same value as unticking the zero-flow lock; the log file is then closed or, if it holds
    // only the header, deleted.
    core::sendpumpcommand(QStringLiteral("wm 2fa 0"));
    endlogfile();
}

void endtestload()
{
    core::SharedState &s = core::shared();
    core::EndtestformState &e = et();
    // Runs before the reset, so the last test's file is handled with its own header length.
    endlogfile();

    e.boostring.fill(0);
    e.tempdevring.fill(0);
    e.boostavaradge = e.tempavarage = 0;
    e.boostindex = e.tempdevindex = 0;
    e.progressec = 0;
    e.readyaftel = 0;
    setbar(0);
    e.oldPIDnotready = e.oudbusy = e.LocalRunmode = 0;
    // A new test starts outside the auto adjust: its log gets its own "start adjusting" line.
    e.IscalMode = false;

    e.NozzFullbox = s.facsetform.NozzFullbox;
    e.Nozzmidbox = s.facsetform.Nozzmidbox;
    e.NozzEmptybox = s.facsetform.NozzEmptybox;

    e.progressec = 0;
    e.progseclabel = QStringLiteral("0");
    // Acts only when the lock was ticked.
    setlockzerofowlcheck(false);
    e.statuslabelvisible = false;
    core::sendpumpcommand(QStringLiteral("wm 2fa 0"));
    setbar(0);
    // The new file is opened before the log is emptied, so the header below is written into it.
    startlogfile();
    e.regelopen = 0;
    setlog(QString());
    e.progressShapebordercolour = core::rgb(0, 0, 0);

    QString serialtext, line;
    readinjectorserial(e.injectorserial, serialtext, line);
    logline(QStringLiteral("===========================") + serialtext + QStringLiteral("          ") + line);

    const QString name = s.PIDform.naamfilebox;
    // Names shorter than 12 characters are shown as dashes.
    const QString file = name.size() >= 12 ? name : QStringLiteral("--------.txt");
    const QDateTime now = platform::clock().dateTime();
    logline(QStringLiteral("end test  ================  pump:") + QString::number(s.pump.pumpserialnr)
            + QStringLiteral("      injector:") + e.injectorserial + QStringLiteral("   file: ") + file
            + QStringLiteral("       ") + now.time().toString(QStringLiteral("HH:mm")) + QStringLiteral("  ")
            + now.date().toString(QStringLiteral("dd-MM-yy")));
    logline(panelcontrols().text(panel::MainControl::levellabel) + QStringLiteral("  presscal=") + s.calibrateform.pressureoffset0mbarbox);
    e.calbr = QStringLiteral("nozz ") + e.NozzEmptybox + QLatin1Char(',') + e.Nozzmidbox + QLatin1Char(',') + e.NozzFullbox
              + QStringLiteral(" now ") + s.facsetform.nozzfactornow + QStringLiteral("    run ") + e.dewaremptyboxR
              + QLatin1Char(',') + e.dewarmidboxR + QLatin1Char(',') + e.dewarfullboxR + QStringLiteral(" now ")
              + e.autocalnow + QStringLiteral("    singl ") + e.dewaremptyboxS + QLatin1Char(',') + e.dewarmidboxS
              + QLatin1Char(',') + e.dewarfullboxS + QStringLiteral(" now ") + e.singlcalnow;
    logline(e.calbr);
    // Recorded after the header, so endlogfile can tell a log that holds only the header.
    e.logheaderlength = e.Text1.size();
}

void showendtest()
{
    core::WindowRegistry &forms = core::shared().forms;
    const bool wasloaded = forms.isLoaded(QStringLiteral("endtestform"));
    // When no window is given, the test still loads without one.
    core::Form *w = forms.touch(QStringLiteral("endtestform"));
    if (!w) {
        endtestload();
        return;
    }
    w->show();
    // Showing it loads it (a test started); the load runs once more, as the gate does.
    Q_UNUSED(wasloaded);
    endtestload();
}

void pidform1secrun()
{
    core::SharedState &s = core::shared();
    core::EndtestformState &e = et();
    core::PIDformState &p = s.PIDform;

    // Ring of 8 with its index masked: slot 7 is followed by slot 0. All eight slots are averaged,
    // including zeros left from the load, so one value of 8.0 gives an average of 1.0.
    e.boostring[size_t(e.boostindex)] = p.InjBoostErbij;
    e.boostindex = qint16((e.boostindex + 1) & 7);
    e.boostavaradge = std::accumulate(e.boostring.begin(), e.boostring.end(), 0.0f) / 8;
    e.boostavarlabel = replydecoder::singletext(e.boostavaradge);

    qint32 T = 0;
    if (core::PumpDriver *d = core::driver()) {
        // A failed read leaves T at 0, and that 0 enters the ring.
        const core::Expected<QVariant> main = d->ADC(snMain, rsInt);
        if (main.ok())
            T = cint(main.value().toDouble() - p.setpointinsteps);
    }
    e.tempdevring[size_t(e.tempdevindex)] = qint16(T);
    e.tempdevindex = qint16((e.tempdevindex + 1) & 7);
    e.tempavarage = float(std::accumulate(e.tempdevring.begin(), e.tempdevring.end(), 0)) / 8;
    e.tempavarlabel = replydecoder::singletext(e.tempavarage);

    const QString zf = two(p.ZeroFlow);
    const QString runpr = two(p.RunnPress);
    e.runpreslabel = QStringLiteral("runpress = ") + runpr;
    e.startzeroflowlabel = zf;

    // A change to 1 or 0 starts a ten-second countdown; at its end the readiness line is appended
    // as R1 for 1 and R2 for 0.
    if (p.PIDnotready != e.oldPIDnotready) {
        e.oldPIDnotready = p.PIDnotready;
        if (p.PIDnotready == 1 || p.PIDnotready == 0)
            e.readyaftel = 10;
    }
    if (e.readyaftel > 0) {
        e.readyaftel = qint16(e.readyaftel - 1);
        if (e.readyaftel == 0 && (e.oldPIDnotready == 1 || e.oldPIDnotready == 0)) {
            panel::MainControls main = panelcontrols();
            logappend((e.oldPIDnotready == 1 ? QStringLiteral(" R1 ") : QStringLiteral(" R2 "))
                      + main.text(panel::MainControl::feedingheightlabel) + QStringLiteral(" P=")
                      + main.text(panel::MainControl::txtPress) + QStringLiteral("  ") + p.recminlabel + QStringLiteral("min."));
        }
    }
    // While the PID is not ready, neither the adjustment nor the cycle runs.
    if (p.PIDnotready != 0) {
        changed();
        return;
    }

    const double busy = core::valoftext(p.sens1busylabel);
    // Unticking leaves calibration mode, so the next adjustment logs its own start line.
    if (!e.lockzerofowlcheck) {
        e.IscalMode = false;
    } else {
        e.progseclabel = QString::number(e.progressec);
        const QString onsec = s.facsetform.onseclabel;
        // Adjusts only while running, with the on-seconds label showing '>' or at least 98.
        if (busy == 100 && (onsec.contains(QLatin1Char('>')) || core::valoftext(onsec) >= 98)) {
            autoadjust(busy, zf, runpr);
            changed();
            return;
        }
    }
    fillcycle(busy, zf, T);
    changed();
}

void addtonozzboxes(qint16 delta)
{
    core::EndtestformState &e = et();
    for (QString *box : {&e.NozzEmptybox, &e.Nozzmidbox, &e.NozzFullbox}) {
        // A box without a number (not read yet) stays as it is.
        if (const std::optional<double> v = leadingnumber(*box))
            *box = replydecoder::numbertext(*v + delta);
    }
}

void verhoogbutton_Click()
{
    core::EndtestformState &e = et();
    // Number 13 is released by the nozzle write after its last value.
    core::holdrefresh(13);
    e.verhoog = qint16(e.verhoog + 1);
    e.verhooglabel = QString::number(e.verhoog);
    addtonozzboxes(1);
}

void verlaagbutton_Click()
{
    core::EndtestformState &e = et();
    core::holdrefresh(13);
    e.verhoog = qint16(e.verhoog - 1);
    e.verhooglabel = QString::number(e.verhoog);
    addtonozzboxes(-1);
}

namespace {

constexpr int NozzleStepMs = 300;     // between the writes of two values
constexpr int NozzleSettleMs = 2000;  // from the last write to the read-back
// The running write is found by this name among the children of the events object.
const QString NozzleWriteName = QStringLiteral("nozzlewrite");

// One nozzle write under way: its steps on the clock service, gone with the monitor's state.
class NozzleWrite : public QObject {
public:
    struct Pair {
        QString ram, eeprom;
    };
    NozzleWrite(QList<Pair> pairs, QString caption, std::function<void()> done)
        : QObject(&core::shared().events), m_pairs(std::move(pairs)), m_caption(std::move(caption)),
          m_done(std::move(done))
    {
        setObjectName(NozzleWriteName);
        connect(&m_timer, &platform::ClockTimer::timeout, this, [this] { next(); });
    }
    void start()
    {
        et().writenozzvaluesbutton = QStringLiteral("-");
        next();
    }

private:
    void next()
    {
        if (m_step < m_pairs.size()) {
            if (m_step > 0)
                et().writenozzvaluesbutton += QLatin1Char('-');
            const Pair &pair = m_pairs[m_step++];
            core::sendpumpcommand(pair.ram);
            core::sendpumpcommand(pair.eeprom);
            wait(NozzleStepMs);
            return;
        }
        if (m_step == m_pairs.size()) {
            ++m_step;
            et().writenozzvaluesbutton += QLatin1Char('-');
            core::releaserefresh(13);
            core::sendpumpcommand(QStringLiteral("wm 2f9 ") + hex(150));
            core::sendpumpcommand(QStringLiteral("wm 397 3"));
            wait(NozzleSettleMs);
            return;
        }
        core::reademptycalbutton_Click();
        et().writenozzvaluesbutton = m_caption;
        // done is taken out before deletion, and the name is cleared at once even though deletion
        // is deferred, so a new write can start, from done among others.
        const std::function<void()> done = std::move(m_done);
        deleteLater();
        setObjectName(QString());
        if (done)
            done();
    }
    void wait(int ms)
    {
        m_timer.setInterval(ms);
        m_timer.start();
    }

    QList<Pair> m_pairs;
    QString m_caption;
    std::function<void()> m_done;
    qsizetype m_step = 0;
    platform::ClockTimer m_timer;
};

} // namespace

bool writenozzvalues(std::function<void()> done)
{
    core::EndtestformState &e = et();
    const std::optional<qint32> empty = nozzlebyte(e.NozzEmptybox);
    const std::optional<qint32> mid = nozzlebyte(e.Nozzmidbox);
    const std::optional<qint32> full = nozzlebyte(e.NozzFullbox);
    // Checks all three values before anything is sent, so a refusal sends no commands.
    if (!empty || !mid || !full) {
        QApplication::beep();
        logline(QStringLiteral("nozzle values not written: ") + e.NozzEmptybox + QLatin1Char(',') + e.Nozzmidbox
                + QLatin1Char(',') + e.NozzFullbox);
        return false;
    }
    // Only one write at a time; a second is refused, not queued.
    if (core::shared().events.findChild<QObject *>(NozzleWriteName, Qt::FindDirectChildrenOnly)) {
        logline(QStringLiteral("nozzle values not written: the last write is not done yet"));
        return false;
    }
    const auto pair = [](const char *ram, const char *eeprom, qint32 value) {
        return NozzleWrite::Pair{QLatin1String(ram) + hex(value), QLatin1String(eeprom) + hex(value)};
    };
    // An empty value of 200 gives "wm 36e c8" and "we 156 c8". The current caption is stored so it
    // can be shown again at the end.
    auto *write = new NozzleWrite({pair("wm 36e ", "we 156 ", *empty), pair("wm 305 ", "we 115 ", *mid),
                                   pair("wm 371 ", "we 159 ", *full)},
                                  e.writenozzvaluesbutton, std::move(done));
    write->start();
    // True means the write has begun; done runs when it finishes.
    return true;
}

void writenozzvaluesbutton_Click()
{
    core::EndtestformState &e = et();
    const QString r = two(core::shared().PIDform.RunnPress);
    const QString d = QStringLiteral("deviation=") + two(e.DeviationNU);
    const qint16 verhoog = e.verhoog;
    // The line keeps the count and readings from the click, although it is logged only after the
    // write.
    const QString line = QStringLiteral("sec ") + QString::number(e.progressec) + QStringLiteral(" manual: ")
                         + QString::number(verhoog) + QStringLiteral(" now was = ") + e.nowlabel + QStringLiteral("  ")
                         + d + QStringLiteral("  runpr=") + r;
    const bool began = writenozzvalues([line, verhoog] {
        core::EndtestformState &e = et();
        lognewline(line);
        e.lastcorrlabel = QStringLiteral("lastcorr = ") + QString::number(verhoog);
        e.nozveranderd = 1;
        setbar(0);
    });
    if (!began)
        return;
    // Written: "+" and "-/-" count from here, also while the writes go on.
    e.verhoog = 0;
    e.verhooglabel = QStringLiteral("0");
}

void setlockzerofowlcheck(bool ticked)
{
    core::EndtestformState &e = et();
    const bool was = e.lockzerofowlcheck;
    e.lockzerofowlcheck = ticked;
    // Setting the same state again sends nothing.
    if (was == ticked)
        return;
    if (ticked) {
        // Ticking fixes the starting zero flow and sends "wm 2fa 1"; unticking resets the second
        // count and sends "wm 2fa 0".
        e.startzeroflow = core::shared().PIDform.ZeroFlow;
        e.startzeroflowlabel = two(e.startzeroflow);
        e.startfllabel = QStringLiteral("StartZeroFlow");
        e.statuslabel = QStringLiteral("waiting for 100 sec run");
        e.statuslabelvisible = true;
        core::sendpumpcommand(QStringLiteral("wm 2fa 1"));
    } else {
        e.progressec = 0;
        e.startfllabel = QStringLiteral("ZeroFlow now");
        e.statuslabelvisible = false;
        core::sendpumpcommand(QStringLiteral("wm 2fa 0"));
    }
}

void setsampletimeSlider(qint32 value)
{
    core::EndtestformState &e = et();
    // Kept within 40..120 seconds: 30 becomes 40.
    e.sampletimeSlider = std::clamp(value, 40, 120);
    e.sampletimelabel = QStringLiteral("correct every ") + QString::number(e.sampletimeSlider) + QStringLiteral("sec");
}

} // namespace pid
