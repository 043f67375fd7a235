/*
 * Tests the pump's serial line directly: the driver is made to let the port go, and the window
 * opens the COM port itself at 19200 baud. It reads the pump's reply to "i" as a reference and
 * asks for it 40 times, then reads a second command's reply and asks for it 127 times, timing each
 * series and checking every reply's length and content against its reference. collect is the one
 * read loop, and speedtest is built on it. Every way through testbutton_Click ends by closing the
 * port, and the driver link is made again when it is down. The same window also serves as a plain
 * view of the shared porttestlog; it installs that log's shown callback and removes it again.
 */
#include "commporttestform.h"

#include "frmpump.h"
#include "mainwindowtexts.h"
#include "neighbours.h"
#include "services.h"

#include "busyform.h"

#include "commands.h"
#include "sharedstate.h"
#include "startpaths.h"

#include "clock.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mainwindow {

namespace {

// Milliseconds the driver is given to free the port, passed to waitportfree.
constexpr int PortLetGoMs = 5000;
// Limit for reading either series' reference reply.
constexpr int IdentityLimitMs = 3000;
// Limit for each single pass of a speed series.
constexpr int PassLimitMs = 4000;
// Slice collect waits for data before it passes events again, so the window stays responsive and
// an untick is seen within about 10 ms.
constexpr int ReadSliceMs = 10;
// A series slower than this widens the window to show the hints.
constexpr double SlowPortSeconds = 2.4;

// Shown in Label[1] to Label[4], in a column beside the log that is seen only when the window is
// widened.
const char *const HintTexts[] = {
    "When the portspeed is slower than 2,5 seconds,",
    "probably the wait time of this device is on more than 1 millisecond.",
    // The system's own way to that wait: the USB-serial driver's latency timer.
    "That wait is the latency timer of the USB-serial driver;",
    "set it on 1 millisecond, as root:\nsetserial /dev/ttyUSB0\nlow_latency",
};

// In front of the others; the keys only for the test the user asked for: the watchdog's test,
// which nobody asked for, leaves them where the user types.
void tofront(QWidget *w)
{
    if (!core::shared().frmPump.watchdogporttest) {
        platform::bringtofront(w);
        return;
    }
    // Under the offscreen platform the window is not even raised.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();
}

// Seconds of the monotonic clock; only differences are used, to time a series.
double seconds()
{
    return double(platform::clock().monotonicMs()) / 1000.0;
}

// The locale's short date, two spaces, then its long time, both taken from the platform clock.
QString stamp()
{
    const QDateTime t = platform::clock().dateTime();
    return QLocale().toString(t.date(), QLocale::ShortFormat) + QStringLiteral("  ")
           + QLocale().toString(t.time(), QLocale::LongFormat);
}

frmPump *main()
{
    return frmPump::instance();
}

} // namespace

// Strips characters below code 30 (CR, LF and other control characters) from both ends of daaat in
// place and returns it. A result of 2 characters or fewer becomes empty. For example,
// "\r\nABC\r\n" loses \r\n at the front and \n\r at the back, giving "ABC". "\r\nOK" becomes "OK"
// and is then cleared.
QString removecrlf(QString &daaat)
{
    const auto control = [](QChar c) { return c.unicode() < 30; };
    if (daaat.size() <= 2) {
        daaat.clear();
        return daaat;
    }
    // Up to five control characters at each end, looked at in a run of three and one of two.
    for (int run : {3, 2}) {
        for (int i = 0; i < run && !daaat.isEmpty() && control(daaat.front()); ++i)
            daaat.remove(0, 1);
        if (daaat.size() <= 2) {
            daaat.clear();
            return daaat;
        }
    }
    for (int run : {3, 2}) {
        for (int i = 0; i < run && !daaat.isEmpty() && control(daaat.back()); ++i)
            daaat.chop(1);
        if (daaat.size() <= 2) {
            daaat.clear();
            return daaat;
        }
    }
    return daaat;
}

