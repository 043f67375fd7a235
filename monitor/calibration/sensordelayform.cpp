/*
 * Builds the sensor-delay window in code with fixed pixel geometry. It mirrors
 * core::shared().sensordelayform into its sliders and labels on each pump reply and on show. It
 * writes the stored delay and rate to the pump. A user's slider move goes to the state's setters,
 * while m_showing stops showstate's own setValue calls from echoing back. Focus on a slider holds
 * refresh item 3, and the write releases it after its bar animation. Activation places the window
 * beside the main window unless the user moved it, then rebuilds the explanatory texts from mode,
 * model and graph set point.
 */
#include "sensordelayform.h"

#include "followreplies.h"
#include "frmpump.h"

#include "commands.h"
#include "gating.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "windowplace.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStringList>

namespace calibration {

namespace {

// The texts are built with CR LF endings, which shownlines turns into label lines.
const QString LineEnd = QStringLiteral("\r\n");

template <class W>
W *putcontrol(W *w, QWidget *parent, const char *name, int left, int top, int width, int height)
{
    // Setting the parent makes Qt's parent-child ownership delete the control with the window. The
    // template returns the concrete type, so callers keep it without casts.
    w->setParent(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel *delaylabel(QWidget *parent, const char *name, const QString &text, int left, int top, int width, int height)
{
    auto *l = putcontrol(new QLabel(text), parent, name, left, top, width, height);
    // Labels taller than 18 pixels wrap and align to the top. Single-line labels are centred
    // vertically.
    l->setWordWrap(height > 18);
    l->setAlignment(Qt::AlignLeft | (height > 18 ? Qt::AlignTop : Qt::AlignVCenter));
    return l;
}

// A grey box with a border, as the pump's values are shown.
QLabel *greybox(QWidget *parent, const char *name, int left, int top)
{
    auto *l = putcontrol(new QLabel, parent, name, left, top, 40, 20);
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    l->setPalette(p);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QSlider *slider(QWidget *parent, const char *name, int min, int max, int value, int left, int top)
{
    auto *s = putcontrol(new QSlider(Qt::Horizontal), parent, name, left, top, 200, 22);
    s->setRange(min, max);
    s->setValue(value);
    s->setTickPosition(QSlider::TicksBelow);
    // Ranges wider than 10 get a tick every 10. Example: the delay slider's 2–100 gets a tick
    // every 10, the rate slider's 1–5 one per step.
    s->setTickInterval(max - min > 10 ? 10 : 1);
    return s;
}

QString shownlines(const QString &text)
{
    QString t = text;
    t.replace(LineEnd, QStringLiteral("\n"));
    // Example: "a\r\nb\r\n" becomes "a\nb". Only one trailing newline is dropped, so the label
    // gets no empty last line.
    return t.endsWith(QLatin1Char('\n')) ? t.chopped(1) : t;
}

QString hex(qint32 v)
{
    // Lower-case hexadecimal without padding. Example: 15 gives "f" and 100 gives "64".
    return QString::number(v, 16);
}

} // namespace

SensorDelayTexts sensordelaytexts(qint16 mode, bool ISM23orISM25, qint16 graphsetpoint)
{
    SensorDelayTexts t;
    qint32 s = 0;
    // The frame shows in modes 2 to 5 or on ISM23/ISM25 models. Otherwise s stays 0, so the hidden
    // texts read "below 0".
    if (!(mode >= 2 && mode <= 5) && !ISM23orISM25) {
        t.framevisible = false;
        t.sensslabel = QStringLiteral("No delayed sensor is used in this working mode ");
    } else {
        t.framevisible = true;
        t.framecaption = mode == 3 ? QStringLiteral("delay extra sensor") : QStringLiteral("delay main sensor");
        s = graphsetpoint;
    }
    QString p = QStringLiteral("the sensor is");
    // Modes 21 and 5 always get the plural wording and the "delay sensors" caption, whether the
    // frame is shown or not.
    if (mode == 21 || mode == 5) {
        t.framecaption = QStringLiteral("delay sensors");
        p = QStringLiteral("both sensors are");
    }
    const QString sp = QString::number(s);
    t.Label49 = QStringLiteral("time before <") + sp + QStringLiteral(" sensor stops filling ");
    t.Label1 = QStringLiteral("During filling, this delay time will delay the sensor switching with this number of seconds") + LineEnd
               + QStringLiteral("During the time ") + p + QStringLiteral(" below ") + sp
               + QStringLiteral(", it will squeeze also the flowrate. (flow allowed xx%)") + LineEnd
               + QStringLiteral("If the sensor temperature rises again to above ") + sp
               + QStringLiteral(", the delay time will start over, and the flowrate will increase slowly again. ") + LineEnd
               + QStringLiteral("This mechanism ensures that at the end of the filling process the flowrate becomes lower, and "
                                "that slowly the last part of the filling is done, so that the sensor is solidly under the LN2 "
                                "level before switching OFF. ")
               + LineEnd;
    t.Label2 = QStringLiteral("defaults:") + LineEnd + QStringLiteral("for larger applications, 15-30 seconds, decrease rate 2") + LineEnd
               + QStringLiteral("for small applications, 60-100 seconds, decrease rate 2") + LineEnd;
    return t;
}

QStringList sensordelaycommands(qint32 t, qint32 r, qint16 firmwareversion)
{
    // The delay goes both to EEPROM ("we 7c") and to RAM ("wm 217"). Example: version 754 sends
    // only these two commands, while version 0 or 755 and above send four.
    QStringList c = {QStringLiteral("we 7c ") + hex(t), QStringLiteral("wm 217 ") + hex(t)};
    // Below 7.55 the pump has no decrease rate.
    if (firmwareversion == 0 || firmwareversion >= 755)
        c << QStringLiteral("we 7d ") + hex(r) << QStringLiteral("wm 218 ") + hex(r);
    return c;
}

sensordelayform::sensordelayform(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("Sensor delay"));
    setescapecloses(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    // Fixed at 276 by 362 pixels.
    setFixedSize(4140 / 15, 5430 / 15);

    // The no-delay text lies under the frame: it is seen when the frame is hidden.
    sensslabel = delaylabel(this, "sensslabel", QString(), 4, 2, 268, 152);
    sensslabel->setAlignment(Qt::AlignCenter);
    Framezesnulacht = putcontrol(new QGroupBox(QStringLiteral("delay")), this, "Framezesnulacht", 4, 2, 268, 152);
    Framezesnulacht->setAutoFillBackground(true);   // covers the no-delay text while shown
    QWidget *f = Framezesnulacht;
    // This text is replaced by showtexts on every activation.
    Label49 = delaylabel(f, "Label49", QStringLiteral("time before <-191 sensor stops filling "), 8, 18, 182, 20);
    tijd192label = greybox(f, "tijd192label", 194, 18);
    Label50 = delaylabel(f, "Label50", QStringLiteral("sec"), 238, 18, 24, 20);
    tijd192slider = slider(f, "tijd192slider", 2, 100, 5, 8, 42);
    tijd192slidervaluelabel = delaylabel(f, "tijd192slidervaluelabel", QString(), 214, 42, 40, 20);
    Label3 = delaylabel(f, "Label3", QStringLiteral("decrease rate    x 1,5% /sec"), 8, 70, 182, 20);
    decrateLabel = greybox(f, "decrateLabel", 194, 70);
    DecRateSlider = slider(f, "DecRateSlider", 1, 5, 1, 8, 94);
    decrate192slidervaluelabel = delaylabel(f, "decrate192slidervaluelabel", QString(), 214, 94, 40, 20);
    writetijd192button = putcontrol(new QPushButton(QStringLiteral("write in pump")), f, "writetijd192button", 8, 122, 252, 24);
    Label1 = delaylabel(this, "Label1", QString(), 6, 160, 264, 150);
    Label2 = delaylabel(this, "Label2", QString(), 6, 314, 264, 44);

    // Filtered only to catch FocusIn, which holds the refresh.
    for (QSlider *s : {tijd192slider, DecRateSlider})
        s->installEventFilter(this);
    connect(tijd192slider, &QSlider::valueChanged, this, [this](int v) {
        // Skipped while showstate copies the state into the slider, so the state's setter does not
        // run again with its own value.
        if (m_showing)
            return;
        core::shared().sensordelayform.settijd192slider(v);
        tijd192slider_Change();
    });
    connect(DecRateSlider, &QSlider::valueChanged, this, [this](int v) {
        if (m_showing)
            return;
        core::shared().sensordelayform.setDecRateSlider(v);
        DecRateSlider_Change();
    });
    connect(writetijd192button, &QPushButton::clicked, this, [this] { writetijd192button_Click(); });
    // Every pump reply refreshes a loaded window, whether it is visible or not.
    core::followreplies(this, [this] {
        if (isLoaded())
            showstate();
    });
}

void sensordelayform::Form_Unload()
{
    // The next load places the window beside the main window again.
    m_placed = false;
}

void sensordelayform::Form_Load()
{
    if (const mainwindow::frmPump *main = mainwindow::frmPump::instance())
        setWindowIcon(main->windowIcon());
    // Runs before showstate, which reads the firmware version.
    core::applyfirmwarefeatures();
    showstate();
}

void sensordelayform::Form_Activate()
{
    // Beside the main window at its first show, and again only while it stands where it was
    // put: a window the user dragged elsewhere stays there when activated or shown again. (Its
    // frame tells nothing here: a window manager that has not framed it yet at this moment, as
    // on a busy machine, is no proof that nobody can drag it.)
    if (!m_placed || pos() == m_placedat) {
        if (const mainwindow::frmPump *main = mainwindow::frmPump::instance())
            move(main->x() + mainwindow::twips(1200), main->y() + mainwindow::twips(200));
        platform::keeponscreen(this);
        // Recorded after keeponscreen, so the comparison above sees the position the window
        // actually got.
        m_placedat = pos();
    }
    m_placed = true;
    showtexts();
}

void sensordelayform::showtexts()
{
    const core::SharedState &s = core::shared();
    const SensorDelayTexts t = sensordelaytexts(s.frmPump.PUMPINGMOODE, s.frmPump.ISM23 || s.frmPump.ISM25,
                                                s.GraphicsForm2.graphsetpoint);
    Framezesnulacht->setVisible(t.framevisible);
    // The no-delay text changes only while it can be seen.
    if (!t.framevisible)
        sensslabel->setText(t.sensslabel);
    // An empty caption leaves the frame's previous title.
    if (!t.framecaption.isEmpty())
        Framezesnulacht->setTitle(t.framecaption);
    Label49->setText(t.Label49);
    Label1->setText(shownlines(t.Label1));
    Label2->setText(shownlines(t.Label2));
}

void sensordelayform::showstate()
{
    const core::SharedState &s = core::shared();
    const core::SensordelayformState &st = s.sensordelayform;
    {
        // The guard on m_showing keeps the valueChanged handlers from writing these values back
        // into the state.
        const core::ScopedGuard quiet(m_showing);
        tijd192slider->setValue(st.tijd192slider.value);
        DecRateSlider->setValue(st.DecRateSlider.value);
    }
    tijd192label->setText(st.tijd192label);
    decrateLabel->setText(st.decrateLabel);
    tijd192slidervaluelabel->setText(st.tijd192slidervaluelabel);
    decrate192slidervaluelabel->setText(st.decrate192slidervaluelabel);
    // The pump's report decides, except that firmware below 7.55 has no rate to show, nor
    // does a pump whose version is not known (yet, or again).
    const bool rate = s.pump.firmwareversion >= 755;
    decrateLabel->setVisible(st.decrateLabelvisible && rate);
    DecRateSlider->setVisible(st.DecRateSlidervisible && rate);
    Label3->setVisible(st.Label3visible && rate);
    // Its texts follow the pump shown (another mode or pump, its set point read) while it is
    // open, not only when it is activated.
    if (isVisible())
        showtexts();
}

void sensordelayform::tijd192slider_GotFocus()
{
    // Only a completed write releases item 3.
    core::holdrefresh(3);
}

void sensordelayform::DecRateSlider_GotFocus()
{
    core::holdrefresh(3);
}

void sensordelayform::tijd192slider_Change()
{
    // The state's setter has shown the value and held item 3.
    tijd192slidervaluelabel->setText(core::shared().sensordelayform.tijd192slidervaluelabel);
}

void sensordelayform::DecRateSlider_Change()
{
    decrate192slidervaluelabel->setText(core::shared().sensordelayform.decrate192slidervaluelabel);
}

void sensordelayform::writetijd192button_Click()
{
    core::SharedState &s = core::shared();
    const core::SensordelayformState &st = s.sensordelayform;
    // Values come from the shared state, not from the widgets, and each command goes through
    // sendpumpcommand in order.
    for (const QString &c : sensordelaycommands(st.tijd192slider.value, st.DecRateSlider.value, s.pump.firmwareversion))
        core::sendpumpcommand(c);
    // The QPointer detects the button being destroyed during a wait. If that happens the method
    // returns without restoring the caption or releasing refresh.
    const QPointer<QPushButton> b(writetijd192button);
    const QString saved = b->text();
    QString caption = QStringLiteral("|");
    b->setText(caption);
    // The caption grows from one bar to ten, which takes nine waits.
    while (caption.size() < 10) {
        core::waittenth();
        if (!b)
            return;
        caption.prepend(QLatin1Char('|'));
        b->setText(caption);
    }
    b->setText(saved);
    // Releases the hold taken when a slider got focus.
    core::releaserefresh(3);
}

void sensordelayform::showEvent(QShowEvent *event)
{
    core::Form::showEvent(event);
    // Placement and texts come first, then the values.
    Form_Activate();
    showstate();
}

void sensordelayform::changeEvent(QEvent *event)
{
    core::Form::changeEvent(event);
    // Runs only when the window becomes active, not when it loses activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void sensordelayform::closeEvent(QCloseEvent *event)
{
    // Outside shutdown, closing only hides the window, so it stays loaded and keeps following
    // replies.
    if (core::shared().link.closingdown) {
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

bool sensordelayform::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == tijd192slider)
            tijd192slider_GotFocus();
        else if (watched == DecRateSlider)
            DecRateSlider_GotFocus();
    }
    // The filter never consumes an event; it only observes focus.
    return core::Form::eventFilter(watched, event);
}

} // namespace calibration
