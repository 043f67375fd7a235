/*
 * Builds the diagnostics window in code and keeps its controls in step with a DriverEngine that
 * may be null. The constructor creates and lays out the widgets first and only then fills them
 * from the engine. The slider and buttons write straight into engine fields (poll interval,
 * freeze, forced error, init count), and the +1/-1 buttons go through the conuserschange callback.
 * The log keeps its own copy in m_log and trims it when it grows too long. Queue counters and
 * speed text are cached and reach the widgets only while the window is visible, or when it is
 * shown.
 */
#include "errform.h"

#include "driverengine.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// These are the fast-poll slider's limits in milliseconds; QSlider clamps any initial interval
// into this range.
constexpr int SliderMinMs = 10;
constexpr int SliderMaxMs = 250;

// The log keeps CR LF line ends; the box shows them as plain line breaks.
QString shown(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // This runs after the CR LF replacement, so only lone CRs are left to turn into line breaks.
    text.replace(u'\r', u'\n');
    return text;
}

template <typename W>
W *named(W *w, const char *name)
{
    // The object name lets each control be found by name, and returning w keeps creation and
    // naming in one expression.
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLineEdit *readout(const char *name, int width = 0)
{
    auto *box = named(new QLineEdit, name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    // A width of zero, the default, leaves the box's width to the layout.
    if (width > 0)
        box->setFixedWidth(width);
    return box;
}

QLabel *counter(const char *name)
{
    auto *label = named(new QLabel(QStringLiteral("0")), name);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(48);
    return label;
}

QLabel *caption(const QString &text)
{
    return new QLabel(text);
}

} // namespace

errform::errform(DriverEngine *engine, qint32 loopsperms, QWidget *parent)
    : QWidget(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("errform"));
    setWindowTitle(QStringLiteral("R63 pumpdriver v8.62    skipped commands"));
    // Shown at a client's request while its user may be typing elsewhere; a click gives it
    // the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // This must come before the setText calls below, because those use the widgets it creates.
    buildcontrols();
    setFixedSize(twipstopixels(WidthTwips), twipstopixels(HeightTwips));
    move(twipstopixels(LeftTwips), twipstopixels(TopTwips));

    versielabel->setText(QStringLiteral("ver 8.63, 2021"));
    showfastpol();
    showloopsperms(loopsperms);
    // Without an engine, the window shows "running" and hides the polls-off label.
    const bool frozen = m_engine && m_engine->dumpfreeze;
    runlabel->setText(frozen ? QStringLiteral("freezed") : QStringLiteral("running"));
    polsofflabel->setVisible(m_engine && m_engine->pollsoff);
}

