/*
 * Builds the end-test window's widgets, passes the operator's actions to the end-test procedures
 * and copies the shared endtestform state into the widgets in refresh. Each button runs its
 * procedure and then refresh, and changes made on the state side come in through the state's
 * onchange hook, which also calls refresh. While refresh writes the widgets, m_refreshing makes
 * the checkbox and slider handlers ignore the signals it causes, so the state is not written back.
 * The log view is filled from the state's log text in steps, tracked by m_logshown. Closing the
 * window ends the test, Form_Load starts one, and the window itself outlives both.
 */
#include "endtestform.h"

#include "endtest.h"

#include "pswform.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>

namespace pid {

namespace {

// Layout sizes are given in twips and turned into pixels by truncating integer division: px(13305)
// is 887 and px(5865) is 391, which gives the fixed window size set below.
constexpr int TwipsPerPixel = 15;
constexpr int px(int twips) { return twips / TwipsPerPixel; }

// Parents, names and places a widget in one expression and returns the same pointer, so a member
// can be assigned where its widget is made.
template <class W>
W *named(W *w, const char *name, QWidget *parent, int x, int y, int width, int height)
{
    w->setParent(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}

// Labels made here are kept only by their parent, have a fixed height of 16 px and default to a
// width of 90 px.
QLabel *caption(QWidget *parent, const QString &text, int x, int y, int width = 90)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, width, 16);
    return l;
}

// Every nozzle and dewar box shares this 34 x 19 px size and grey background.
QLineEdit *greybox(const char *name, QWidget *parent, int x, int y)
{
    auto *b = named(new QLineEdit, name, parent, x, y, 34, 19);
    b->setStyleSheet(QStringLiteral("background: rgb(224, 224, 224)"));
    return b;
}

// Writes only when the text differs, so a box the operator is typing in keeps its cursor and undo
// history, because setText would reset both; the blocker keeps the write from emitting text-change
// signals.
void settext(QLineEdit *box, const QString &text)
{
    if (box->text() != text) {
        const QSignalBlocker b(box);
        box->setText(text);
    }
}

} // namespace

