/*
 * Builds and drives the driver's borderless status window and routes every engine report to it and
 * to the diagnostics window. The engine calls the nested Report, which either writes the status
 * box and flashes its colours or sets statusflag and calls formverschaal. formverschaal moves,
 * recolours and resizes the window to suit that flag, and timers later step the progress bars and
 * drop back to the normal layout. The box's text and colour depend on three flags: orange, red and
 * USB. Abort shows the closing layout, unloads the diagnostics, closes the port and ends the
 * process a second later.
 */
#include "loadedform.h"

#include "clock.h"
#include "dialogs.h"
#include "driverengine.h"
#include "enginereport.h"
#include "paths.h"
#include "serialport.h"
#include "windowplace.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int MarginLeftTwips = 100;     // frame inside the window
constexpr int MarginTopTwips = 40;
constexpr int NormalExtraWidth = 200;    // the normal window is the frame plus these
constexpr int NormalExtraHeight = 80;
// Added to the normal sizes to give the error layout. The closing layout grows by the values below
// instead.
constexpr int ErrorExtraWidth = 2800;
constexpr int ErrorExtraHeight = 2000;
constexpr int ClosingExtraWidth = 5000;
constexpr int ClosingExtraHeight = 5000;
constexpr int WindowTopTwips = 100;
constexpr int NormalLeftTwips = 100;
constexpr int ErrorLeftTwips = 6000;
// The normal window is FrameHeightTwips plus NormalExtraHeight, 1120 + 80 = 1200 twips. That is at
// least this tall, so a click on the normal window collapses it.
constexpr int TallTwips = 1000;          // hidepicture collapses a window at least this tall
constexpr int CollapsedTwips = 500;
constexpr int ClosingLabelTwips = 200;
// Floor for loopsperms, so that even a single measured round never yields 0.
constexpr int MinLoopsPerMs = 20;        // the least the busy wait may count with

const QString DataError = QStringLiteral("DATA error: \r\nbad communication ?");
const QString ClosingBar = QStringLiteral("closing driver |");
const QString UsbError = QStringLiteral(" USB ERROR ");

