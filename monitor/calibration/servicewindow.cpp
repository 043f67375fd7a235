/*
 * Builds and refreshes the small "service" display. SensorBar draws one vertical bar, filled
 * upward from its minimum to its value. service lays out two such bars with their marker labels,
 * texts and button at fixed pixel places. showstate then copies core::shared().service into them:
 * bar ranges, values and heights, marker tops, the heater caption and colour, and the two
 * temperature texts. It runs on load, on every show and, once the form is loaded, after each pump
 * reply. Closing only hides the window, and a maximise request is undone.
 */
#include "servicewindow.h"

#include "followreplies.h"
#include "frmpump.h"

#include "sharedstate.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace calibration {

namespace {

// Client area in pixels; the bars stand where the design has them (its scale is pixels).
// Wide enough for a window manager's title bar to show "service" beside its buttons.
constexpr int Width = 160;
// A 2-pixel margin on each side: 2 + 156 + 2 = 160.
constexpr int Full = Width - 4;          // a line across the window
constexpr int Right = 56;                // the column right of the bars
// The right column runs to a 2-pixel margin: 160 - 56 - 2 = 102 pixels.
constexpr int RightWidth = Width - Right - 2;
constexpr int Height = 472;
constexpr int BarLeft = 20;
constexpr int BarWidth = 9;

// Parents, names and places any widget in one call; from here on the parent owns the widget, so
// the callers' bare new needs no delete.
template <class W>
W *put(W *w, QWidget *parent, const char *name, int left, int top, int width, int height)
{
    w->setParent(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(left, top, width, height);
    return w;
}

QLabel *label(QWidget *parent, const char *name, const char *text, int left, int top, int width, int height,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = put(new QLabel(QString::fromLatin1(text)), parent, name, left, top, width, height);
    l->setAlignment(align);
    // Only labels taller than one text line (more than 16 pixels) wrap, so the 26-pixel captions
    // take two lines.
    l->setWordWrap(height > 16);
    return l;
}

QLineEdit *textbox(QWidget *parent, const char *name, int left, int top, int width)
{
    // A display-only box: frameless, read-only and out of the focus chain, showing "0" until
    // showstate writes the shared text.
    auto *t = put(new QLineEdit(QStringLiteral("0")), parent, name, left, top, width, 18);
    t->setFrame(false);
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
    return t;
}

} // namespace

SensorBar::SensorBar(QWidget *parent) : QWidget(parent) {}

void SensorBar::setRange(double min, double max)
{
    // An unchanged range returns early, and so does an unchanged value in setValue, so the
    // frequent refresh repaints only when something moved.
    if (min == m_min && max == m_max)
        return;
    m_min = min;
    m_max = max;
    update();
}

void SensorBar::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

double SensorBar::fraction() const
{
    // An empty or inverted range, or a NaN or infinite value, gives an empty bar. Otherwise the
    // result is clamped: with range 0 to 100, a value of 25 gives 0.25, 150 gives 1 and -10 gives
    // 0.
    if (!(m_max > m_min) || !std::isfinite(m_value))
        return 0;
    return std::clamp((m_value - m_min) / (m_max - m_min), 0.0, 1.0);
}

void SensorBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // One pixel is taken off the right and bottom so the outline drawn last stays inside the
    // widget.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, palette().color(QPalette::Base));
    // The top border line stays free. In a 160-pixel bar r is 159 high, so a fraction of 0.25
    // fills lround(0.25 * 158) = 40 pixels, up from the bottom border.
    const int filled = int(std::lround(fraction() * (r.height() - 1)));
    if (filled > 0)
        p.fillRect(QRect(r.left() + 1, r.bottom() - filled, r.width() - 1, filled), palette().color(QPalette::Highlight));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r);
}

service::service(QWidget *parent) : core::Form(parent)
{
    setWindowTitle(QStringLiteral("service"));
    setescapecloses(true);
    // A tool window (no task-bar entry) with a fixed border and no minimise or maximise button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
    setFixedSize(Width, Height);

    Label10 = label(this, "Label10", "TMB sensor     =  Thermal Moisture Barier", 2, 2, Full, 26);
    Label2 = label(this, "Label2", "internal sensor mounted in pumphead", 2, 28, Full, 26);
    BarPA1 = put(new SensorBar, this, "BarPA1", BarLeft, 56, BarWidth, 160);
    // The markers start at top 0; showstate moves them to their tops from the shared state, and
    // moves the bars the same way.
    lblTMBhotW = label(this, "lblTMBhotW", "--", 2, 0, 17, 13, Qt::AlignRight | Qt::AlignVCenter);
    lblTMBhotC = label(this, "lblTMBhotC", "--", 30, 0, 17, 13);
    lblTMBcoldW = label(this, "lblTMBcoldW", "--.", 2, 0, 17, 13, Qt::AlignRight | Qt::AlignVCenter);
    lblTMBcoldC = label(this, "lblTMBcoldC", ".--", 30, 0, 17, 13);
    tmblabel0gr = label(this, "tmblabel0gr", "--0", 30, 100, 24, 13);
    txtTMB = textbox(this, "txtTMB", Right, 96, RightWidth);
    TMBonLabel = label(this, "TMBonLabel", "heat ON", Right, 120, RightWidth, 16, Qt::AlignCenter);
    TMBonLabel->setAutoFillBackground(true);
    Label9 = label(this, "Label9", "Low Level sensors below in dewar", 2, 220, Full, 26);
    Label9->setToolTip(QStringLiteral("sensor to determine low LN2 level"));
    BarPA0 = put(new SensorBar, this, "BarPA0", BarLeft, 256, BarWidth, 184);
    lblVessPresW = label(this, "lblVessPresW", "--", 2, 0, 17, 13, Qt::AlignRight | Qt::AlignVCenter);
    lblVessPresC = label(this, "lblVessPresC", "--", 30, 0, 17, 13);
    lblVessPresHotW = label(this, "lblVessPresHotW", "--", 2, 0, 17, 13, Qt::AlignRight | Qt::AlignVCenter);
    lblVessPresHotC = label(this, "lblVessPresHotC", "--", 30, 0, 17, 13);
    vesslabel0gr = label(this, "vesslabel0gr", "--170 C", 30, 380, 50, 13);
    Label1 = label(this, "Label1", "--200 C", 30, 427, 50, 13);
    txtVessel = textbox(this, "txtVessel", Right, 270, RightWidth);
    Label3 = label(this, "Label3", "internal sensor set  mounted 5 cm from bottom dewar", Right, 296, RightWidth, 64,
                   Qt::AlignLeft | Qt::AlignTop);
    calibratebutton = put(new QPushButton(QStringLiteral("settings / options")), this, "calibratebutton", 2, 446, Full, 23);
    connect(calibratebutton, &QPushButton::clicked, this, [this] { calibratebutton_Click(); });

    core::followreplies(this, [this] {
        // Replies can arrive before Form_Load, so the refresh waits until the form is loaded.
        if (isLoaded())
            showstate();
    });
}