commporttestform::commporttestform(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("test communication"));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setPlainText(QStringLiteral("click TEST to start testing port"));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    testbutton = new QPushButton(QStringLiteral("TEST"), this);
    testbutton->setObjectName(QStringLiteral("testbutton"));
    continuecheck = new QCheckBox(QStringLiteral("run continue until error"), this);
    continuecheck->setObjectName(QStringLiteral("continuecheck"));
    tiplabel = new QLabel(QStringLiteral("Tip: you may run this test overnight.       It will halt on any error"), this);
    tiplabel->setObjectName(QStringLiteral("tiplabel"));
    tiplabel->setWordWrap(true);
    tiplabel->hide();
    // Label[0] stays null; the hints use indices 1 to 4.
    Label[0] = nullptr;
    auto *hint = new QWidget(this);
    auto *hintlayout = new QVBoxLayout(hint);
    hintlayout->setContentsMargins(0, 0, 0, 0);
    for (int i = 1; i <= 4; ++i) {
        Label[std::size_t(i)] = new QLabel(QString::fromLatin1(HintTexts[i - 1]), hint);
        Label[std::size_t(i)]->setObjectName(QStringLiteral("Label%1").arg(i));
        Label[std::size_t(i)]->setWordWrap(true);
        hintlayout->addWidget(Label[std::size_t(i)]);
    }
    hintlayout->addStretch(1);

    // The log and its controls fill the normal width; the hint lies beyond it and shows only
    // when the window is widened for a slow port.
    const int normal = twips(NormalWidthTwips);
    const int wide = twips(WideWidthTwips);
    const int height = 300;
    Text1->setGeometry(8, 8, normal - 16, height - 110);
    testbutton->setGeometry(8, height - 96, 80, 28);
    continuecheck->setGeometry(96, height - 96, normal - 104, 28);
    tiplabel->setGeometry(8, height - 62, normal - 16, 54);
    hint->setGeometry(normal + 4, 8, wide - normal - 12, height - 16);
    resize(normal, height);
    // As the start-up's log, without its test controls, the log fills the window.
    for (QWidget *w : {static_cast<QWidget *>(testbutton), static_cast<QWidget *>(continuecheck),
                       static_cast<QWidget *>(tiplabel)})
        w->installEventFilter(this);
    fitlog();

    connect(testbutton, &QPushButton::clicked, this, [this] { testbutton_Click(); });
    connect(continuecheck, &QCheckBox::clicked, this, [this] { continuecheck_Click(); });

    // The log is the core's: what was written before the window was loaded shows at once.
    core::LogText &l = log();
    // An empty shared log takes the box's prompt text; otherwise the box shows at once what was
    // logged before the window was loaded.
    if (l.text.isEmpty())
        l.text = Text1->toPlainText();
    else
        Text1->setPlainText(l.text);
    // owner records which window holds the shown callback, so the destructor clears only its own.
    l.owner = this;
    // Each write redraws the whole text and scrolls to its end; repaint draws at once, for loops
    // that do not return to the event loop.
    l.shown = [this](const QString &, bool) {
        Text1->setPlainText(log().text);
        QTextCursor c = Text1->textCursor();
        c.movePosition(QTextCursor::End);
        Text1->setTextCursor(c);
        Text1->ensureCursorVisible();
        Text1->repaint();
    };
}

commporttestform::~commporttestform()
{
    core::LogText &l = log();
    // Only while this window still owns the log; otherwise another window's callback would be cut
    // off.
    if (l.owner == this) {
        l.shown = nullptr;
        l.owner = nullptr;
    }
}

core::LogText &commporttestform::log()
{
    return core::shared().production.porttestlog;
}

void commporttestform::showaslog(const QString &title)
{
    // The monitor shows it by itself, also while the user types elsewhere (a link made again
    // after a fault): it does not take the keys.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowTitle(title);
    for (QWidget *w : {static_cast<QWidget *>(testbutton), static_cast<QWidget *>(tiplabel), static_cast<QWidget *>(continuecheck)})
        w->hide();
    show();
    repaint();
}

void commporttestform::showastest()
{
    // The user's test takes the keys; the watchdog's, which nobody asked for, does not.
    setAttribute(Qt::WA_ShowWithoutActivating, core::shared().frmPump.watchdogporttest);
    // The test's loop and each speed pass look at this box to go on, so it decides whether the
    // series run and whether the test repeats.
    continuecheck->setChecked(!core::shared().frmPump.watchdogporttest);
    setWindowTitle(QStringLiteral("test communication"));
    // The TEST button stays hidden here: frmPump starts the test itself through testbutton_Click.
    testbutton->hide();
    tiplabel->hide();
    log().setText(QStringLiteral("click TEST to start testing port"));
    continuecheck->show();
    show();
    repaint();
}

