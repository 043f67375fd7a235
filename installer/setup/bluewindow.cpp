/*
 * Draws the blue working screen: a large bold italic title over a word-wrapped status line, both
 * white on a transparent background so that paintEvent's gradient shows behind them. setStatus
 * repaints and runs pending events, so each new step shows while the work holds this thread;
 * unattended reads one environment variable.
 */
#include "bluewindow.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace installer {

BlueWindow::BlueWindow(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    QFont big = font();
    big.setPointSize(28);
    big.setBold(true);
    big.setItalic(true);
    titleLabel->setFont(big);
    QFont medium = font();
    medium.setPointSize(12);
    statusLabel->setFont(medium);
    statusLabel->setWordWrap(true);
    for (QLabel *l : {titleLabel, statusLabel})
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->addWidget(titleLabel);
    layout->addSpacing(40);
    layout->addWidget(statusLabel);
    layout->addStretch(1);
}

void BlueWindow::showFull()
{
    // Without a window manager to maximise it, the window takes the screen itself.
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
}

void BlueWindow::setTitle(const QString &title)
{
    setWindowTitle(title);
    titleLabel->setText(title);
}

void BlueWindow::setStatus(const QString &status)
{
    statusLabel->setText(status);
    // repaint paints at once, where update would wait for an event loop that the busy thread never
    // reaches.
    if (isVisible())
        repaint();
    QCoreApplication::processEvents();
}

void BlueWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The gradient spans the current height, from bright blue at the top to dark blue at the
    // bottom, so it stretches on resize.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0, 0, 255));
    g.setColorAt(1, QColor(0, 0, 40));
    p.fillRect(rect(), g);
}

bool unattended()
{
    // Only the exact value "1" counts; "true", "yes" or an unset variable mean attended.
    return qEnvironmentVariable("BREVOK_SETUP_UNATTENDED") == QLatin1String("1");
}

} // namespace installer
