// The factory window's change handlings and procedures that work on its state: the dewar and
// nozzle calibration boxes, the valve supply box, and the nozzle time tables' decoders. They
// run whether the window exists, is loaded or is shown.

#include "commands.h"
#include "handlerhelpers.h"
#include "refreshscheduler.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <cmath>
#include <optional>

namespace core {

namespace {

// A calibration box of item 13: a changed text holds the item.
void calibrationbox(QString &box, const QString &text)
{
    if (box == text)
        return;
    box = text;
    holdrefresh(13);
}

// The first words of a time-table reply (little-endian); nothing when a byte of them is
// missing, so that a short reply changes no box.
std::optional<std::array<qint32, 8>> tablewords(std::size_t count = 8)
{
    const auto &b = shared().replies.replybytes;
    std::array<qint32, 8> w{};
    for (std::size_t r = 0; r < count; ++r) {
        if (b[2 * r + 1] < 0 || b[2 * r + 2] < 0)
            return std::nullopt;
        w[r] = b[2 * r + 1] + 256 * b[2 * r + 2];
    }
    return w;
}

// A table's byte line: each row's low and high byte, "," between them, ",    " between rows.
QString byteline(const std::array<QString, 8> &boxes)
{
    QStringList rows;
    for (const QString &box : boxes) {
        const qint64 n = qint64(std::nearbyint(valoftext(box)));
        rows << QString::number(n & 0xFF) + QLatin1Char(',') + QString::number((n & ~qint64(0xFF)) / 256);
    }
    return rows.join(QStringLiteral(",    "));
}

} // namespace

void FacsetformState::setdewaremptyboxR(const QString &text) { calibrationbox(dewaremptyboxR, text); }
void FacsetformState::setdewaremptyboxS(const QString &text) { calibrationbox(dewaremptyboxS, text); }
void FacsetformState::setNozzEmptybox(const QString &text) { calibrationbox(NozzEmptybox, text); }
void FacsetformState::setdewarfullboxR(const QString &text) { calibrationbox(dewarfullboxR, text); }
void FacsetformState::setdewarfullboxS(const QString &text) { calibrationbox(dewarfullboxS, text); }
void FacsetformState::setNozzFullbox(const QString &text) { calibrationbox(NozzFullbox, text); }
void FacsetformState::setfeedingheihtCorrbox(const QString &text) { calibrationbox(feedingheihtCorrbox, text); }
void FacsetformState::setnozzCalbox(const QString &text) { calibrationbox(nozzCalbox, text); }
void FacsetformState::setmultiheadbox(const QString &text) { calibrationbox(multiheadbox, text); }

void FacsetformState::setvalve12vcheck(bool ticked)
{
    if (valve12vcheck == ticked)
        return;
    valve12vcheck = ticked;
    valve12vcheckcaption = ticked ? QStringLiteral("24V") : QStringLiteral("12V");
    if (blockvalve12vcheck)
        return;
    const QString v = hexlower(ticked ? Valve24V : Valve12V);
    sendpumpcommand(QStringLiteral("wm 474 ") + v);
    waitbusy(0.4f);
    sendpumpcommand(QStringLiteral("we 1f3 ") + v);
}

namespace {

// A set-point slider's change: the page counts as touched; argon keeps it at 25 or above.
Status setsetpointslider(FacsetformState::SetpointSlider &slider, qint32 v)
{
    if (!slider.accepts(v))
        return invalidPropertyValue();
    if (slider.value == v)
        return {};
    SharedState &s = shared();
    slider.value = v;
    s.facsetform.BlokSendrmTeller = 0;
    if (s.pump.mediumtype == 1 && slider.value < 25 && slider.accepts(25))
        slider.value = 25;
    return {};
}

} // namespace

Status FacsetformState::setMainSlider(qint32 v) { return setsetpointslider(MainSlider, v); }
Status FacsetformState::setExtraSlider(qint32 v) { return setsetpointslider(ExtraSlider, v); }
Status FacsetformState::settempslider(qint32 v) { return setsetpointslider(tempslider, v); }

void FacsetformState::readintijden()
{
    const std::optional<std::array<qint32, 8>> words = tablewords();
    if (!words)
        return;
    const std::array<qint32, 8> &w = *words;
    for (std::size_t r = 0; r < 8; ++r)
        Ibox[r] = QString::number(w[r]);
    Istbox = byteline(Ibox);
}

void FacsetformState::readouttijden()
{
    const std::optional<std::array<qint32, 8>> words = tablewords();
    if (!words)
        return;
    const std::array<qint32, 8> &w = *words;
    for (std::size_t r = 0; r < 8; ++r)
        Outbox[r] = QString::number(w[r]);
    Ostbox = byteline(Outbox);
}

void FacsetformState::readtijden()
{
    const std::optional<std::array<qint32, 8>> words = tablewords(2);
    if (!words)
        return;
    ++testteller;
    testlabel = QString::number(testteller);
    Zsavelabelvisible = false;
    const std::array<qint32, 8> &w = *words;
    Intijdbox = QString::number(w[0]);
    outtijdbox = QString::number(w[1]);
    const bool zero = PIDIlabel != QLatin1String("--") && valoftext(PIDIlabel) == 0 && (EditIndex & 0x0F) != 0;
    const quint32 colour = zero ? rgb(0, 255, 0) : rgb(255, 255, 255);
    PIDIlabelcolour = colour;
    greenboxcolour = colour;
    if (const auto &adjust = shared().hooks.regelauto)
        adjust();
}

} // namespace core