QString shownlines(QString text)
{
    // CR LF must be turned into a newline before lone CRs are. In the other order "a\r\nb" would
    // become "a\n\nb", with an empty line between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

int px(int twips)
{
    return twipstopixels(twips);
}

void setbackground(QWidget *w, QPalette::ColorRole role, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

} // namespace

// Forwards what the engine and the other driver parts show to the two windows.
class loadedform::Report : public EngineReport {
public:
    explicit Report(loadedform *form) : f(form) {}

    // An error keeps the box text as it is and only stores the message for the enlarged layout. A
    // normal message replaces the box text and sets FlagNormal, so it also cuts short an error
    // display still running.
    void statusmessage(const QString &text, bool errorflag) override
    {
        if (errorflag) {
            f->statusmessage = text;
            f->statusflag = FlagError;
        } else {
            f->setstatustext(text);
            f->statusflag = FlagNormal;
        }
        f->formverschaal();
    }
    void showstatuswindow() override { f->show(); }
    void maakoranje() override { f->maakoranje(); }
    void redflash(bool on) override { f->redflash(on); }
    void usberror(bool on) override { f->usberror(on); }
    void statusbox(const QString &text) override { f->setstatustext(text); }
    QString statusboxtext() const override { return f->statustext(); }
    void setusers(qint32 conusers, qint32 monusers) override { f->setusers(conusers, monusers); }

    // Every diagnostics call checks e() first, because abort deletes the diagnostics window and
    // the QPointer then reads null.
    bool diagnosticsvisible() const override { return e() && e()->isVisible(); }
    void addtext(const QString &line) override
    {
        if (e())
            e()->addtext(line);
    }
    void inbuftext(const QString &text) override
    {
        if (e())
            e()->inbuftext->setPlainText(shownlines(text));
    }
    void outbuftext(const QString &text) override
    {
        if (e())
            e()->outbuftext->setText(text);
    }
    void queuelabels(int reqnr, int waiting) override
    {
        if (e())
            e()->showqueue(reqnr, waiting);
    }
    void comspeedbox(const QString &text) override
    {
        if (e())
            e()->showcomspeed(text);
    }
    void polindexbox(PollList list, int index) override
    {
        if (!e())
            return;
        // Any list that is neither Fast nor Normal goes to the slow box.
        QLineEdit *box = list == PollList::Fast     ? e()->fastpolbox
                         : list == PollList::Normal ? e()->polbox
                                                    : e()->slowpolbox;
        box->setText(QString::number(index));
    }
    void initsbox(int initcount) override
    {
        if (e())
            e()->initsbox->setText(QString::number(initcount));
    }
    void polsofflabel(bool visible) override
    {
        if (e())
            e()->polsofflabel->setVisible(visible);
    }
    void portbox(int port) override
    {
        if (e())
            e()->portbox->setText(QString::number(port));
    }
    void showdiagnostics(bool visible) override
    {
        if (e())
            e()->setVisible(visible);
    }

private:
    errform *e() const { return f->diagnostics(); }
    loadedform *f;
};

loadedform::loadedform(DriverEngine *engine, bool driverclosing, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      endprocess([] { QCoreApplication::exit(0); }),
      m_engine(engine),
      m_report(std::make_unique<Report>(this))
{
    setObjectName(QStringLiteral("loadedform"));
    setWindowTitle(QStringLiteral("pump R63 driver "));
    // It comes to the front at every change of its state, and the user may be typing in
    // another program then: it never takes the keyboard (a Space would end the driver).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    // Must run before the errform is built, which receives loopsperms.
    measureloops();
    buildcontrols();
    loadedframe->setTitle(QStringLiteral("R63 divover loaded v8.63.3 2021"));

    oranjetimer.setInterval(OranjeMs);
    errortimer.setInterval(ErrorDisplayMs);
    m_busybar.setInterval(BarStepMs);
    m_closingbar.setInterval(BarStepMs);
    connect(&oranjetimer, &QTimer::timeout, this, &loadedform::oranjetimer_Timer);
    connect(&errortimer, &QTimer::timeout, this, &loadedform::errortimer_Timer);
    connect(&m_busybar, &QTimer::timeout, this, &loadedform::busybar_Step);
    connect(&m_closingbar, &QTimer::timeout, this, &loadedform::closingbar_Step);

    if (driverclosing)
        platform::dialogs().message(QStringLiteral("formload detected"), QStringLiteral("Hadrel"));
    // Stops the engine's poll and time-out timers while the window loads; this happens once per
    // window.
    if (m_engine) {
        m_engine->LFpolltimer.stop();
        m_engine->LFtimeouttimer.stop();
    }
    // A driver run from its development folder shows green.
    statusboxcolour = platform::programFolder().contains(QLatin1String("Hadrel"))
                          ? Green
                          : loadedboxtext->palette().color(QPalette::Base);
    setboxcolour(statusboxcolour);

    m_errform = new errform(engine, loopsperms);
    // Set only once the diagnostics window exists, so reports arriving from now on can reach both
    // windows.
    if (m_engine)
        m_engine->setreport(m_report.get());

    busylabel->clear();
    statusflag = FlagNormal;
    formverschaal();
}

loadedform::~loadedform()
{
    // Detaches the report before the member destructors free m_report, so the engine is not left
    // holding a freed Report.
    if (m_engine)
        m_engine->setreport(nullptr);
    delete m_errform;
}

EngineReport *loadedform::report() const
{
    return m_report.get();
}

void loadedform::measureloops()
{
    // Rounds of 5001 empty steps per millisecond. Nothing busy-waits on it any more, so a short
    // sample is enough; a clock too coarse to see it must not give 0.
    constexpr int rounds = 50;
    volatile int sink = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i <= 5000; ++i)
            sink = i;
    }
    (void)sink;
    const qint64 ns = elapsed.nsecsElapsed();
    // rounds * 1e6 / ns with rounding to nearest. For example 50 rounds taking 250000 ns give
    // (50000000 + 125000) / 250000 = 200 rounds per millisecond. A clock reading 0 ns gives 0,
    // which the clamp lifts to MinLoopsPerMs.
    const qint64 measured = ns > 0 ? (rounds * 1000000LL + ns / 2) / ns : 0;
    loopsperms = static_cast<qint32>(std::clamp<qint64>(measured, MinLoopsPerMs, INT32_MAX));
}

