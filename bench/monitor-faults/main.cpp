// Monitor fault benchmark: kaliver as the program runs it (every window registered, the main
// window shown, "datalog" ticked) against the real driver on a private bus and the simulated pump
// at the line rate, through a run in which they meet, one after the other: a USB loss of 3 s, a
// user's write 0.3 s into another USB loss (its box stays open from then on, later boxes wait
// behind it), a pump silent for 30 s, spoiled replies for 30 s, a refused request file, hadrel
// stopped for 12 s, a user's write in the first second of a stop that begins just before a main
// tick, hadrel ended and a click on "service settings" (a user password set) as the new link's
// fetch begins, hadrel killed, hadrel killed and its successor killed right after its Create,
// hadrel stopped for 200 s (past the watchdog's port test at 104 quiet ticks), and the pump's
// line unplugged for 150 s (past the watchdog's port test too, a user's "Set" of the refill time
// clicked while no pump is linked: the long-pumping alarm's row, which the oldest firmware lacks,
// is hidden while the pump's version is not known). The pump runs in the timer mode. Nobody
// answers a box: they stay open, as on an unattended bench (the password prompt is left with Esc
// at the end of its fault).
//
// For each fault: the longest gap between main ticks from its start until the values are fresh
// again (the stretches in which the link is made again, with the main tick off as in every
// start-up, apart), the time from its end until they are (after a kill or a stop that ends the
// link: until the first reply of the new link), the recording ticks without a record while the
// pump answered, the user's writes lost without a word (neither told in a box nor shown read back
// from the pump), and the longest stretch without a link while something the user opened was
// open (input that holds a recovery). Over the whole run: the longest main tick gap, the relink
// stretches apart.
//
// Usage: bench_monitor_faults [--gap N] [--silent N] [--spoiled N] [--stopped N] [--longstop N]
//                             [--unplug N]

#include "benchtargets.h"
#include "calibrationwindows.h"
#include "endtestform.h"
#include "factorywindows.h"
#include "frmpump.h"
#include "mainwindowregistration.h"
#include "pidregistration.h"
#include "recordingwindows.h"
#include "registration.h"
#include "replydecoder.h"
#include "servicewindows.h"
#include "sharedstate.h"
#include "unattendedinput.h"

#include "commporttestform.h"
#include "comports.h"
#include "userpassword.h"
#include "panelmodel.h"
#include "panelview.h"
#include "paths.h"
#include "application.h"
#include "dialogs.h"
#include "privatebus.h"

#include "driversettings.h"
#include "hadrelclient.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

