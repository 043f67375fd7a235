/*
 * Shows the "Energy settings" dialog and sends six power requests, each setting a timeout to
 * never. Form_Load picks one of two paths. When energyformdone is already true, the window was
 * opened by hand: it shows the text for the manual case, plus the Automatic check box on an ISM26
 * pump. Otherwise it runs the automatic step, unless the marker file exists. The check box writes
 * or deletes that marker. energyformautomatic and energyformbyhand are the entry points, and the
 * order in which they set energyformdone decides which path Form_Load takes.
 */
#include "energyform.h"

#include "sharedstate.h"

#include "clock.h"
#include "paths.h"
#include "powersettings.h"
#include "windowplace.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace core {

namespace {

// Converts the twips used for the window size, so 4230 by 3570 becomes 282 by 238 pixels.
constexpr int TwipsPerPx = 15;
const char *const AutomaticHeading =
    "All energy sleep settings will be set to NEVER mode at each start of this Brevok program, or can be set NOW. ";

// The monitor, standby and disk timeouts, each on mains (AC) and battery (DC) power.
const platform::PowerSetting NeverSettings[] = {
    platform::PowerSetting::MonitorTimeoutAC, platform::PowerSetting::MonitorTimeoutDC,
    platform::PowerSetting::StandbyTimeoutAC, platform::PowerSetting::StandbyTimeoutDC,
    platform::PowerSetting::DiskTimeoutAC,    platform::PowerSetting::DiskTimeoutDC,
};

// Makes a word-wrapped, top-left aligned label. The constructor sets its real height afterwards.
QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(geometry);
    return l;
}

// Signals are blocked so that setting the box from code does not count as a user change.
void setAutomatic(QCheckBox *box, bool on)
{
    const QSignalBlocker block(box);
    box->setChecked(on);
    box->setText(on ? QStringLiteral("Automatic") : QStringLiteral("NOT Automatic"));
}

} // namespace

Energyform::Energyform(QWidget *parent) : Form(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Energy settings"));
    setFixedSize(4230 / TwipsPerPx, 3570 / TwipsPerPx);
    // Leaves an 8-pixel margin on each side.
    const int w = width() - 16;

    // The labels stacked at the height their texts need (Label1 for the longer of its two texts).
    Label1 = label(this, "Label1", QString::fromLatin1(AutomaticHeading), QRect(8, 4, w, 0));
    Label2 = label(this, "Label2",
                   QStringLiteral("This is needed because when this computer goes into SLEEP mode, RS232 "
                                  "connection will be lost and datalogging will stop."),
                   QRect(8, 0, w, 0));
    Label3 = label(this, "Label3",
                   QStringLiteral("When this on your computer fails, please set all 4 energy settings to NEVER by hand."),
                   QRect(8, 0, w, 0));
    Label4 = label(this, "Label4",
                   QStringLiteral("Energy settings are probably in your desktop's settings, under 'Power' "
                                  "(blank screen and automatic suspend)."),
                   QRect(8, 0, w, 0));
    // Each label gets the height its wrapped text needs at width w, plus a 4-pixel gap.
    int y = 4;
    for (QLabel *l : {Label1, Label2, Label3, Label4}) {
        const int h = l->heightForWidth(w);
        l->setGeometry(8, y, w, h);
        y += h + 4;
    }
    // Label1 was measured with the longer automatic heading so the space is reserved, and
    // Form_Load sets the real text.
    Label1->clear();
    NEVERsetButton = new QPushButton(QStringLiteral("set energys to NEVER (6x)"), this);
    NEVERsetButton->setObjectName(QStringLiteral("NEVERsetButton"));
    NEVERsetButton->setGeometry(8, y, 170, 26);
    quitbutton = new QPushButton(QStringLiteral("Quit for now"), this);
    quitbutton->setObjectName(QStringLiteral("quitbutton"));
    // Ends at width minus 8, matching the left margin: 184 plus (width minus 192).
    quitbutton->setGeometry(184, y, width() - 192, 26);
    AutoCheck = new QCheckBox(QStringLiteral("NOT Automatic"), this);
    AutoCheck->setObjectName(QStringLiteral("AutoCheck"));
    AutoCheck->setGeometry(8, y + 28, w, 20);
    // A font with taller lines (a desktop's Noto) stacks the texts lower: the window grows with them.
    if (AutoCheck->geometry().bottom() + 6 > height())
        setFixedSize(width(), AutoCheck->geometry().bottom() + 6);

    connect(NEVERsetButton, &QPushButton::clicked, this, [this] { NEVERsetButton_Click(); });
    connect(quitbutton, &QPushButton::clicked, this, [this] { quitbutton_Click(); });
    connect(AutoCheck, &QCheckBox::clicked, this, [this] { AutoCheck_Click(); });
}