void loadedform::buildcontrols()
{
    QFont small = font();
    small.setPixelSize(10);
    setFont(small);

    const int fw = px(FrameWidthTwips);
    const int fh = px(FrameHeightTwips);
    const QColor face = QApplication::palette().color(QPalette::Window);

    loadedframe = new QGroupBox(this);
    loadedframe->setObjectName(QStringLiteral("loadedframe"));
    loadedframe->setGeometry(px(MarginLeftTwips), px(MarginTopTwips), fw, fh);
    loadedframe->setAutoFillBackground(true);
    setbackground(loadedframe, QPalette::Window, face);
    // The caption only just fits the frame; the frame's contents keep the window's font.
    QFont title = small;
    title.setPixelSize(9);
    loadedframe->setFont(title);

    loadedboxtext = new QPlainTextEdit(loadedframe);
    loadedboxtext->setObjectName(QStringLiteral("loadedboxtext"));
    loadedboxtext->setFont(small);
    loadedboxtext->setReadOnly(true);
    loadedboxtext->setFocusPolicy(Qt::NoFocus);
    loadedboxtext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    loadedboxtext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    loadedboxtext->setGeometry(5, 16, fw - 50, 38);
    loadedboxtext->document()->setDocumentMargin(2);

    abortbutton = new QPushButton(QStringLiteral("abort"), loadedframe);
    abortbutton->setObjectName(QStringLiteral("abortbutton"));
    abortbutton->setFont(small);
    abortbutton->setGeometry(fw - 42, 16, 38, 24);
    // A click ends the driver; no key press does.
    abortbutton->setFocusPolicy(Qt::NoFocus);
    abortbutton->setAutoDefault(false);

    userslabel = new QLabel(QStringLiteral("CONusers: 0 MONusers: 0"), loadedframe);
    userslabel->setObjectName(QStringLiteral("userslabel"));
    userslabel->setFont(small);
    userslabel->setGeometry(6, 57, fw - 12, 14);

    hidepicture = new QLabel(loadedframe);
    hidepicture->setObjectName(QStringLiteral("hidepicture"));
    hidepicture->setGeometry(fw - 18, 3, 14, 6);
    hidepicture->setAutoFillBackground(true);
    hidepicture->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setbackground(hidepicture, QPalette::Window, QColor(150, 150, 150));
    hidepicture->setCursor(Qt::PointingHandCursor);
    hidepicture->setToolTip(QStringLiteral("collapse / restore"));
    hidepicture->installEventFilter(this);

    // Outside the frame: seen only when the window is enlarged.
    busylabel = new QLabel(this);
    busylabel->setObjectName(QStringLiteral("busylabel"));
    setbackground(busylabel, QPalette::WindowText, Qt::white);

    errorlabel = new QLabel(this);
    errorlabel->setObjectName(QStringLiteral("errorlabel"));
    errorlabel->setAutoFillBackground(true);
    errorlabel->setWordWrap(true);
    errorlabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    errorlabel->setMargin(4);
    QFont message = font();
    message.setPixelSize(12);
    message.setBold(true);
    errorlabel->setFont(message);
    setbackground(errorlabel, QPalette::Window, face);

    connect(abortbutton, &QPushButton::clicked, this, &loadedform::abortbutton_Click);
    // Builds at the full error size so placeoutside gives the outside labels their full extent.
    // The normal window later just clips them.
    resizetoframe(NormalExtraWidth + ErrorExtraWidth, NormalExtraHeight + ErrorExtraHeight);
    placeoutside();
}

void loadedform::placeoutside()
{
    // Right of and below the frame: beyond the edges of the normal window.
    const QRect frame = loadedframe->geometry();
    // Widths come from the window's current width, so this must run after each resize that is
    // meant to reveal the labels.
    busylabel->setGeometry(frame.right() + 8, frame.y() + 2, width() - frame.right() - 14, 14);
    errorlabel->setGeometry(frame.x(), frame.bottom() + 6, width() - 2 * frame.x(),
                            height() - frame.bottom() - 6 - frame.x());
}