void out(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

struct Fault {
    QString name;
    qint64 start = 0, end = 0;     // ms since the run began (start 0: not begun yet)
    qint64 fresh = -1;             // first reply decoded after the end (of a new link, when relink)
    qint64 longestgap = 0;
    int recordslost = 0;
    bool recordingafter = false;   // a main recording runs again after it
    qint64 target = 5000;          // fresh values within this long after the end
    bool relink = false;           // the link ends with it: fresh values come from a new link
    bool relinkifdown = false;     // so when the link went down during it (a long stop)
    quint32 generation = 0;        // the link at its start
    // A user's write during it: the value set (-1: none), the box it is told in when it does not
    // go out (its first line's command), the field and the text it shows once carried out, and
    // the boxes shown before it.
    int written = -1;
    QStringList toldas;
    QString field, carriedas;
    qsizetype boxesbefore = 0;
    bool told = false;             // a box about it shown, or waiting behind an open one
    int writeslost = 0;            // neither told nor carried out
    qint64 inputheld = 0;          // ms without a link with a prompt the user opened open
    qint64 judgeafter = -1;        // ms after its end to judge the recording and the write (-1: the gap's end)
};

} // namespace

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("gap"), QStringLiteral("seconds of normal running before and after each fault (default 20)"), QStringLiteral("N"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("silent"), QStringLiteral("seconds the pump is silent (default 30)"), QStringLiteral("N"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("spoiled"), QStringLiteral("seconds of spoiled replies (default 30)"), QStringLiteral("N"), QStringLiteral("30")});
    parser.addOption({QStringLiteral("stopped"), QStringLiteral("seconds hadrel is stopped (default 12)"), QStringLiteral("N"), QStringLiteral("12")});
    parser.addOption({QStringLiteral("longstop"), QStringLiteral("seconds of the long stop of hadrel (default 200)"), QStringLiteral("N"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("unplug"), QStringLiteral("seconds the pump's line is unplugged (default 150)"), QStringLiteral("N"), QStringLiteral("150")});
    parser.process(app);
    const qint64 gap = parser.value(QStringLiteral("gap")).toLongLong() * 1000;
    const qint64 silent = parser.value(QStringLiteral("silent")).toLongLong() * 1000;
    const qint64 spoiled = parser.value(QStringLiteral("spoiled")).toLongLong() * 1000;
    const qint64 stopped = parser.value(QStringLiteral("stopped")).toLongLong() * 1000;
    const qint64 longstop = parser.value(QStringLiteral("longstop")).toLongLong() * 1000;
    const qint64 unplug = parser.value(QStringLiteral("unplug")).toLongLong() * 1000;

    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    QDir().mkpath(platform::portsFolder());
    for (int n = 2; n <= 16; ++n)
        platform::registerComPort(n, QStringLiteral("/nonexistent/tty%1").arg(n));
    // The program folder with its working-mode descriptions, the monitor's current folder.
    const QString program = root.filePath(QStringLiteral("Program Files (x86)/BrevokKaliver"));
    QDir().mkpath(program);
    QFile::copy(QStringLiteral(BREVOK_SOURCE_DIR "/monitor/mainwindow/KV_systemspecs.sys"),
                QDir(program).filePath(QStringLiteral("KV_systemspecs.sys")));
    QDir::setCurrent(program);

    QProcess pump;
    pump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In the timer mode: the refill time's "Set" shows whatever the firmware.
    pump.start(QStringLiteral(PUMPSIM_PROGRAM), {QStringLiteral("--com"), QStringLiteral("1"), QStringLiteral("--mode"), QStringLiteral("3")});
    if (!pump.waitForStarted(5000) || !pump.waitForReadyRead(5000)) {
        out(QStringLiteral("cannot start the simulated pump: ") + pump.errorString());
        return 1;
    }
    const auto tellpump = [&](const char *line) { pump.write(QByteArray(line) + '\n'); };
    PrivateBus bus;
    if (!bus.start()) {
        out(QStringLiteral("cannot start a bus: ") + bus.errorString());
        return 1;
    }
    const QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    const auto signaldriver = [&](int signal) {
        const QDBusReply<uint> pid = watcher.interface()->servicePid(QString::fromLatin1(hadrel::ServiceName));
        return pid.isValid() && ::kill(pid_t(pid.value()), signal) == 0;
    };
    // The driver ends as its shutdown code makes it (it closes its line and leaves the bus).
    hadrel::Connector ender(bus.connect(QStringLiteral("ender")));
    const auto enddriver = [&] {
        if (ender.tryCreate().ok() && ender.kaliver())
            ender.kaliver()->tryRS232Set(5, qint16(driversettings::DefaultShutdownCode));
    };

    platform::QueuedDialogs dialogs;
    platform::setDialogs(&dialogs);
    QList<Fault> faults;
    int result = 0;
    {
        core::ScopedSharedState state;
        core::WindowRegistry &forms = state.state().forms;
        core::registerCoreWindows(forms);
        core::wireCoreServices();
        mainwindow::registerMainWindows(forms);
        mainwindow::registerStandIns(forms);
        pid::registerPidWindows(forms);
        calibration::registerCalibrationWindows(forms);
        recording::registerRecordingWindows(forms);
        factory::registerFactoryWindows(forms);
        calibration::registerServiceWindows(forms);
        replydecoder::installReplyDecoder();
        pid::registerEndtestWindow(forms);
        std::function<void()> aftercreate;
        int connections = 0;
        mainwindow::setDriverConnectionFactory([&] {
            const QDBusConnection monitor = bus.connect(QStringLiteral("monitor%1").arg(++connections));
            return std::make_unique<faulttest::WatchedConnection>(mainwindow::makeHadrelConnection(monitor), &aftercreate);
        });
        mainwindow::setProgramEnd([](int) {});

        auto *w = forms.touchAs<mainwindow::frmPump>(QStringLiteral("frmPump"));
        if (!w || !core::shared().link.pumpinitialised) {
            out(QStringLiteral("the start-up did not fetch the pump's parameters; boxes: ")
                + dialogs.shownTexts().join(QStringLiteral(" | ")));
            return 1;
        }
        if (!w->autorecordcheck->isChecked())
            w->autorecordcheck->click();
        dialogs.setHoldOpen(true);

        QElapsedTimer clock;
        clock.start();
        QList<qint64> mainticks, decoded;
        QList<quint32> decodedlink;   // the link generation of each decoded reply
        int recordingticks = 0;
        // Runs once, as the next main tick begins.
        std::function<void()> atnexttick;
        core::Hooks &hooks = core::shared().hooks;
        hooks.RS232timer_Timer = [&, tick = hooks.RS232timer_Timer] {
            mainticks << clock.elapsed();
            if (atnexttick)
                std::exchange(atnexttick, {})();
            tick();
        };
        // A recording tick that adds no record while the pump answered (a reply within the
        // last 1.5 s) is a record lost to the fault at hand.
        const auto records = [] {
            const core::RecordingState &r = core::shared().recording;
            return r.mainrecordingopen && r.mainfile ? r.mainfile->recordCount() : -1;
        };
        hooks.RS239timer_Timer = [&, tick = hooks.RS239timer_Timer] {
            const qint64 before = records();
            tick();
            ++recordingticks;
            const qint64 t = clock.elapsed();
            const bool answering = !decoded.isEmpty() && t - decoded.last() < 1500;
            if (answering && records() <= before) {
                // The fault it falls to: the last one begun.
                for (auto f = faults.rbegin(); f != faults.rend(); ++f) {
                    if (f->start > 0 && t >= f->start) {
                        ++f->recordslost;
                        break;
                    }
                }
            }
        };
        QObject::connect(&core::shared().events, &core::CoreEvents::replydecoded, [&] {
            decoded << clock.elapsed();
            decodedlink << core::shared().driverlink.generation;
        });
        // While the link is made again after the driver went away the main tick is off, as in
        // every start-up: those stretches are not gaps of a running tick.
        QList<std::pair<qint64, qint64>> tickoff;
        QTimer tickwatch;
        QObject::connect(&tickwatch, &QTimer::timeout, [&] {
            const bool on = core::shared().scheduler.maintickon;
            const qint64 t = clock.elapsed();
            if (!on && (tickoff.isEmpty() || tickoff.last().second >= 0))
                tickoff.append({t, -1});
            else if (on && !tickoff.isEmpty() && tickoff.last().second < 0)
                tickoff.last().second = t;
        });
        tickwatch.start(10);
        const auto offbetween = [&](qint64 a, qint64 b) {
            return std::any_of(tickoff.begin(), tickoff.end(), [&](const auto &off) {
                const qint64 end = off.second < 0 ? std::numeric_limits<qint64>::max() : off.second;
                return off.first < b && end > a;
            });
        };

        // The run's script, on timers: they fire also while a box waits for its answer.
        qint64 at = gap;
        const auto fault = [&](const QString &name, qint64 length, qint64 target, std::function<void()> begin,
                               std::function<void()> end, bool relink = false) {
            const int index = int(faults.size());
            Fault f;
            f.name = name;
            f.start = at;
            f.end = at + length;
            f.target = target;
            f.relink = relink;
            faults.append(f);
            QTimer::singleShot(int(at), &app, [&, index, begin] {
                faults[index].start = clock.elapsed();
                faults[index].generation = core::shared().driverlink.generation;
                out(QStringLiteral("%1 ...").arg(faults[index].name));
                begin();
            });
            QTimer::singleShot(int(at + length), &app, [&, index, end] {
                if (end)
                    end();
                Fault &f = faults[index];
                f.end = clock.elapsed();
                if (f.relinkifdown && core::shared().driverlink.generation != f.generation)
                    f.relink = true;
            });
            at += length + gap;
        };
        // A user's "Set" clicked through the window system, of a value the pump does not hold
        // yet: the long-pumping alarm time, or the refill time (a row every firmware has, so
        // that it shows also while no pump is linked and the long-pumping row, which the oldest
        // firmware lacks, is hidden).
        enum class Setting { LongPump, Refill };
        const auto set = [&](int index, Setting setting, int a) {
            auto *w = mainwindow::frmPump::instance();
            if (!w)
                return;
            Fault &f = faults[index];
            const bool longpump = setting == Setting::LongPump;
            f.field = longpump ? QStringLiteral("longpumpbox") : QStringLiteral("txtTimPre");
            const QString button = longpump ? QStringLiteral("setlongpumpbutton") : QStringLiteral("refilltimebutton");
            const QString shown = w->panelmodel().text(f.field);
            const auto carriedas = [longpump](int value) {
                return longpump ? QString::number(value) : QStringLiteral("0 - 00:%1").arg(value, 2, 10, QLatin1Char('0'));
            };
            const int value = shown == carriedas(a) ? a + 1 : a;
            const QString hex = QString::number(value, 16), byte = QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
            f.written = value;
            f.carriedas = carriedas(value);
            f.toldas = longpump ? QStringList{QStringLiteral("we 1c5 ") + hex, QStringLiteral("wm 13c ") + hex}
                                : QStringList{QStringLiteral("we 50 ") + byte};
            f.boxesbefore = dialogs.shownTexts().size();
            if (!w->panelmodel().visible(button))
                out(QStringLiteral("%1: its \"Set\" (%2) is not shown: nothing to click").arg(f.name, button));
            w->panelmodel().setText(f.field, QString::number(value));
            faulttest::clickqueued(w->panelview()->widget(button));
        };
        // Lost without a word: no box about it (shown, or waiting behind one that is open), and
        // the window does not show the value read back.
        const auto judgewrite = [&](Fault &f) {
            if (f.written < 0)
                return;
            QStringList boxes = dialogs.shownTexts().mid(f.boxesbefore);
            for (const core::HeldBox &held : core::shared().driverlink.heldboxes)
                boxes << held.text;
            const bool told = std::any_of(boxes.begin(), boxes.end(), [&](const QString &b) {
                return b.startsWith(QStringLiteral("error in sending pump command"))
                       && std::any_of(f.toldas.begin(), f.toldas.end(), [&](const QString &c) { return b.contains(c); });
            });
            auto *w = mainwindow::frmPump::instance();
            const bool carried = w && w->panelmodel().text(f.field) == f.carriedas;
            f.told = told;
            f.writeslost = told || carried ? 0 : 1;
        };
        // Stretches without a link while the password prompt the user opened is open; where it
        // opened (the moment, and whether the link stood then).
        qint64 heldsince = -1, promptat = -1;
        bool promptlinked = false;
        QTimer inputwatch;
        QObject::connect(&inputwatch, &QTimer::timeout, [&] {
            const core::SharedState &s = core::shared();
            const bool linked = s.link.startupdone && !s.link.nopump && !s.link.linknotready;
            const qint64 t = clock.elapsed();
            if (s.password.passwordformopen && promptat < 0) {
                promptat = t;
                promptlinked = linked;
            }
            if (!linked && s.password.passwordformopen) {
                if (heldsince < 0)
                    heldsince = t;
                for (auto f = faults.rbegin(); f != faults.rend(); ++f) {
                    if (f->start > 0 && t >= f->start) {
                        f->inputheld = std::max(f->inputheld, t - heldsince);
                        break;
                    }
                }
            } else {
                heldsince = -1;
            }
        });
        inputwatch.start(10);
        const auto request = [&](const char *file, const QByteArray &value) {
            QFile f(QDir(platform::dataFolder()).filePath(QLatin1String(file)));
            if (f.open(QIODevice::WriteOnly))
                f.write(value + "\r\n");
        };
        fault(QStringLiteral("usb_loss_3s"), 3000, 5000, [&] { tellpump("lose 3000"); }, {});
        const int usbwrite = int(faults.size());
        fault(QStringLiteral("user_write_in_usb_loss"), 3000, 5000,
              [&] {
                  tellpump("lose 3000");
                  QTimer::singleShot(300, &app, [&] { set(usbwrite, Setting::LongPump, 40); });
              },
              {});
        fault(QStringLiteral("pump_silent"), silent, 5000, [&] { tellpump("fault noreply"); }, [&] { tellpump("fault none"); });
        fault(QStringLiteral("spoiled_replies"), spoiled, 5000, [&] { tellpump("fault corrupthex"); }, [&] { tellpump("fault none"); });
        // Its box stays open through every fault after it.
        fault(QStringLiteral("refused_request"), 0, 5000, [&] { request("RStemp.txt", "500"); }, {});
        fault(QStringLiteral("hadrel_stopped"), stopped, 5000, [&] { signaldriver(SIGSTOP); }, [&] { signaldriver(SIGCONT); });
        // The stop 50 ms before a main tick's reads; the user's write 100 ms into it.
        const int stopwrite = int(faults.size());
        fault(QStringLiteral("user_write_in_stop"), 6000, 5000,
              [&] {
                  atnexttick = [&] {
                      QTimer::singleShot(950, &app, [&] {
                          signaldriver(SIGSTOP);
                          QTimer::singleShot(100, &app, [&] { set(stopwrite, Setting::LongPump, 30); });
                      });
                  };
              },
              [&] { signaldriver(SIGCONT); });
        // The driver ended (its shutdown code, from a client of the benchmark); as the new
        // link's fetch of the parameters begins, a click on a control that asks for the user's
        // password. The prompt is left with Esc at the end.
        bool clickinrelink = false;
        QTimer fetchwatch;
        QObject::connect(&fetchwatch, &QTimer::timeout, [&] {
            const core::LinkState &l = core::shared().link;
            auto *log = qobject_cast<mainwindow::commporttestform *>(
                core::shared().forms.loaded(QStringLiteral("commporttestform")));
            if (!clickinrelink || l.startupdone || l.nopump || !log
                || !log->Text1->toPlainText().contains(QStringLiteral("getting parameters")))
                return;
            clickinrelink = false;
            fetchwatch.stop();
            if (auto *w = mainwindow::frmPump::instance())
                faulttest::clickqueued(w->panelview()->widget(QStringLiteral("Servicebutton")));
        });
        const int relinkclick = int(faults.size());
        fault(QStringLiteral("click_in_relink"), 0, 15000,
              [&] {
                  core::setuserpassword(QStringLiteral("4711"));
                  clickinrelink = true;
                  fetchwatch.start(5);
                  enddriver();
              },
              {}, true);
        QTimer::singleShot(int(at - 1500), &app, [&] {
            if (QWidget *prompt = core::shared().forms.loaded(QStringLiteral("pswform")))
                prompt->close();
            core::setuserpassword(QString());
        });
        fault(QStringLiteral("hadrel_killed"), 0, 15000, [&] { signaldriver(SIGKILL); }, {}, true);
        // The driver killed, and the one started in its place killed right after its Create; the
        // recovery counts from that second kill.
        const int instartup = int(faults.size());
        bool killaftercreate = false;
        aftercreate = [&] {
            if (!killaftercreate)
                return;
            killaftercreate = false;
            signaldriver(SIGKILL);
            faults[instartup].end = clock.elapsed();
        };
        fault(QStringLiteral("hadrel_killed_in_startup"), 0, 15000,
              [&] {
                  killaftercreate = true;
                  signaldriver(SIGKILL);
              },
              {}, true);
        fault(QStringLiteral("hadrel_stopped_long"), longstop, 15000, [&] { signaldriver(SIGSTOP); },
              [&] { signaldriver(SIGCONT); });
        faults.last().relinkifdown = true;
        // The line unplugged past the watchdog's port test: the monitor looks for the pump every
        // 30 s and links it within a minute of its coming back. A "Set" clicked meanwhile, with
        // no pump linked, is told.
        const int unplugged = int(faults.size());
        fault(QStringLiteral("line_unplugged_long"), unplug, 60000,
              [&] {
                  const QByteArray lose = "lose " + QByteArray::number(unplug);
                  tellpump(lose.constData());
                  QTimer::singleShot(int(unplug * 9 / 10), &app, [&] { set(unplugged, Setting::Refill, 50); });
              },
              {}, true);
        faults.last().judgeafter = 62000;
        at += 45000;

        // The report comes from a timer too: a box may be open then, its loop below this one.
        QEventLoop loop;
        const auto report = [&] {
            const qint64 t = clock.elapsed();
            qint64 worst = 0;
            int lost = 0;
            int writeslost = 0;
            qint64 inputheld = 0;
            bench::Targets targets;
            for (Fault &f : faults) {
                // The first reply after its end; of a new link after one that ends the link.
                f.fresh = -1;
                for (qsizetype i = 0; i < decoded.size(); ++i) {
                    if (decoded[i] > f.end && (!f.relink || decodedlink[i] != f.generation)) {
                        f.fresh = decoded[i];
                        break;
                    }
                }
                const qint64 until = f.fresh < 0 ? t : f.fresh;
                qint64 last = f.start, longest = 0;
                for (qint64 m : mainticks) {
                    if (m < f.start || m > until)
                        continue;
                    if (!offbetween(last, m))
                        longest = std::max(longest, m - last);
                    last = m;
                }
                f.longestgap = std::max(longest, offbetween(last, until) ? 0 : until - last);
                for (const auto &[from, to] : tickoff) {
                    if (from >= f.start && from <= until)
                        out(QStringLiteral("%1 the link was made again: main tick off for %2 ms")
                                .arg(f.name + QLatin1Char(':'), -25)
                                .arg((to < 0 ? t : to) - from));
                }
                const qint64 recovery = f.fresh < 0 ? -1 : f.fresh - f.end;
                out(QStringLiteral("%1 longest main tick gap %2 ms, fresh values %3 ms after its end (target < %4), "
                                   "records lost %5, main recording running after it: %6, user's writes lost "
                                   "without a word %7, longest stretch without a link held by input %8 ms")
                        .arg(f.name + QLatin1Char(':'), -25)
                        .arg(f.longestgap)
                        .arg(recovery)
                        .arg(f.target)
                        .arg(f.recordslost)
                        .arg(f.recordingafter ? QStringLiteral("yes") : QStringLiteral("NO"))
                        .arg(f.writeslost)
                        .arg(f.inputheld));
                worst = recovery < 0 ? std::max<qint64>(worst, 999999) : std::max(worst, recovery);
                lost += f.recordslost;
                writeslost += f.writeslost;
                inputheld = std::max(inputheld, f.inputheld);
                targets.below(f.name + QStringLiteral(" user's writes lost without a word"), double(f.writeslost), 1,
                              QString(), 0);
                targets.below(f.name + QStringLiteral(" stretch without a link held by input"), double(f.inputheld), 1,
                              QStringLiteral("ms"), 0);
                targets.below(f.name + QStringLiteral(" longest main tick gap"), double(f.longestgap), 2000,
                              QStringLiteral("ms"), 0);
                targets.below(f.name + QStringLiteral(" fresh values after"),
                              recovery < 0 ? qInf() : double(recovery), double(f.target), QStringLiteral("ms"), 0);
                targets.holds(f.name + QStringLiteral(" main recording going on after it"), f.recordingafter);
            }
            // The whole run: every gap between main ticks, the stretches with the tick off (the
            // link made again) apart.
            qint64 maxgap = 0, relinkmax = 0;
            for (qsizetype i = 1; i < mainticks.size(); ++i) {
                if (!offbetween(mainticks[i - 1], mainticks[i]))
                    maxgap = std::max(maxgap, mainticks[i] - mainticks[i - 1]);
            }
            QStringList stretches;
            for (const auto &[from, to] : tickoff) {
                const qint64 length = (to < 0 ? t : to) - from;
                relinkmax = std::max(relinkmax, length);
                stretches << QString::number(length);
            }
            out(QStringLiteral("whole run: longest main tick gap %1 ms; main tick off while the link was made again: %2 ms")
                    .arg(maxgap)
                    .arg(stretches.isEmpty() ? QStringLiteral("none") : stretches.join(QStringLiteral(", "))));
            targets.below(QStringLiteral("whole run longest main tick gap"), double(maxgap), 2000, QStringLiteral("ms"), 0);
            out(QStringLiteral("click_in_relink: the prompt opened %1 s after the driver ended, %2")
                    .arg(promptat < 0 ? QStringLiteral("-") : QString::number(double(promptat - faults[relinkclick].start) / 1000.0, 'f', 1))
                    .arg(promptlinked ? QStringLiteral("with the link standing") : QStringLiteral("WITHOUT a link")));
            targets.holds(QStringLiteral("click_in_relink: the prompt opened once the link stood"), promptat >= 0 && promptlinked);
            // The user's write that could not go out is told.
            targets.holds(QStringLiteral("user_write_in_stop: the user told"), faults[stopwrite].told);
            // Every recovery above came while the boxes stayed open: none was answered.
            targets.holds(QStringLiteral("no box answered for any recovery"), worst < 999999);
            out(QStringLiteral("boxes shown (left open, nobody answers): %1")
                    .arg(dialogs.shownTexts().join(QStringLiteral(" | "))));
            out(QStringLiteral("main ticks %1, recording ticks %2 in %3 s")
                    .arg(mainticks.size())
                    .arg(recordingticks)
                    .arg(t / 1000));
            out(QStringLiteral("max_tick_gap_ms=%1 worst_recovery_ms=%2 records_lost=%3 boxes_open=%4 relink_off_max_ms=%5 "
                               "writes_lost_unsaid=%6 input_held_max_ms=%7")
                    .arg(maxgap)
                    .arg(worst)
                    .arg(lost)
                    .arg(dialogs.openBoxes())
                    .arg(relinkmax)
                    .arg(writeslost)
                    .arg(inputheld));
            result = targets.print() ? 0 : 1;
            // The end: every box answered, so that the loops under this one unwind.
            dialogs.setHoldOpen(false);
            while (dialogs.closeBox())
                ;
            loop.quit();
        };
        // Recording state after each fault, once its values are fresh again and a few ticks
        // have passed.
        for (int i = 0; i < faults.size(); ++i) {
            const qint64 check = faults[i].end + (faults[i].judgeafter < 0 ? gap - 1000 : faults[i].judgeafter);
            QTimer::singleShot(int(check), &app, [&, i] {
                faults[i].recordingafter = records() > 0;
                judgewrite(faults[i]);
            });
        }
        QTimer::singleShot(int(at), &app, report);
        loop.exec();

        mainwindow::setDriverConnectionFactory({});
    }
    platform::setDialogs(nullptr);
    bus.stop();
    pump.terminate();
    pump.waitForFinished(3000);
    return result;
}