void errform::buildcontrols()
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(fixed.pointSizeF() * 0.85);   // room for a whole log line

    Text1 = named(new QPlainTextEdit, "Text1");
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setFont(fixed);

    inbuftext = named(new QPlainTextEdit, "inbuftext");
    inbuftext->setReadOnly(true);
    inbuftext->setLineWrapMode(QPlainTextEdit::NoWrap);
    inbuftext->setFont(fixed);
    // The box is tall enough for three lines of the fixed font, plus 10 pixels.
    inbuftext->setFixedHeight(QFontMetrics(fixed).lineSpacing() * 3 + 10);
    outbuftext = named(new QLineEdit, "outbuftext");
    outbuftext->setReadOnly(true);
    outbuftext->setFont(fixed);
    comspeedbox = named(new QLineEdit, "comspeedbox");
    comspeedbox->setReadOnly(true);
    comspeedbox->setFont(fixed);

    reqnrlabel = counter("reqnrlabel");
    waitinglabel = counter("waitinglabel");
    initsbox = readout("initsbox", 56);
    portbox = readout("portbox", 56);
    fastpolbox = readout("fastpolbox", 34);
    polbox = readout("polbox", 34);
    slowpolbox = readout("slowpolbox", 34);

    polsofflabel = named(new QLabel(QStringLiteral("polls=OFF")), "polsofflabel");
    polsofflabel->setAlignment(Qt::AlignCenter);
    polsofflabel->setStyleSheet(QStringLiteral("color: white; background: rgb(200,0,0);"
                                               "font-weight: bold; padding: 2px;"));

    fastpolslider = named(new QSlider(Qt::Horizontal), "fastpolslider");
    fastpolslider->setRange(SliderMinMs, SliderMaxMs);
    // This is set before the valueChanged connection further down, so the initial value does not
    // call fastpolslider_Click. An engine interval outside 10 to 250 is clamped on the slider
    // only, not in the engine.
    fastpolslider->setValue(m_engine ? m_engine->LFpolltimer.interval() : DriverEngine::PollIntervalMs);
    fastpolslider->setPageStep(10);
    fastpolslider->setTickPosition(QSlider::TicksBelow);
    fastpolslider->setTickInterval(20);
    fastpollabel = named(new QLabel, "fastpollabel");
    fastpollabel->setMinimumWidth(80);

    sleeptimerlabel = named(new QLabel, "sleeptimerlabel");
    versielabel = named(new QLabel, "versielabel");
    versielabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    runlabel = named(new QLabel, "runlabel");
    runlabel->setStyleSheet(QStringLiteral("font-weight: bold;"));

    clearbutton = named(new QPushButton(QStringLiteral("clear")), "clearbutton");
    freezebutton = named(new QPushButton(QStringLiteral("freeze")), "freezebutton");
    makeerrorbutton = named(new QPushButton(QStringLiteral("make error")), "makeerrorbutton");
    resetinits = named(new QPushButton(QStringLiteral("reset inits")), "resetinits");
    connusersplusbutton = named(new QPushButton(QStringLiteral("+1")), "connusersplusbutton");
    connusersminbutton = named(new QPushButton(QStringLiteral("-1")), "connusersminbutton");
    for (QPushButton *b : {connusersplusbutton, connusersminbutton})
        b->setFixedWidth(36);

    // Right-hand column: queue and poll counters.
    auto *queue = new QGroupBox(QStringLiteral("queue"));
    auto *queuegrid = new QGridLayout(queue);
    queuegrid->addWidget(caption(QStringLiteral("reqnr")), 0, 0);
    queuegrid->addWidget(reqnrlabel, 0, 1);
    queuegrid->addWidget(caption(QStringLiteral("waiting")), 1, 0);
    queuegrid->addWidget(waitinglabel, 1, 1);
    queuegrid->addWidget(caption(QStringLiteral("inits")), 2, 0);
    queuegrid->addWidget(initsbox, 2, 1);

    auto *polls = new QGroupBox(QStringLiteral("polls"));
    auto *pollgrid = new QGridLayout(polls);
    pollgrid->addWidget(caption(QStringLiteral("port COM:")), 0, 0, 1, 2);
    pollgrid->addWidget(portbox, 0, 2, 1, 2, Qt::AlignRight);
    const QString listnames[] = {QStringLiteral("fast"), QStringLiteral("normal"),
                                 QStringLiteral("slow")};
    QLineEdit *listboxes[] = {fastpolbox, polbox, slowpolbox};
    // Column 0 holds the index caption. Each list takes one of columns 1 to 3, with its name in
    // row 1 and its index box in row 2.
    for (int i = 0; i < 3; ++i) {
        auto *name = caption(listnames[i]);
        name->setAlignment(Qt::AlignCenter);
        pollgrid->addWidget(name, 1, i + 1);
        pollgrid->addWidget(listboxes[i], 2, i + 1, Qt::AlignHCenter);
    }
    pollgrid->addWidget(caption(QStringLiteral("index")), 2, 0);
    pollgrid->addWidget(polsofflabel, 3, 0, 1, 4);

    auto *side = new QVBoxLayout;
    side->addWidget(queue);
    side->addWidget(polls);
    side->addStretch();

    auto *top = new QHBoxLayout;
    // Stretch 1 lets the log take all the width the side column leaves.
    top->addWidget(Text1, 1);
    top->addLayout(side);

    auto *traffic = new QGridLayout;
    traffic->addWidget(caption(QStringLiteral("in")), 0, 0, Qt::AlignTop);
    traffic->addWidget(inbuftext, 0, 1);
    traffic->addWidget(caption(QStringLiteral("out")), 1, 0);
    traffic->addWidget(outbuftext, 1, 1);
    traffic->addWidget(caption(QStringLiteral("commands/sec.")), 2, 0);
    traffic->addWidget(comspeedbox, 2, 1);

    auto *period = new QHBoxLayout;
    period->addWidget(fastpolslider, 1);
    period->addWidget(fastpollabel);

    auto *status = new QHBoxLayout;
    status->addWidget(runlabel);
    status->addSpacing(16);
    status->addWidget(sleeptimerlabel);
    status->addStretch();
    status->addWidget(versielabel);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {clearbutton, freezebutton, makeerrorbutton, resetinits})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(caption(QStringLiteral("clients")));
    buttons->addWidget(connusersplusbutton);
    buttons->addWidget(connusersminbutton);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(6);
    page->addLayout(top, 1);
    page->addLayout(traffic);
    page->addLayout(period);
    page->addLayout(status);
    page->addLayout(buttons);

    // valueChanged fires on every step while the slider is dragged, so the engine's poll interval
    // follows the slider as it moves.
    connect(fastpolslider, &QSlider::valueChanged, this, &errform::fastpolslider_Click);
    connect(clearbutton, &QPushButton::clicked, this, &errform::clearbutton_Click);
    connect(freezebutton, &QPushButton::clicked, this, &errform::freezebutton_Click);
    connect(makeerrorbutton, &QPushButton::clicked, this, &errform::makeerrorbutton_Click);
    connect(resetinits, &QPushButton::clicked, this, &errform::resetinits_Click);
    // While conuserschange is empty, as it is until connectwindows sets it, the +1 and -1 buttons
    // do nothing.
    connect(connusersplusbutton, &QPushButton::clicked, this, [this] {
        if (conuserschange)
            conuserschange(+1);
    });
    connect(connusersminbutton, &QPushButton::clicked, this, [this] {
        if (conuserschange)
            conuserschange(-1);
    });
}