// The log reaches down to 6 pixels above the highest control not hidden, or to 8 pixels above the
// window's bottom when all are hidden. For example, with the test button at y = 204 the bottom is
// 198, giving a log height of 190. isHidden is used, so this also works before the window is
// shown.
void commporttestform::fitlog()
{
    int bottom = height() - 8;
    for (QWidget *w : {static_cast<QWidget *>(testbutton), static_cast<QWidget *>(continuecheck),
                       static_cast<QWidget *>(tiplabel)}) {
        if (!w->isHidden())
            bottom = qMin(bottom, w->y() - 6);
    }
    Text1->setGeometry(8, 8, twips(NormalWidthTwips) - 16, bottom - 8);
}

bool commporttestform::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        fitlog();
    return core::Form::eventFilter(watched, event);
}

// Runs on every show and at each test's start and end, so a window widened for a slow port returns
// to the normal width.
void commporttestform::placewindow()
{
    move(twips(2000), twips(1300));
    setwidth(NormalWidthTwips);
    platform::keeponscreen(this);
}

void commporttestform::setwidth(int twipswidth)
{
    resize(twips(twipswidth), height());
}

void commporttestform::Form_Load()
{
    placewindow();
    if (frmPump *m = main())
        setWindowIcon(m->windowIcon());
    continuecheck->setText(QStringLiteral("run continue until error"));
    repaint();
}

void commporttestform::Form_Unload()
{
    testrunning = false;
    MSComm1.close();
}

void commporttestform::showEvent(QShowEvent *event)
{
    core::Form::showEvent(event);
    // Activate: back to its place and width.
    placewindow();
}

void commporttestform::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed here and only sets waitround; it never reaches the form's own key
        // handling.
        waitround = 100;
        return;
    }
    core::Form::keyPressEvent(event);
}

void commporttestform::closeEvent(QCloseEvent *event)
{
    // While the monitor closes down, the window always closes, even in the middle of a test.
    if (core::shared().link.closingdown) {
        event->accept();
        core::shared().forms.unload(objectName());
        return;
    }
    if (testrunning) {
        // The test stops at its next look at the box.
        continuecheck->setChecked(false);
        event->ignore();
        return;
    }
    // The test disabled the main window, so a close brings it back.
    if (frmPump *m = main())
        m->setEnabled(true);
    event->accept();
    core::shared().forms.unload(objectName());
}

void commporttestform::continuecheck_Click()
{
    // Only the label changes; it goes back to "run continue until error" at the next load or test
    // start.
    if (!continuecheck->isChecked())
        continuecheck->setText(QStringLiteral("stop testing"));
}

void commporttestform::textadd(const QString &display)
{
    log().textadd(display);
    // Passing events shows the text at once and lets an untick or a close be seen in the middle of
    // the test.
    core::passevents();
}

void commporttestform::testbox(const QString &text)
{
    // The watchdog's test puts the message in the log instead of raising a box.
    if (core::shared().frmPump.watchdogporttest) {
        textadd(text + CrLf);
        return;
    }
    platform::dialogs().message(text, Kaliver);
}

void frmPump::testportbutton_Click()
{
    commporttestform *t = porttest();
    if (!t)
        return;
    // The test takes the port over: a lost link is not made again in the middle of it (its
    // end makes the link again, and looks for the pump again when a link stood before).
    const core::SharedState &s = core::shared();
    m_linkbeforetest = !s.link.nopump && gDrv();
    wantrelink(false);
    t->showastest();
    // Only the test window stays enabled while the whole test runs inside this call; afterwards
    // every form is enabled again.
    setEnabled(false);
    tofront(t);
    core::disableforms();
    t->setEnabled(true);
    t->testbutton_Click();
    core::enableforms();
    setEnabled(true);
}

bool commporttestform::collect(QByteArray &input, const std::function<bool(const QByteArray &)> &done, int limitMs,
                               bool stopOnUntick, bool *stopped)
{
    // Appends whatever arrives until done(input) holds. It returns false on timeout, when the port
    // closes, or, with stopOnUntick, as soon as the box is unticked; only that last case writes
    // *stopped, so callers set it first. The time limit is checked after done, so a reply
    // completed on the last read still counts.
    const qint64 start = platform::clock().monotonicMs();
    for (;;) {
        if (stopOnUntick && !continuecheck->isChecked()) {
            *stopped = true;
            return false;
        }
        input += MSComm1.readAll();
        if (done(input))
            return true;
        if (platform::clock().monotonicMs() - start > limitMs || !MSComm1.isOpen())
            return false;
        MSComm1.waitForReadyRead(ReadSliceMs);
        core::passevents();
    }
}