endtestform::endtestform(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("End test form"));
    setescapecloses(true);
    setFixedSize(px(13305), px(5865));
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    // The small type of the bench's forms: every caption fits its control.
    setFont(QFont(QStringLiteral("DejaVu Sans"), 8));

    // The log view is read-only and never wraps, so each log line stays on one row and can be
    // scrolled sideways; showlog fills it.
    Text1 = named(new QPlainTextEdit, "Text1", this, px(6120), px(240), px(7095), px(4695));
    Text1->setReadOnly(true);
    Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSize(8);
    Text1->setFont(mono);

    auto *nozzle = named(new QGroupBox(QStringLiteral("nozzle calibration")), "nozzleframe", this, 6, 8, 174, 300);
    caption(nozzle, QStringLiteral("3 cm empty"), 8, 24);
    caption(nozzle, QStringLiteral("14 cm level"), 8, 48);
    caption(nozzle, QStringLiteral("full dewar"), 8, 72);
    NozzEmptybox = greybox("NozzEmptybox", nozzle, 96, 22);
    Nozzmidbox = greybox("Nozzmidbox", nozzle, 96, 46);
    NozzFullbox = greybox("NozzFullbox", nozzle, 96, 70);
    caption(nozzle, QStringLiteral("now"), 8, 98);
    nowlabel = named(new QLabel(QStringLiteral("--")), "nowlabel", nozzle, 100, 98, 60, 16);
    verhoogbutton = named(new QPushButton(QStringLiteral("+")), "verhoogbutton", nozzle, 8, 122, 36, 24);
    verlaagbutton = named(new QPushButton(QStringLiteral("-/-")), "verlaagbutton", nozzle, 48, 122, 36, 24);
    verhooglabel = named(new QLabel(QStringLiteral("0")), "verhooglabel", nozzle, 90, 126, 24, 16);
    writenozzvaluesbutton = named(new QPushButton(QStringLiteral("write")), "writenozzvaluesbutton", nozzle, 112, 122, 52, 24);
    lockzerofowlcheck = named(new QCheckBox(QStringLiteral("lock zeroflow during run")), "lockzerofowlcheck", nozzle, 6, 156, 166, 20);
    enablecheck = named(new QCheckBox(QStringLiteral("enable auto correction")), "enablecheck", nozzle, 6, 178, 166, 20);
    sampletimeSlider = named(new QSlider(Qt::Horizontal), "sampletimeSlider", nozzle, 8, 210, 156, 20);
    // Same 40..120 range as setsampletimeSlider. The start value of 100 matches the label's
    // initial text until the first refresh sets both from the state.
    sampletimeSlider->setRange(40, 120);
    sampletimeSlider->setValue(100);
    sampletimelabel = named(new QLabel(QStringLiteral("correct every 100 sec")), "sampletimelabel", nozzle, 8, 232, 156, 16);
    restartbutton = named(new QPushButton(QStringLiteral("restart")), "restartbutton", nozzle, 8, 264, 72, 24);

    statuslabel = named(new QLabel, "statuslabel", this, px(2760), 8, 206, 18);
    statuslabel->setStyleSheet(QStringLiteral("background: rgb(0, 255, 0)"));
    // Hidden until the state sets statuslabelvisible.
    statuslabel->hide();
    progseclabel = named(new QLabel(QStringLiteral("-")), "progseclabel", this, px(2760), 28, 60, 16);
    clearprogshapebutton = named(new QPushButton(QStringLiteral("clear")), "clearprogshapebutton", this, 340, 24, 50, 22);
    // The width comes from the state in refresh. The height is px(45) + 3, that is 3 + 3 = 6 px.
    progressShape = named(new QFrame, "progressShape", this, px(2760), px(720), px(2055), px(45) + 3);
    progressShape->setFrameShape(QFrame::Box);
    progressShape->setLineWidth(3);

    startfllabel = named(new QLabel(QStringLiteral("ZeroFlow now")), "startfllabel", this, px(2760), 64, 96, 16);
    startzeroflowlabel = named(new QLabel(QStringLiteral("--")), "startzeroflowlabel", this, 290, 64, 96, 16);
    runpreslabel = named(new QLabel(QStringLiteral("runpress = ")), "runpreslabel", this, px(2760), 84, 200, 16);
    lastcorrlabel = named(new QLabel(QStringLiteral("lastcorr = 0")), "lastcorrlabel", this, px(2760), 104, 200, 16);
    caption(this, QStringLiteral("InjecBoost"), px(2760), 128);
    boostavarlabel = named(new QLabel(QStringLiteral("-")), "boostavarlabel", this, 290, 128, 96, 16);
    caption(this, QStringLiteral("-190dev"), px(2760), 148);
    tempavarlabel = named(new QLabel(QStringLiteral("-")), "tempavarlabel", this, 290, 148, 96, 16);

    auto *boost = named(new QGroupBox(QStringLiteral("beginboost")), "beginboostframe", this, px(2760), 176, 210, 96);
    caption(boost, QStringLiteral("now"), 164, 20, 40);
    caption(boost, QStringLiteral("auto"), 8, 42, 40);
    caption(boost, QStringLiteral("single"), 8, 66, 40);
    dewaremptyboxR = greybox("dewaremptyboxR", boost, 50, 40);
    dewarmidboxR = greybox("dewarmidboxR", boost, 88, 40);
    dewarfullboxR = greybox("dewarfullboxR", boost, 126, 40);
    dewaremptyboxS = greybox("dewaremptyboxS", boost, 50, 64);
    dewarmidboxS = greybox("dewarmidboxS", boost, 88, 64);
    dewarfullboxS = greybox("dewarfullboxS", boost, 126, 64);
    for (QLineEdit *b : {dewaremptyboxR, dewarmidboxR, dewarfullboxR, dewaremptyboxS, dewarmidboxS, dewarfullboxS})
        b->setReadOnly(true);
    autocalnow = named(new QLabel(QStringLiteral("--")), "autocalnow", boost, 166, 42, 40, 16);
    singlcalnow = named(new QLabel(QStringLiteral("--")), "singlcalnow", boost, 166, 66, 40, 16);

    // The operator's actions; the boxes' edits go into the state as typed.
    connect(verhoogbutton, &QPushButton::clicked, this, [this] { verhoogbutton_Click(); refresh(); });
    connect(verlaagbutton, &QPushButton::clicked, this, [this] { verlaagbutton_Click(); refresh(); });
    connect(writenozzvaluesbutton, &QPushButton::clicked, this, [this] { writenozzvaluesbutton_Click(); refresh(); });
    // Restart only runs Form_Load, which starts the test again through endtestload and then
    // refreshes; endtestterminate is not called first.
    connect(restartbutton, &QPushButton::clicked, this, [this] { Form_Load(); });
    connect(clearprogshapebutton, &QPushButton::clicked, this, [this] {
        // Zero width makes refresh hide the progress shape.
        core::shared().endtestform.progressShapewidth = 0;
        refresh();
    });
    connect(lockzerofowlcheck, &QCheckBox::toggled, this, [this](bool on) {
        // refresh's setChecked emits toggled. Without this check the handler would call
        // setlockzerofowlcheck again and re-enter refresh.
        if (!m_refreshing) {
            setlockzerofowlcheck(on);
            refresh();
        }
    });
    connect(enablecheck, &QCheckBox::toggled, this, [this](bool on) {
        // Written straight into the state, with no procedure and no refresh.
        if (!m_refreshing)
            core::shared().endtestform.enablecheck = on;
    });
    connect(sampletimeSlider, &QSlider::valueChanged, this, [this](int v) {
        if (!m_refreshing) {
            setsampletimeSlider(v);
            refresh();
        }
    });
    // Pairs each nozzle box with its field in the state. textEdited fires only on the operator's
    // edits and not on refresh's setText, so typed text goes into the state without a refresh, and
    // the state's text and the box stay equal.
    const std::pair<QLineEdit *, QString core::EndtestformState::*> boxes[] = {
        {NozzEmptybox, &core::EndtestformState::NozzEmptybox},
        {Nozzmidbox, &core::EndtestformState::Nozzmidbox},
        {NozzFullbox, &core::EndtestformState::NozzFullbox},
    };
    for (const auto &[box, field] : boxes) {
        // The member pointer is copied into the lambda because boxes is a local array that ends
        // with the constructor.
        connect(box, &QLineEdit::textEdited, this, [field = field](const QString &t) {
            core::shared().endtestform.*field = t;
        });
    }
    // Changes made on the state side reach the window through this hook. The destructor clears it
    // so the state no longer calls into a destroyed window.
    core::shared().endtestform.onchange = [this] { refresh(); };
}

