/*
 * Builds the expected field values by reading, at the moment of the call, the driver's ADC texts,
 * its pressure-zero preset and one pump register, the shared state's live, pump and form fields,
 * and two panel labels. Each value is turned into an integer with its own rule, and the result is
 * a list of field/value pairs to compare against a written record.
 */
#pragma once
// What a type-4 record must hold for the driver's image and the monitor's state as they are
// now, field by field, worked out from the driver's and the panel's texts independently of
// the writer's own gathering.

#include "driverenums.h"
#include "numbers.h"
#include "panelmodel.h"
#include "pumpdriver.h"
#include "scales.h"
#include "sharedstate.h"

#include "recordlayout.h"
#include "recordvalues.h"

#include <QList>
#include <cmath>
#include <utility>

inline QList<std::pair<recording::Field, qint32>> type4ValuesNow(core::PumpDriver &driver, panel::PanelModel &m)
{
    using recording::Field;
    using recording::leadingNumber;
    const core::SharedState &s = core::shared();
    // Gives the driver's ADC reading for one sensor in one unit as text.
    const auto text = [&](int sensor, int unit) { return driver.ADC(sensor, unit).value().toString(); };
    // Text holding '<' counts as -500, text holding '>' as 500 ('<' is checked first), and
    // anything else as its leading number.
    const auto marked = [&](const QString &t) {
        return t.contains(u'<') ? -500 : t.contains(u'>') ? 500 : qint32(leadingNumber(t));
    };
    // Rounds to the nearest integer under the current rounding mode; by default 2.5 becomes 2.
    const auto whole = [](double v) { return qint32(std::nearbyint(v)); };
    // The pressure zero is stored as presscall and subtracted from the raw integer pressure for
    // barsteps: raw 1200 with zero 200 gives 1000.
    const qint32 zero = qint32(panel::numberof(driver.Preset(rePressure, prEELN2).value()));
    // When no voltages come out of the hex power text, both voltage fields expect -1.
    const auto volts = recording::supplyVoltages(text(snPower, rsHex));
    // Pump status: neither flag gives -2, pumping alone -1, sleeping alone 0, both 1. The
    // feed-height label loses its first two characters before its number is read.
    return {
        {Field::maintemp, marked(text(snMain, rsTemprature))},
        {Field::extratemp, marked(text(snextra, rsTemprature))},
        {Field::tmbtemp, qint32(leadingNumber(text(snTMB, rsTemprature)))},
        {Field::tempwant, qint32(leadingNumber(text(snTempSetpoint, rsTemprature)))},
        {Field::vessel, qint32(leadingNumber(text(snVessel, rsTemprature)))},
        {Field::press, whole(panel::schaalbarplus(panel::numberof(driver.ADC(snPressure, rsMbar).value())))},
        {Field::flowadjust, whole(panel::numberof(driver.ADC(snFlowgewenst, rsMbar).value()))},
        {Field::linelength, qint32(panel::numberof(driver.PumpRegister(regTMBdiff).value()))},
        {Field::presscall, zero},
        {Field::barsteps, qint32(leadingNumber(text(snPresINT, rsInt))) - zero},
        {Field::suppvoltl, volts ? volts->low : -1},
        {Field::suppvolth, volts ? volts->high : -1},
        {Field::dewarln2, whole(s.live.dewarlevel)},
        {Field::heater, whole(s.live.heaterpercent + s.live.heatregulation)},
        {Field::alarm, s.frmPump.alarmm},
        {Field::pstatus, s.live.pumpingflag + 2 * s.live.sleepingflag - 2},
        {Field::prepress, s.live.prepressure},
        {Field::feedheight, qint32(leadingNumber(m.text(QStringLiteral("feedingheightlabel")).mid(2)))},
        {Field::flowpct, qint32(leadingNumber(m.text(QStringLiteral("flpercentlabel"))))},
        {Field::mode, s.frmPump.PUMPINGMOODE},
        {Field::versionnr, s.pump.firmwareversion},
        {Field::setpoint, s.GraphicsForm2.graphsetpoint},
    };
}