void commporttestform::widenforslowport(double d)
{
    // For example, 2.5 seconds is over 2.4 and widens the window to show the hints; the time is
    // logged with two decimals in every case.
    if (d > SlowPortSeconds) {
        setwidth(WideWidthTwips);
        platform::keeponscreen(this);
    }
    textadd(QLocale().toString(d, 'f', 2) + QStringLiteral(" seconds") + CrLf);
    textadd(QStringLiteral("normal is about 2 seconds") + CrLf);
}

// Each pass clears the input and sends command plus CR. A reply is complete once it contains
// "Ready" and is at least minimum bytes long; after removecrlf it must be exactly length
// characters and equal reference. The first failing pass ends the series, and a write error gives
// Broken.
commporttestform::Outcome commporttestform::speedtest(const QByteArray &command, int passes, int minimum, int length,
                                                      const QString &reference, const QString &lengthtext)
{
    for (int pass = 0; pass < passes; ++pass) {
        MSComm1.discardInput();
        if (MSComm1.write(command + '\r') < 0)
            return Outcome::Broken;
        QByteArray input;
        bool stopped = false;
        const bool complete = collect(
            input, [&](const QByteArray &in) { return in.contains("Ready") && in.size() >= minimum; }, PassLimitMs, true,
            &stopped);
        if (stopped)
            return Outcome::Stopped;
        if (!complete)
            return Outcome::Failed;
        QString reply = QString::fromLatin1(input);
        removecrlf(reply);
        if (reply.size() != length) {
            // lengthtext names the expected count; the count shown after it is the one actually
            // received.
            textadd(CrLf + lengthtext + QString::number(reply.size()) + CrLf + reply + CrLf);
            return Outcome::Failed;
        }
        if (reply != reference) {
            textadd(CrLf + QStringLiteral("ERROR, corrupted data ") + CrLf);
            return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

void commporttestform::testbutton_Click()
{
    core::SharedState &s = core::shared();
    frmPump *m = main();
    // Normal also covers a series stopped by an untick; only Failed and Broken lead to the error
    // box.
    enum class End { Normal, Error, Broken };
    const auto ending = [](Outcome o) {
        return o == Outcome::Failed ? End::Error : o == Outcome::Broken ? End::Broken : End::Normal;
    };
    End end = End::Normal;

    placewindow();
    // While this is set, closeEvent only unticks the box and keeps the window.
    testrunning = true;
    continuecheck->setText(QStringLiteral("run continue until error"));
    tiplabel->show();
    log().setText(QString());
    textadd(QStringLiteral("closing driver, opening new com port ") + CrLf);
    // Lowered at the end below, and on every other way out.
    const core::CommandsBlocked blocked(core::CommandsBlocked::Then::Lower);
    s.live.sleepingflag = 1;
    s.live.pumpingflag = 0;
    // A running PID recording is stopped through its window, so its file is closed properly.
    if (s.PIDform.pidrecording) {
        if (PIDformBase *pid = PIDform())
            pid->recordbutton_Click();
    }
    core::shared().recording.select(core::RecordingState::Option::Stop);

    // The driver lets the port go: the link dropped, then the driver gone from the bus.
    const auto linkdown = [&] {
        if (!core::shared().link.nopump && m)
            m->DriverDisconnect();
        core::waitseconds(2);
        return core::shared().link.nopump && (!m || m->waitportfree(PortLetGoMs));
    };
    core::waitseconds(0.5f);
    bool opened = false;
    if (!linkdown()) {
        testbox(QStringLiteral("closing driver NOT succeeded, Abort"));
        textadd(QStringLiteral("new connection NOT succeeded, Abort ") + CrLf);
    } else {
        MSComm1.close();
        const int port = s.frmPump.comportbox;
        textadd(QStringLiteral("opening new COM port, COM:") + QString::number(port) + CrLf);
        MSComm1.setComPort(port);
        MSComm1.setSettings(QStringLiteral("19200,N,8,1"));
        core::waitseconds(0.8f);
        // If the link came back during the 0.8 s wait, it is taken down again before the port is
        // opened.
        const bool free = core::shared().link.nopump ? (!m || m->waitportfree(PortLetGoMs)) : linkdown();
        opened = free && MSComm1.open();
        if (!opened) {
            testbox(QStringLiteral("new connection NOT succeeded, Abort"));
            textadd(QStringLiteral("new connection NOT succeeded, Abort ") + CrLf);
        }
    }

    if (opened) {
        textadd(QStringLiteral("new connection succeeded ") + CrLf);
        for (bool again = true; again;) {
            log().setText(QString());
            textadd(QStringLiteral("getting ID..... ") + stamp() + CrLf);
            core::waitseconds(0.2f);
            repaint();

            // The reference identity: the whole reply, exactly 96 characters.
            MSComm1.discardInput();
            if (MSComm1.write("i\r") < 0) {
                end = End::Broken;
                break;
            }
            QByteArray input;
            bool stopped = false;
            // Complete only at exactly 96 bytes: a reply that grows past 96 within one read never
            // matches and ends in "time out" after 3 s.
            if (!collect(input, [](const QByteArray &in) { return in.size() == 96; }, IdentityLimitMs, false, &stopped)) {
                textadd(QStringLiteral("time out  ") + CrLf);
                end = End::Error;
                break;
            }
            QString identity = QString::fromLatin1(input);
            removecrlf(identity);
            textadd(identity + CrLf);

            textadd(QStringLiteral("integrity and speedtest:   ") + CrLf);
            textadd(QStringLiteral("speedtest 1......... = "));
            core::waitseconds(1);
            // Timed after the 1 s wait, so the figure covers only the 40 passes.
            double t = seconds();
            Outcome o = speedtest("i", 40, 96, 94, identity, QStringLiteral("ERROR length received 94 data ="));
            if (o != Outcome::Done) {
                end = ending(o);
                break;
            }
            widenforslowport(seconds() - t);
            textadd(QStringLiteral("speedtest 2......... = "));
            core::waitseconds(1);

            // This time also includes reading the reference reply, unlike the first series.
            t = seconds();
            MSComm1.discardInput();
            if (MSComm1.write("rm 30e 1\r") < 0) {
                end = End::Broken;
                break;
            }
            input.clear();
            if (!collect(input, [](const QByteArray &in) { return in.size() == 21; }, IdentityLimitMs, false, &stopped)) {
                textadd(QStringLiteral("time out  ") + CrLf);
                end = End::Error;
                break;
            }
            QString reference = QString::fromLatin1(input);
            removecrlf(reference);
            // Reference read complete at 21 bytes; each of the 127 passes must then give 19
            // characters after stripping.
            o = speedtest("rm 30e 1", 127, 21, 19, reference, QStringLiteral("ERROR length received 19 data ="));
            if (o != Outcome::Done) {
                end = ending(o);
                break;
            }
            widenforslowport(seconds() - t);
            textadd(CrLf);
            textadd(QStringLiteral("        test ready, repeat") + CrLf);
            core::waitseconds(1);
            // An untick during a round ends the test after that round.
            if (!continuecheck->isChecked())
                break;
            core::waitseconds(0.8f);
        }
    }

    if (end == End::Error) {
        const QString text = QStringLiteral("ERROR , please fix this comport first, abort ") + CrLf + stamp();
        textadd(text + CrLf);
        testbox(text);
    } else if (end == End::Broken) {
        testbox(QStringLiteral("error in connection") + CrLf + QStringLiteral("abort"));
    }

    // The end: the port back to the driver.
    placewindow();
    showbusybox(QStringLiteral("init pump"), this);
    textadd(CrLf);
    for (int i = 0; i < 3; ++i)
        textadd(QStringLiteral("............Abort testing ") + CrLf);
    MSComm1.close();
    // The driver link is made again only when it is down; the window hides only in that case.
    if (core::shared().link.nopump && (m = main())) {
        textadd(QStringLiteral("restoring driver ") + CrLf);
        core::waitseconds(0.8f);
        m->restorelink();
        if ((m = main())) {
            m->setEnabled(true);
            tofront(m);
        }
        core::waitseconds(2);
        hide();
    }
    // Cleared here at once; the CommandsBlocked guard lowers the block again when the function
    // returns.
    core::shared().link.blockpumpcommands = false;
    testrunning = false;
    if ((m = main())) {
        m->setEnabled(true);
        tofront(m);
    }
    if (core::shared().tools.busyformloaded)
        core::busyformunload();
}

} // namespace mainwindow
