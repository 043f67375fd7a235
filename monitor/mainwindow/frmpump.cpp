#include "frmpump.h"

#include "commporttestform.h"
#include "settingsscript.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mainwindow {

namespace {

template <class W>
W *named(QWidget *parent, const QString &name)
{
    auto *w = new W(parent);
    w->setObjectName(name);
    return w;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, const QString &tip = QString())
{
    auto *b = named<QPushButton>(parent, name);
    b->setText(caption);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QLineEdit *textbox(QWidget *parent, const QString &name, bool readOnly = true)
{
    auto *t = named<QLineEdit>(parent, name);
    t->setReadOnly(readOnly);
    return t;
}

QProgressBar *bar(QWidget *parent, const QString &name)
{
    auto *b = named<QProgressBar>(parent, name);
    b->setOrientation(Qt::Vertical);
    b->setTextVisible(false);
    b->setFixedWidth(14);
    b->setMinimumHeight(120);
    return b;
}

} // namespace

frmPump::frmPump(QWidget *parent) : core::Form(parent)
{
    buildControls();
    VerzetFocustimer.setSingleShot(true);
    VerzetFocustimer.setInterval(500);
    connect(&VerzetFocustimer, &QTimer::timeout, this, &frmPump::VerzetFocustimer_Timer);
    connect(comportbox, &QComboBox::currentIndexChanged, this, [this] { comportbox_Click(); });
    connect(comportlabelbox, &QLineEdit::textEdited, this, [this] { comportlabelbox_Change(); });
    comportlabelbox->installEventFilter(this);
    connect(autorecordcheck, &QCheckBox::clicked, this, [this] { autorecordcheck_Click(); });
    connect(testportbutton, &QPushButton::clicked, this, [this] { testportbutton_Click(); });
    for (qint16 n : {1, 2})
        connect(settingbutton[std::size_t(n)], &QPushButton::clicked, this, [this, n] { core::runsettingsfile(n, settingbutton[std::size_t(n)]); });
}

frmPump::~frmPump() = default;

frmPump *frmPump::instance()
{
    return qobject_cast<frmPump *>(core::shared().forms.loaded(QStringLiteral("frmPump")));
}

void frmPump::buildControls()
{
    setWindowTitle(QStringLiteral("Brevok Monitor Program"));

    // Pump information.
    Text3 = named<QPlainTextEdit>(this, QStringLiteral("Text3"));
    Text3->setReadOnly(true);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setPlainText(QStringLiteral("starting up, please wait\r\nor select COM port"));
    Text3->setFixedSize(330, 120);
    Text3->setAutoFillBackground(true);
    PumpInfoBox = named<QPlainTextEdit>(this, QStringLiteral("PumpInfoBox"));
    PumpInfoBox->setReadOnly(true);
    PumpInfoBox->setFixedSize(330, 48);
    PumpInfoBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // COM port corner.
    comportlabelbox = textbox(this, QStringLiteral("comportlabelbox"), false);
    comportlabelbox->setFrame(false);
    comportlabelbox->setText(QStringLiteral("com. port    not found"));
    comportlabelbox->setFixedWidth(130);
    comportbox = named<QComboBox>(this, QStringLiteral("comportbox"));
    comportbox->setFixedWidth(60);
    combusylabel = named<QLabel>(this, QStringLiteral("combusylabel"));
    combusylabel->setText(QStringLiteral(".."));
    combusylabel->setMinimumWidth(150);

    // Communication warnings.
    nocommlabel[0] = named<QLabel>(this, QStringLiteral("nocommlabel(0)"));
    nocommlabel[0]->setText(QStringLiteral("NO communication 000"));
    nocommlabel[0]->setAutoFillBackground(true);
    nocommlabel[0]->setFixedWidth(121);
    nocommlabel[0]->hide();
    nocommlabel[1] = named<QLabel>(this, QStringLiteral("nocommlabel(1)"));
    nocommlabel[1]->setFixedWidth(30);
    for (int i = 0; i < 2; ++i) {
        txtWarning[std::size_t(i)] = textbox(this, QStringLiteral("txtWarning(%1)").arg(i));
        txtWarning[std::size_t(i)]->hide();
    }

    // Sensor and flow texts.
    txtSens1 = textbox(this, QStringLiteral("txtSens1"));
    txtSens2 = textbox(this, QStringLiteral("txtSens2"));
    txtFlowP = textbox(this, QStringLiteral("txtFlowP"), false);
    txtTemp = textbox(this, QStringLiteral("txtTemp"));
    totalflowlabel = named<QLabel>(this, QStringLiteral("totalflowlabel"));
    feedingheightlabel = named<QLabel>(this, QStringLiteral("feedingheightlabel"));
    feedingheightlabel->setText(QStringLiteral("?"));

    // Buttons.
    for (int i = 1; i <= 2; ++i) {
        settingbutton[std::size_t(i)] = button(this, QStringLiteral("settingbutton(%1)").arg(i), QStringLiteral("setting%1").arg(i));
        settingbutton[std::size_t(i)]->hide();
    }
    settingbutton[0] = nullptr;
    Servicebutton = button(this, QStringLiteral("Servicebutton"), QStringLiteral("service settings"));
    Servicebutton->hide();
    editTDbutton = button(this, QStringLiteral("editTDbutton"), QStringLiteral("PID view"),
                          QStringLiteral("view and edit PID settings"));
    testportbutton = button(this, QStringLiteral("testportbutton"), QStringLiteral("test port"));
    autorecordcheck = named<QCheckBox>(this, QStringLiteral("autorecordcheck"));
    autorecordcheck->setText(QStringLiteral("datalog"));
    busyframe = named<QFrame>(this, QStringLiteral("busyframe"));
    busyframe->setFrameShape(QFrame::Box);
    updatedelaylabel22 = named<QLabel>(busyframe, QStringLiteral("updatedelaylabel22"));
    portinitslabel = named<QLabel>(busyframe, QStringLiteral("portinitslabel"));
    auto *busyLayout = new QHBoxLayout(busyframe);
    busyLayout->addWidget(new QLabel(QStringLiteral("busy"), busyframe));
    busyLayout->addWidget(updatedelaylabel22, 1);
    busyLayout->addWidget(portinitslabel);

    // Bars.
    BarMain = bar(this, QStringLiteral("BarMain"));
    BarExtra = bar(this, QStringLiteral("BarExtra"));
    BarPOTm = bar(this, QStringLiteral("BarPOTm"));
    BarPA8 = bar(this, QStringLiteral("BarPA8"));
    BarPA4 = bar(this, QStringLiteral("BarPA4"));
    BarPA5 = bar(this, QStringLiteral("BarPA5"));
    BarPA5direct = bar(this, QStringLiteral("BarPA5direct"));
    BarPA6 = bar(this, QStringLiteral("BarPA6"));

    // Plain arrangement: information and port on the left, values and bars on the right.
    auto *left = new QVBoxLayout;
    auto *info = new QGroupBox(QStringLiteral("Pump information"), this);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(Text3);
    infoLayout->addWidget(PumpInfoBox);
    left->addWidget(info);
    auto *port = new QHBoxLayout;
    port->addWidget(comportlabelbox);
    port->addWidget(comportbox);
    port->addWidget(combusylabel, 1);
    left->addLayout(port);
    auto *comm = new QHBoxLayout;
    comm->addWidget(nocommlabel[0]);
    comm->addWidget(nocommlabel[1]);
    comm->addStretch(1);
    left->addLayout(comm);
    left->addWidget(txtWarning[0]);
    left->addWidget(txtWarning[1]);
    auto *buttons = new QGridLayout;
    buttons->addWidget(Servicebutton, 0, 0);
    buttons->addWidget(editTDbutton, 0, 1);
    buttons->addWidget(testportbutton, 0, 2);
    buttons->addWidget(settingbutton[1], 1, 0);
    buttons->addWidget(settingbutton[2], 1, 1);
    buttons->addWidget(autorecordcheck, 1, 2);
    left->addLayout(buttons);
    left->addWidget(busyframe);
    left->addStretch(1);

    auto *values = new QGridLayout;
    int row = 0;
    auto addValue = [&](const QString &caption, QWidget *w) {
        values->addWidget(new QLabel(caption, this), row, 0);
        values->addWidget(w, row, 1);
        ++row;
    };
    addValue(QStringLiteral("sensor 1"), txtSens1);
    addValue(QStringLiteral("sensor 2"), txtSens2);
    addValue(QStringLiteral("flow"), txtFlowP);
    addValue(QStringLiteral("total flow"), totalflowlabel);
    addValue(QStringLiteral("temperature"), txtTemp);
    addValue(QStringLiteral("feeding height"), feedingheightlabel);
    auto *bars = new QHBoxLayout;
    for (QProgressBar *b : {BarMain, BarExtra, BarPOTm, BarPA8, BarPA4, BarPA5, BarPA5direct, BarPA6})
        bars->addWidget(b);
    bars->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addLayout(values);
    right->addLayout(bars);
    right->addStretch(1);

    auto *top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right, 1);
}

commporttestform *frmPump::porttest()
{
    return core::shared().forms.touchAs<commporttestform>(QStringLiteral("commporttestform"));
}

platform::Answer frmPump::box(const QString &text, const QString &title, platform::Buttons buttons)
{
    if (core::shared().frmPump.watchdogporttest) {
        if (commporttestform *log = porttest())
            log->textadd(text + QStringLiteral("\r\n"));
        return buttons == platform::Buttons::Ok ? platform::Answer::Ok : platform::Answer::Cancel;
    }
    return platform::dialogs().message(text, title, buttons);
}

void frmPump::closeEvent(QCloseEvent *event)
{
    // Form_Unload: closing the main window always ends the program.
    event->ignore();
    Form_Terminate();
}

void frmPump::changeEvent(QEvent *event)
{
    core::Form::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

bool frmPump::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == comportlabelbox && event->type() == QEvent::FocusOut)
        comportlabelbox_LostFocus();
    return core::Form::eventFilter(watched, event);
}

} // namespace mainwindow