void Energyform::Form_Load()
{
    ToolState &t = shared().tools;
    const bool marker = QFile::exists(energymarkerpath());
    AutoCheck->hide();
    // energyformbyhand sets this flag before showing the window, and an earlier automatic run that
    // finished also leaves it set.
    if (t.energyformdone) {
        // Opened by hand: the choice of the automatic run only for the pump that has one.
        if (shared().frmPump.ISM26) {
            setAutomatic(AutoCheck, !marker);
            AutoCheck->show();
        }
        Label1->setText(QStringLiteral("All WIndows energy sleep settings can be set here to NEVER mode "));
        return;
    }
    Label1->setText(QString::fromLatin1(AutomaticHeading));
    // With the marker present, the automatic run counts as done and no requests are sent.
    if (marker) {
        t.energyformdone = true;
        return;
    }
    const qint64 start = platform::clock().monotonicMs();
    // energyformdone is still false here, so the click handler does not hide the window.
    NEVERsetButton_Click();
    // If the six requests took longer than SlowStartMs (5000 ms), energyformdone stays false.
    // energyformautomatic then keeps the window loaded, with Automatic ticked, for the user to
    // see.
    if (platform::clock().monotonicMs() - start > SlowStartMs) {
        t.energyformdone = false;
        setAutomatic(AutoCheck, true);
        AutoCheck->show();
    } else {
        t.energyformdone = true;
    }
}

void Energyform::Form_Unload()
{
    // Clearing Label1 and unticking the box leaves a later load to set them again.
    Label1->clear();
    setAutomatic(AutoCheck, false);
    AutoCheck->show();
}

void Energyform::NEVERsetButton_Click()
{
    for (platform::PowerSetting setting : NeverSettings) {
        // A request that cannot be started is skipped; the labels tell the user what to do.
        platform::power().setNever(setting);
        repaint();
    }
    // The window hides only on the manual path or when a run has finished, never in the middle of
    // the automatic step.
    if (shared().tools.energyformdone)
        hide();
}

void Energyform::AutoCheck_Click()
{
    const QString path = energymarkerpath();
    // Ticking Automatic deletes the marker so the automatic run happens again; unticking writes
    // the marker, which switches the run off.
    if (AutoCheck->isChecked()) {
        AutoCheck->setText(QStringLiteral("Automatic"));
        QFile::remove(path);
    } else {
        AutoCheck->setText(QStringLiteral("NOT Automatic"));
        QFile marker(path);
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
            marker.write("no automatic energy settings\r\n");
    }
}

void Energyform::quitbutton_Click()
{
    hide();
}

QString energymarkerpath()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("EnergyQueryOFF.txt"));
}

void energyformautomatic()
{
    // touch can return null, and then nothing is shown.
    Form *f = shared().forms.touch(QStringLiteral("Energyform"));
    if (!f)
        return;
    f->show();
    // energyformdone is set by Form_Load, which runs on show, so the unload follows a fast
    // automatic run.
    if (shared().tools.energyformdone)
        shared().forms.unload(QStringLiteral("Energyform"));
}

void energyformbyhand()
{
    // The flag is set before the window loads so that Form_Load takes the by-hand path.
    shared().tools.energyformdone = true;
    if (Form *f = shared().forms.touch(QStringLiteral("Energyform"))) {
        f->show();
        platform::bringtofront(f);
    }
}

} // namespace core
