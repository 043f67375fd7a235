/*
 * Replaces the shared state's GetData hook with a decoder for the fixtures. After
 * mainwindow::replyentry accepts a reply, it sorts the reply by kind and fills shared-state
 * values. The working mode, serial letter and presets are read back through the attached driver's
 * image rather than from the reply text. The plain memory reads are taken from the parsed reply
 * bytes. A reply of any other kind or command leaves the state as it was.
 */
#include "fixturedecoder.h"

#include "errorform.h"
#include "frmpump.h"

#include "driverlink.h"
#include "pumpdriver.h"
#include "replybytes.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <QLabel>
#include <QRegularExpression>

namespace mwtest {

namespace {

// "... Version: V  8.63 ..." gives 863.
qint16 versionof(const QString &info)
{
    static const QRegularExpression version(QStringLiteral("Version:\\D*(\\d)\\.(\\d\\d)"));
    const QRegularExpressionMatch m = version.match(info);
    // The major digit and the two minor digits are joined as text before the conversion; with no
    // match the version is 0.
    return m.hasMatch() ? qint16((m.captured(1) + m.captured(2)).toInt()) : 0;
}

void decode(qint32 &kind, QString &command, QString &buffer)
{
    // When the entry steps reject the reply, nothing below runs.
    if (!mainwindow::replyentry(command, buffer))
        return;
    core::SharedState &s = core::shared();
    core::PumpDriver *d = core::driver();
    const auto byte = [&](int n) { return s.replies.replybytes[std::size_t(n)]; };
    switch (kind) {
    case prcREADregstL:
        if (d) {
            if (const auto mode = d->PumpRegister(regPumpMode); mode.ok() && mode.value().isValid())
                s.frmPump.PUMPINGMOODE = qint16(mode.value().toInt());
        }
        // The version is taken from the pump info string already in the state, not from this
        // reply, and is set again on every register reply, with or without a driver.
        s.pump.firmwareversion = versionof(s.pump.pumpinfostring);
        break;
    case prcPumpSerial:
        if (d) {
            if (const auto serial = d->PumpSerialNumber(); serial.ok())
                s.pump.serialletter = serial.value().toString().left(1);
        }
        break;
    case prcPresetMem2:
        if (d) {
            // With the presets the fake pump seeds, 50 at 6 and 85 at 7, the offset is 35 and the
            // label reads "H=35 cm."; the label is set only while a main window exists.
            const auto zero = d->Preset(6, prcold);
            const auto height = d->Preset(7, prcold);
            if (zero.ok() && height.ok()) {
                s.frmPump.OpvoerhoogteOffset = qint16(height.value().toInt() - zero.value().toInt());
                // A height below the zero cannot be shown.
                const QString cm = s.frmPump.OpvoerhoogteOffset < 0 ? QStringLiteral("??")
                                                                     : QString::number(s.frmPump.OpvoerhoogteOffset);
                if (mainwindow::frmPump *main = mainwindow::frmPump::instance())
                    main->panelmodel().setText(QStringLiteral("feedingheightlabel"), QStringLiteral("H=") + cm + QStringLiteral(" cm."));
                s.frmPump.feedingheightread = true;
            }
        }
        break;
    case prcOther:
        // The reply bytes are read below only after the buffer has parsed.
        if (!core::parsereplybytes(buffer).ok())
            return;
        if (command == QStringLiteral("rm a2 1")) {
            s.live.pressensheightcal = byte(1);
            s.frmPump.pressensheightcalread = true;
        } else if (command == QStringLiteral("rm 818 1")) {
            // A build above 200 is stored as 0: 201 gives 0, while 200 stays 200.
            s.pump.firmwaresubversion = byte(1) > 200 ? 0 : byte(1);
        } else if (command == QStringLiteral("rm 303 6")) {
            s.calibrateform.pressensHcalibration = byte(4);
            s.frmPump.pressensHcalibrationread = true;
        } else if (command == QStringLiteral("rm 129 1") && s.pump.firmwareversion > 0) {
            s.pump.mediumtype = byte(1) < 6 ? byte(1) : qint16(byte(1) & 1);
        }
        break;
    default:
        break;
    }
}

} // namespace

void installFixtureDecoder()
{
    // Installs into whatever state core::shared() returns at the time of the call, so it must run
    // after that state is in place.
    core::shared().hooks.GetData = decode;
}

} // namespace mwtest
