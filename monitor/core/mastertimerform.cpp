#include "mastertimerform.h"

#include "commands.h"
#include "masterscheduler.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace core {

namespace {

QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(90);
    l->setAutoFillBackground(true);
    return l;
}

} // namespace

Mastertimerform::Mastertimerform(QWidget *parent) : Form(parent)
{
    setWindowTitle(QStringLiteral("Master timer"));
    masterlooptijdlabel = valueLabel(this, "masterlooptijdlabel");
    looptijdlabel = valueLabel(this, "looptijdlabel");
    lblTimer = valueLabel(this, "lblTimer");
    showdripslabel = valueLabel(this, "showdripslabel");
    showdripslabel2 = valueLabel(this, "showdripslabel2");
    klepwolklabel = valueLabel(this, "klepwolklabel");
    klepwolklabel2 = valueLabel(this, "klepwolklabel2");
    mid29mslabel = valueLabel(this, "mid29mslabel");
    zerobutton = new QPushButton(QStringLiteral("zero"), this);
    zerobutton->setObjectName(QStringLiteral("zerobutton"));
    blokblockCheck = new QCheckBox(QStringLiteral("blokblock"), this);
    blokblockCheck->setObjectName(QStringLiteral("blokblockCheck"));
    plus16button = new QPushButton(QStringLiteral("+16"), this);
    plus16button->setObjectName(QStringLiteral("plus16button"));

    auto *grid = new QGridLayout(this);
    int row = 0;
    auto add = [&](const QString &caption, QWidget *value, QWidget *second = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(value, row, 1);
        if (second)
            grid->addWidget(second, row, 2);
        ++row;
    };
    add(QStringLiteral("largest pass gap"), masterlooptijdlabel);
    add(QStringLiteral("since start"), looptijdlabel);
    add(QStringLiteral("main tick"), lblTimer);
    add(QStringLiteral("drips"), showdripslabel, showdripslabel2);
    add(QStringLiteral("valve cloud"), klepwolklabel, klepwolklabel2);
    add(QStringLiteral("pump cycle (30 to 40)"), mid29mslabel);
    grid->addWidget(zerobutton, row, 0);
    grid->addWidget(blokblockCheck, row, 1);
    grid->addWidget(plus16button, row, 2);

    MASTERtimer.setTimerType(Qt::PreciseTimer);
    MASTERtimer.setInterval(PassMs);
    // The pass runs in the timer's own handler. A timer does not fire again while its handler
    // waits, so the pass first starts the timer anew (a new registration, free to fire): a task
    // that waits (or anything else inside the pass) does not stop every other task, the timer
    // goes on firing in such a wait and the passes nest, each task kept from running inside
    // itself. Every pass sets the timer to the next step at which a task is due. (Not through
    // the event queue: a posted pass costs the thread one more turn of its loop at every step.)
    connect(&MASTERtimer, &QTimer::timeout, this, &Mastertimerform::MASTERtimer_Timer);
    connect(zerobutton, &QPushButton::clicked, this, [this] {
        MasterScheduler::zero();
        showstatistics();
    });
    connect(blokblockCheck, &QCheckBox::clicked, this, [](bool ticked) {
        sendpumpcommand(ticked ? QStringLiteral("wm 48a 1") : QStringLiteral("wm 48a 0"));
    });
}

void Mastertimerform::Form_Load()
{
    SchedulerState &s = shared().scheduler;
    s.maintickon = false;
    s.timer8taskon = false;
    MasterScheduler::init();
    shared().hooks.wakescheduler = [form = QPointer<Mastertimerform>(this)] {
        if (form && form->MASTERtimer.isActive() && form->MASTERtimer.remainingTime() > 0)
            form->MASTERtimer.start(0);
    };
    MASTERtimer.start(PassMs);
}

void Mastertimerform::Form_Unload()
{
    MASTERtimer.stop();
    shared().hooks.wakescheduler = nullptr;
    blokblockCheck->setChecked(false);
}

void Mastertimerform::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    showstatistics();
}

void Mastertimerform::MASTERtimer_Timer()
{
    // While this pass runs the timer fires every 15 ms, so that a task that waits lets the
    // passes nest; a pass as short as most are is over before that. Started anew here, inside
    // its own handler, it may fire within this pass.
    MASTERtimer.start(PassMs);
    MasterScheduler::pass();
    if (isVisible())
        showstatistics();
    // Stopped or unloaded by the pass's own work: left so.
    if (MASTERtimer.isActive())
        MASTERtimer.start(MasterScheduler::msuntilnextpass());
}

void Mastertimerform::showstatistics()
{
    const SchedulerState &s = shared().scheduler;
    masterlooptijdlabel->setText(s.masterlooptijdlabel.text());
    looptijdlabel->setText(s.looptijdlabel.text());
    lblTimer->setText(s.lblTimer.text());
    showdripslabel->setText(s.showdripslabel.text());
    showdripslabel2->setText(s.showdripslabel2.text());
    klepwolklabel->setText(s.klepwolklabel.text());
    klepwolklabel2->setText(s.klepwolklabel2.text());
    mid29mslabel->setText(s.mid29mslabel);
    // Red-ish while the last drips gap is the largest so far, else the main window's background.
    QPalette p = palette();
    if (s.showdripslabellate)
        p.setColor(QPalette::Window, toQColor(rgb(255, 122, 122)));
    else if (shared().display.formbackcolour != 0)
        p.setColor(QPalette::Window, toQColor(shared().display.formbackcolour));
    showdripslabel->setPalette(p);
}

} // namespace core