void service::Form_Load()
{
    core::SharedState &s = core::shared();
    if (const mainwindow::frmPump *main = mainwindow::frmPump::instance())
        setWindowIcon(main->windowIcon());
    // The ranges go into the shared state, not into the bars, so showstate applies them with
    // everything else. BarPA0's minimum is 1.5 times barpa1min: -200 gives -300.
    s.service.BarPA0.min = 1.5 * s.display.barpa1min;
    s.service.BarPA1.min = s.display.barpa1min;
    s.service.BarPA0.max = s.display.barpa0max;
    s.service.BarPA1.max = s.display.barpa1max;
    showstate();
}

void service::placemarker(QLabel *marker, double top, double height)
{
    // Only the vertical place changes; the column and width set in the constructor stay.
    // Fractional tops and heights are rounded to whole pixels.
    marker->setGeometry(marker->x(), int(std::lround(top)), marker->width(), int(std::lround(height)));
}

void service::showstate()
{
    const core::ServiceState &st = core::shared().service;
    const auto bar = [](SensorBar *b, const core::BarState &s) {
        b->setRange(s.min, s.max);
        b->setValue(s.value);
        b->setGeometry(b->x(), int(std::lround(s.top)), b->width(), int(std::lround(s.height)));
    };
    bar(BarPA0, st.BarPA0);
    bar(BarPA1, st.BarPA1);
    const double h = st.markerheight;
    placemarker(lblVessPresC, st.lblVessPresC, h);
    placemarker(lblVessPresW, st.lblVessPresW, h);
    placemarker(lblVessPresHotC, st.lblVessPresHotC, h);
    placemarker(lblVessPresHotW, st.lblVessPresHotW, h);
    placemarker(lblTMBhotC, st.lblTMBhotC, h);
    placemarker(lblTMBhotW, st.lblTMBhotW, h);
    placemarker(lblTMBcoldC, st.lblTMBcoldC, h);
    placemarker(lblTMBcoldW, st.lblTMBcoldW, h);
    TMBonLabel->setText(st.TMBonLabel);
    // The Window colour set here shows only because the constructor turned on autofill for this
    // label.
    QPalette p = TMBonLabel->palette();
    p.setColor(QPalette::Window, core::toQColor(st.TMBonLabelback));
    TMBonLabel->setPalette(p);
    // A text box is rewritten only when its text differs from the shared one.
    if (txtVessel->text() != st.txtVessel)
        txtVessel->setText(st.txtVessel);
    if (txtTMB->text() != st.txtTMB)
        txtTMB->setText(st.txtTMB);
}

void service::Form_Resize()
{
    // The window keeps its size: a maximise request puts it back.
    if (windowState() & Qt::WindowMaximized)
        setWindowState(windowState() & ~Qt::WindowMaximized);
}

void service::calibratebutton_Click()
{
    if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
        main->Servicebutton_Click();
}

void service::changeEvent(QEvent *event)
{
    core::Form::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void service::showEvent(QShowEvent *event)
{
    core::Form::showEvent(event);
    if (const mainwindow::frmPump *main = mainwindow::frmPump::instance()) {
        // Both native windows must exist before the main window can be made this window's
        // transient parent.
        if (windowHandle() && main->windowHandle())
            windowHandle()->setTransientParent(main->windowHandle());
    }
    showstate();
}

void service::closeEvent(QCloseEvent *event)
{
    // Closing hides the window; it unloads only while the program closes down.
    if (core::shared().link.closingdown) {
        // During shutdown the close is accepted, so the form can unload.
        event->accept();
        return;
    }
    event->ignore();
    hide();
}

void registerServiceDisplay(core::WindowRegistry &forms)
{
    // The factory makes a new window each time the registry loads "service".
    forms.registerWindow(QStringLiteral("service"), [] { return new service; });
}

} // namespace calibration
