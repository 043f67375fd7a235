// The strip chart of page 1: one step per run of the master scheduler's chart task, the check
// box that switches the task, and the two cursor lines with the window's keys (which also step
// the pages with Ctrl+Tab).
#include "facsetform.h"

#include "factorylogic.h"
#include "masterscheduler.h"

#include "tabstrips.h"

#include "commands.h"
#include "driverlink.h"
#include "masterscheduler.h"
#include "pumpdriver.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <cmath>
#include <optional>

namespace factory {

namespace {

std::optional<int> chartboxnumber(const QLineEdit *box)
{
    bool ok = false;
    const double v = box->text().trimmed().toDouble(&ok);
    if (!ok || v < -32768 || v > 32767)
        return std::nullopt;
    return int(std::nearbyint(v));
}

std::optional<QVariant> driverread(core::Expected<QVariant> v)
{
    if (!v.ok() || !v->isValid())
        return std::nullopt;
    return *v;
}

} // namespace

void facsetform::timer8ONcheck_Click()
{
    core::SharedState &s = core::shared();
    s.facsetform.timer8ONcheck = timer8ONcheck->isChecked();
    if (timer8ONcheck->isChecked()) {
        // Due at the scheduler's next pass: on its own clock, which a step of the PC's time of
        // day does not move.
        s.scheduler.Timer8Timertijdsec = core::MasterScheduler::clock();
        s.scheduler.timer8taskon = true;
        core::MasterScheduler::wake();
    } else {
        s.scheduler.timer8taskon = false;
    }
}

void facsetform::Timer8_Timer()
{
    core::SharedState &s = core::shared();
    const core::FacsetformState &f = s.facsetform;
    // 1., 2. The step has begun; the period for the steps after the next.
    timer8label->setText(QStringLiteral("timer8ON"));
    s.scheduler.timer8interval = chartinterval(timer8slider->value());
    // 3. A pending ping holds the chart.
    if (s.link.pingpending)
        return;
    // 4., 5. Cursors off while the traces move; the next reading of the pressure bytes.
    Pic1->cursorline->Visible = false;
    Pic1->cursorline2->Visible = false;
    core::sendpumpcommand(QStringLiteral("rm 433 4"));

    // 6., 7. Heater and the three readings.
    core::PumpDriver *d = core::driver();
    if (d) {
        if (const std::optional<QVariant> heater = driverread(d->PumpRegister(regHeaterValue)))
            heaterlabel->setText(QLocale().toString(std::round(heater->toDouble() / 255.0 * 1000.0) / 10.0, 'f', 1) + QLatin1Char('%'));
        if (const std::optional<QVariant> flow = driverread(d->PumpRegister(regFLgewenst)))
            flwantbox->setText(flow->toString());
        if (const std::optional<QVariant> press = driverread(d->ADC(snPresINT, rsInt)))
            pressbox->setText(press->toString());
    }
    rawbox->setText(QString::number(f.rawpress));

    // 8., 9. Heights; one that cannot be computed shows empty and is drawn at the top.
    const int s1 = Slider1->value();
    const int s3 = Slider3->value();
    const std::optional<int> flowv = chartboxnumber(flwantbox), pressv = chartboxnumber(pressbox), rawv = chartboxnumber(rawbox);
    const std::optional<int> flow = flowv ? std::optional<int>(flowheight(*flowv, s1, s3)) : std::nullopt;
    const std::optional<int> press = pressv ? std::optional<int>(pressureheight(*pressv, s1)) : std::nullopt;
    const std::optional<int> raw = rawv ? std::optional<int>(rawheight(*rawv, s1, s3)) : std::nullopt;
    std::optional<int> pid;
    if (d) {
        if (const std::optional<QVariant> main = driverread(d->ADC(snMain, rsInt))) {
            bool ok = false;
            const int count = main->toInt(&ok);
            if (ok)
                pid = pidheight(count, s.PIDform.setpointinsteps);
        }
    }
    const auto text = [](std::optional<int> v) { return v ? QString::number(*v) : QString(); };
    flwantlabel->setText(text(flow));
    presslabel->setText(text(press));
    rawpresslabel->setText(text(raw));

    // 10., 11. Scroll left by one; the newest segments join the previous newest value.
    struct Moved {
        ChartPicture::Trace *trace;
        int y;
    };
    const Moved traces[] = {{&Pic1->flwantlijn, flow.value_or(0)},
                            {&Pic1->PIDcopylijn, flow ? *flow + 30 : 0},
                            {&Pic1->pressline, press.value_or(0)},
                            {&Pic1->zeroflowline, raw ? *raw + 60 : 0},
                            {&Pic1->Lein, pid.value_or(0)}};
    constexpr std::size_t last = ChartPicture::Segments - 1;
    for (const Moved &m : traces) {
        ChartPicture::Trace &t = *m.trace;
        for (std::size_t i = 0; i < last; ++i) {
            t[i]->Y1 = t[i + 1]->Y1;
            t[i]->Y2 = t[i + 1]->Y2;
        }
        t[last]->Y1 = t[last - 1]->Y2;
        t[last]->Y2 = m.y;
    }

    // 12., 13. The pressure bytes.
    const int fraction = f.PressFraction.toInt();
    pressfraclabel->setText(pressfractiontext(f.fineheatcounter.toInt(), fraction));
    part3label->setText(part3text(f.PresWWnu, fraction));

    // 14., 15. Done, and the time since the previous step.
    timer8label->setText(QStringLiteral("timer8off"));
    timer8label->repaint();
    const double now = core::MasterScheduler::clock();
    eventtimelabel->setText(QString::number(std::llround((now - LastEventtime) * 1000.0)));
    eventtimelabel->repaint();
    LastEventtime = now;

    // 16. Cursors back.
    Pic1->cursorline->Visible = true;
    Pic1->cursorline2->Visible = true;
    Pic1->update();
}

void facsetform::Pic1_MouseDown(Qt::MouseButton, int, int y)
{
    Cursery = qint16(y);
    Pic1->cursorline->Y1 = Pic1->cursorline->Y2 = Cursery;
    Pic1->cursorline2->Y1 = Pic1->cursorline2->Y2 = Cursery - 30;
    Pic1->update();
}

void facsetform::Form_KeyDown(int keycode)
{
    if (keycode == 40)
        ++Cursery;
    else if (keycode == 38)
        --Cursery;
    Pic1->cursorline->Y1 = Pic1->cursorline->Y2 = Cursery;
    Pic1->cursorline2->Y1 = Pic1->cursorline2->Y2 = Cursery - 30;
    Pic1->update();
}

void facsetform::keyPressEvent(QKeyEvent *event)
{
    // The key's code as the window gives it (arrow up 38, arrow down 40), with its name.
    keylabel->setText(keylabeltext(event->key()));
    // Esc closes the window, as it closes the prompts: the way out without a window manager's
    // close box; what was typed into its boxes comes back with it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        putaway();
        return;
    }
    Form_KeyDown(windowskeycode(event->key()));
    // Ctrl+Tab reaches the window from whichever control has the focus.
    if (!mainwindow::ctrltab(TabStrip1->tabs, event))
        FacsetformBase::keyPressEvent(event);
}

} // namespace factory