endtestform::~endtestform()
{
    if (core::shared().endtestform.onchange)
        core::shared().endtestform.onchange = nullptr;
}

void endtestform::Form_Load()
{
    endtestload();
    refresh();
}

// The count of shown log characters and the view are reset together, so the next showlog rewrites
// the whole log instead of appending to text that is gone.
void endtestform::Form_Unload()
{
    endtestterminate();
    m_logshown = 0;
    Text1->clear();
}

void endtestform::closeEvent(QCloseEvent *event)
{
    // Closing ends the test; the window lives on for the next one.
    endtestterminate();
    // Text1 is not cleared here, so the old log stays on view until the next showlog.
    event->accept();
}

// Shows the state's log text. When the log has grown and the view already holds its earlier part,
// only the new tail is inserted. For example, with 120 characters shown and 150 in the log,
// characters 120..149 are appended. A log that shrank, as with a new test, or a view that is empty
// gets a full rewrite. Carriage returns are stripped so CR LF line ends show as single line
// breaks.
void endtestform::showlog()
{
    const QString &log = core::shared().endtestform.Text1;
    QScrollBar *bar = Text1->verticalScrollBar();
    // The view follows new lines only when the operator was already scrolled to the bottom;
    // otherwise their scroll position is kept.
    const bool atend = bar->value() == bar->maximum();
    if (log.size() >= m_logshown && Text1->document()->characterCount() > 0 && m_logshown > 0) {
        if (log.size() == m_logshown)
            return;
        QTextCursor c(Text1->document());
        c.movePosition(QTextCursor::End);
        c.insertText(log.mid(m_logshown).remove(QLatin1Char('\r')));
    } else {
        Text1->setPlainText(QString(log).remove(QLatin1Char('\r')));
    }
    m_logshown = log.size();
    if (atend)
        bar->setValue(bar->maximum());
}