void errform::addtext(const QString &text)
{
    // Lines are stored in m_log with CR LF ends; shown() converts only the text that goes into the
    // box.
    const QString line = text + QStringLiteral("\r\n");
    m_log += line;
    // Above LogLimit, only the last LogKeep characters of the log are kept and the box is reloaded
    // whole. Otherwise only the new line is inserted at the end, so the whole text is not reloaded
    // for every line.
    if (m_log.size() > LogLimit) {
        m_log = m_log.right(LogKeep);
        Text1->setPlainText(shown(m_log));
    } else {
        QTextCursor end = Text1->textCursor();
        end.movePosition(QTextCursor::End);
        end.insertText(shown(line));
    }
    // Scrolls to the newest line and back to the left edge, because the box never wraps.
    Text1->moveCursor(QTextCursor::End);
    Text1->ensureCursorVisible();
    Text1->horizontalScrollBar()->setValue(0);
}

void errform::showloopsperms(qint32 loopsperms)
{
    sleeptimerlabel->setText(QStringLiteral("1 ms = ") + QString::number(loopsperms));
}

void errform::showqueue(int reqnr, int waiting)
{
    // The values are stored even while the window is hidden. showEvent writes them into the labels
    // later, so a hidden window gets no label updates.
    m_reqnr = reqnr;
    m_waiting = waiting;
    if (isVisible()) {
        reqnrlabel->setNum(reqnr);
        waitinglabel->setNum(waiting);
    }
}

void errform::showcomspeed(const QString &text)
{
    m_comspeed = text;
    if (isVisible())
        comspeedbox->setText(text);
}

void errform::showEvent(QShowEvent *event)
{
    // Fills in the counters and speed text that showqueue and showcomspeed cached while the window
    // was hidden.
    QWidget::showEvent(event);
    reqnrlabel->setNum(m_reqnr);
    waitinglabel->setNum(m_waiting);
    comspeedbox->setText(m_comspeed);
}

void errform::showfastpol()
{
    // The number carries the blank of a positive number's sign.
    fastpollabel->setText(QStringLiteral("fastpol  ") + QString::number(fastpolslider->value()));
}

void errform::fastpolslider_Click()
{
    if (m_engine)
        m_engine->LFpolltimer.setInterval(fastpolslider->value());
    showfastpol();
}

void errform::clearbutton_Click()
{
    m_log.clear();
    Text1->clear();
}

void errform::freezebutton_Click()
{
    // With an engine, the freeze flag lives in the engine, which the constructor also reads.
    // Without one, m_frozen keeps the label toggling.
    bool frozen;
    if (m_engine)
        frozen = m_engine->dumpfreeze = !m_engine->dumpfreeze;
    else
        frozen = m_frozen = !m_frozen;
    runlabel->setText(frozen ? QStringLiteral("freezed") : QStringLiteral("running"));
}

void errform::makeerrorbutton_Click()
{
    // This only raises the engine's flag; nothing else happens here.
    if (m_engine)
        m_engine->makeerror = true;
}

void errform::resetinits_Click()
{
    // The box is set to 0 even when there is no engine.
    if (m_engine)
        m_engine->initcount = 0;
    initsbox->setText(QStringLiteral("0"));
}