bool loadedform::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the small grey square toggles the collapse. Consuming it keeps
    // the label from handling it any further.
    if (watched == hidepicture && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        hidepicture_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- status box

void loadedform::showboxtext(const QString &text)
{
    m_boxtext = text;
    loadedboxtext->setPlainText(shownlines(text));
}

void loadedform::setstatustext(const QString &text)
{
    // During the orange flash the box shows the data error; the new text follows it.
    if (m_orange)
        savedstatustext = text;
    else
        showboxtext(text);
}

QString loadedform::statustext() const
{
    // During the flash, callers get the text that will come back rather than the data error
    // message on show.
    return m_orange ? savedstatustext : m_boxtext;
}

void loadedform::setboxcolour(const QColor &colour)
{
    setbackground(loadedboxtext, QPalette::Base, colour);
}

// Red (time-out, lost USB port) over orange (bad reply) over the normal colour.
void loadedform::refreshboxcolour()
{
    // Red wins if either the time-out or the USB flag is set. For example orange and red together
    // show red, and once red clears, orange shows until its timer ends.
    setboxcolour(m_red || m_usb ? Red : m_orange ? Orange : statusboxcolour);
}

void loadedform::maakoranje()
{
    // Saves the text only on the first bad reply, so a second one during the flash does not store
    // DataError as the text to restore. Each call restarts the one-second timer.
    if (!m_orange) {
        savedstatustext = m_boxtext;
        m_orange = true;
    }
    showboxtext(DataError);
    refreshboxcolour();
    oranjetimer.start();
}

void loadedform::oranjetimer_Timer()
{
    oranjetimer.stop();
    m_orange = false;
    refreshboxcolour();
    showboxtext(savedstatustext);
}

void loadedform::redflash(bool on)
{
    m_red = on;
    refreshboxcolour();
    // Repaints the box at once instead of waiting for the next paint event.
    loadedboxtext->viewport()->repaint();
}

void loadedform::usberror(bool on)
{
    m_usb = on;
    // Going off changes only the colour: the " USB ERROR " text stays until the next status text
    // replaces it.
    if (on)
        setstatustext(UsbError);
    refreshboxcolour();
    loadedboxtext->viewport()->repaint();
}

void loadedform::setusers(qint32 conusers, qint32 monusers)
{
    userslabel->setText(QStringLiteral("CONusers: ") + QString::number(conusers)
                        + QStringLiteral(" MONusers: ") + QString::number(monusers));
}

// ---------------------------------------------------------------- layout

QColor loadedform::diagnosticsbackground() const
{
    // Falls back to the application palette once abort has deleted the diagnostics window.
    return m_errform ? m_errform->palette().color(QPalette::Window)
                     : QApplication::palette().color(QPalette::Window);
}

void loadedform::setwindowcolour(const QColor &colour)
{
    setAutoFillBackground(true);
    setbackground(this, QPalette::Window, colour);
}

void loadedform::resizetoframe(int extrawidthtwips, int extraheighttwips)
{
    resize(px(FrameWidthTwips + extrawidthtwips), px(FrameHeightTwips + extraheighttwips));
}

void loadedform::formverschaal()
{
    // Any flag other than the three cases leaves this timer running, so after ErrorDisplayMs the
    // window still falls back to the normal layout.
    errortimer.start();
    switch (statusflag) {
    case FlagNormal: {
        errortimer.stop();
        move(px(NormalLeftTwips), px(WindowTopTwips));
        const QColor back = diagnosticsbackground();
        setwindowcolour(back);
        setbackground(errorlabel, QPalette::Window, back);
        // An empty message leaves the label's old text in place, outside the normal window where
        // it is not seen.
        if (!statusmessage.isEmpty())
            errorlabel->setText(shownlines(statusmessage));
        resizetoframe(NormalExtraWidth, NormalExtraHeight);
        break;
    }
    case FlagError:
        // After ErrorDisplayMs, errortimer_Timer clears the message and returns to FlagNormal,
        // which shrinks the window again.
        errortimer.start();
        move(px(ErrorLeftTwips), px(WindowTopTwips));
        setwindowcolour(Blue);
        errorlabel->setText(shownlines(statusmessage));
        resizetoframe(NormalExtraWidth + ErrorExtraWidth, NormalExtraHeight + ErrorExtraHeight);
        placeoutside();
        show();
        // The bar runs on a timer, so a further error display restarts it instead of nesting.
        busylabel->setText(QStringLiteral("|"));
        m_busybar.start();
        break;
    case FlagClosing:
        show();
        errortimer.start();
        move(px(ErrorLeftTwips), px(WindowTopTwips));
        setwindowcolour(Blue);
        errorlabel->setText(shownlines(statusmessage));
        resizetoframe(NormalExtraWidth + ClosingExtraWidth, NormalExtraHeight + ClosingExtraHeight);
        placeoutside();
        // One line: at least its twips, and never less than the bold font needs.
        errorlabel->resize(errorlabel->width(),
                           qMax(px(ClosingLabelTwips),
                                errorlabel->fontMetrics().height() + 2 * errorlabel->margin()));
        // Saves the message only when no closing bar is running, so a repeated closing display
        // does not save the half-drawn bar as the text to restore.
        if (!m_closingbar.isActive())
            m_closingsaved = errorlabel->text();
        // "closing driver |" has 16 characters, so 14 steps of 20 ms, about 280 ms, bring it to
        // BarLength. closingbar_Step then puts the saved message back.
        errorlabel->setText(ClosingBar);
        m_closingbar.start();
        break;
    default:
        break;
    }
    bringtofront();
}

void loadedform::bringtofront()
{
    show();
    platform::keeponscreen(this);   // a larger error display must stay on the screen
    // In front, but the keyboard stays where the user is typing.
    raise();
    // Keeps a visible diagnostics window above the status window, which was just raised.
    if (m_errform && m_errform->isVisible())
        m_errform->raise();
}

void loadedform::busybar_Step()
{
    // Compares against the label's own text length, so any text already at BarLength stops the bar
    // on the next step.
    if (busylabel->text().size() >= BarLength) {
        m_busybar.stop();
        busylabel->clear();
    } else {
        busylabel->setText(busylabel->text() + u'|');
    }
}

void loadedform::closingbar_Step()
{
    if (errorlabel->text().size() >= BarLength) {
        m_closingbar.stop();
        errorlabel->setText(m_closingsaved);
    } else {
        errorlabel->setText(errorlabel->text() + u'|');
    }
}

void loadedform::errortimer_Timer()
{
    statusflag = FlagNormal;
    statusmessage.clear();
    formverschaal();
}

void loadedform::hidepicture_Click()
{
    // Toggles between collapsed and normal. At 1000 twips or more the height drops to 500 twips at
    // the same width. Anything shorter, such as a collapsed window, gets the normal size back.
    if (height() >= px(TallTwips))
        resize(width(), px(CollapsedTwips));
    else
        resizetoframe(NormalExtraWidth, NormalExtraHeight);
}

// ---------------------------------------------------------------- abort

void loadedform::abortbutton_Click()
{
    // A second click while closing does nothing, so the process end is scheduled once.
    if (m_aborting)
        return;
    m_aborting = true;
    statusflag = FlagClosing;
    statusmessage = QStringLiteral("closing driver ");
    formverschaal();
    // m_errform is a QPointer and reads null from here on. Report and the destructor both check
    // for that.
    delete m_errform;
    if (m_engine) {
        platform::SerialPort *port = m_engine->port();
        if (port && port->isOpen())
            port->close();
        // Stops polling and both engine timers, so nothing writes to the port just closed.
        m_engine->pollsoff = true;
        m_engine->LFpolltimer.stop();
        m_engine->LFtimeouttimer.stop();
    }
    // A second later, from the event loop: the window may be gone by then, the process ends
    // all the same.
    const std::function<void()> end = endprocess;
    QTimer::singleShot(AbortWaitMs, qApp, [end] {
        if (end)
            end();
    });
}