void endtestform::refresh()
{
    const core::EndtestformState &e = core::shared().endtestform;
    // The guard stays set through every widget write below, because setChecked and setValue emit
    // the signals the constructor's handlers test.
    m_refreshing = true;
    showlog();
    settext(NozzEmptybox, e.NozzEmptybox);
    settext(Nozzmidbox, e.Nozzmidbox);
    settext(NozzFullbox, e.NozzFullbox);
    settext(dewaremptyboxR, e.dewaremptyboxR);
    settext(dewarmidboxR, e.dewarmidboxR);
    settext(dewarfullboxR, e.dewarfullboxR);
    settext(dewaremptyboxS, e.dewaremptyboxS);
    settext(dewarmidboxS, e.dewarmidboxS);
    settext(dewarfullboxS, e.dewarfullboxS);
    // An empty state field shows as "--" on these three labels.
    nowlabel->setText(e.nowlabel.isEmpty() ? QStringLiteral("--") : e.nowlabel);
    autocalnow->setText(e.autocalnow.isEmpty() ? QStringLiteral("--") : e.autocalnow);
    singlcalnow->setText(e.singlcalnow.isEmpty() ? QStringLiteral("--") : e.singlcalnow);
    verhooglabel->setText(e.verhooglabel);
    writenozzvaluesbutton->setText(e.writenozzvaluesbutton);
    lockzerofowlcheck->setChecked(e.lockzerofowlcheck);
    enablecheck->setChecked(e.enablecheck);
    sampletimeSlider->setValue(e.sampletimeSlider);
    sampletimelabel->setText(e.sampletimelabel);
    // Converts the state's width in twips to pixels and clamps negative values to 0; for example,
    // 3000 twips gives 200 px. A width of 0 or less hides the shape.
    progressShape->setFixedWidth(std::max(0, int(e.progressShapewidth / TwipsPerPixel)));
    progressShape->setVisible(e.progressShapewidth > 0);
    progseclabel->setText(e.progseclabel);
    statuslabel->setText(e.statuslabel);
    statuslabel->setVisible(e.statuslabelvisible);
    startzeroflowlabel->setText(e.startzeroflowlabel);
    startfllabel->setText(e.startfllabel);
    runpreslabel->setText(e.runpreslabel);
    lastcorrlabel->setText(e.lastcorrlabel);
    boostavarlabel->setText(e.boostavarlabel);
    tempavarlabel->setText(e.tempavarlabel);
    m_refreshing = false;
}

void registerEndtestWindow(core::WindowRegistry &forms)
{
    // Registered under "endtestform", the same name Mainloop checks for visibility before it runs
    // the end-test tick.
    forms.registerWindow(QStringLiteral("endtestform"), [] { return new endtestform; });
    // The gate's code 79 (nozzle calibrate): shown, not modal, and started once more.
    core::setgatefunction(79, [] { showendtest(); });
}

} // namespace pid
