#include "busyform.h"

#include "sharedstate.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>

namespace core {

namespace {

constexpr int TwipsPerPixel = 15;
const char *const DesignText = "extracting files";

} // namespace

busyform::busyform(QWidget *parent) : Form(parent)
{
    // Borderless and kept out of the task bar. It only shows that the monitor is busy, also in
    // a start-up nobody asked for: it never takes the keys from where the user types.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("busy"));
    setFixedSize(3645 / TwipsPerPixel, 1050 / TwipsPerPixel);

    Frame1 = new QGroupBox(QStringLiteral("busy"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(6, 2, width() - 12, height() - 6);
    Label1 = new QLabel(QString::fromLatin1(DesignText), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 18, Frame1->width() - 16, 17);
    ProgressBar1 = new QProgressBar(Frame1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 38, Frame1->width() - 16, 16);
    ProgressBar1->setRange(0, Steps);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TickMs);
    connect(Timer1, &QTimer::timeout, this, &busyform::Timer1_Timer);
}

void busyform::Form_Load()
{
    m_counter = 0;
    ProgressBar1->setValue(ProgressBar1->minimum());
    shared().tools.busyformloaded = true;
    show();
    // In front of the window it tells about (without a window manager a shown window is not
    // stacked by itself); the offscreen platform stacks nothing.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    Timer1->start(TickMs);
}

void busyform::Timer1_Timer()
{
    ++m_counter;
    if (m_counter < ProgressBar1->maximum())
        ProgressBar1->setValue(m_counter);
}

void busyform::setLeftTop(int leftTwips, int topTwips)
{
    move(leftTwips / TwipsPerPixel, topTwips / TwipsPerPixel);
}

void busyform::Form_Unload()
{
    Timer1->stop();
    Timer1->setInterval(TickMs);
    m_counter = 0;
    ProgressBar1->setValue(0);
    Label1->setText(QString::fromLatin1(DesignText));
    shared().tools.busyformloaded = false;
}

busyform *busyformshow()
{
    const bool wasloaded = shared().forms.isLoaded(QStringLiteral("busyform"));
    busyform *b = shared().forms.touchAs<busyform>(QStringLiteral("busyform"));
    if (b && wasloaded)
        b->Form_Load();
    return b;
}

busyform *busyformlabel(const QString &text)
{
    busyform *b = shared().forms.touchAs<busyform>(QStringLiteral("busyform"));
    if (b)
        b->Label1->setText(text);
    return b;
}

void busyformunload()
{
    if (shared().tools.busyformloaded)
        shared().forms.unload(QStringLiteral("busyform"));
}

} // namespace core
