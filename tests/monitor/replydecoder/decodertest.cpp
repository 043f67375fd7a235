/*
 * Test fixture for the reply decoder, and a helper that formats byte lists as the pump's hex
 * dumps. The constructor wires shared state, the error window, the fake driver, the decoder and
 * the panel model `m`, in that order. Tests then call `reply` for the full entry path or `decode`
 * for one branch, after `pump` marks a pump as known.
 */
#include "decodertest.h"

#include "errorform.h"
#include "mainwindowregistration.h"

#include "sharedstate.h"

#include "pumpformat.h"

namespace decodertest {

QString dump(std::initializer_list<int> bytes)
{
    QByteArray raw;
    // Each int is narrowed to one char, so callers pass values from 0 to 255.
    for (int b : bytes)
        raw.append(char(b));
    return QString::fromLatin1(pumpformat::formatHexDump(raw));
}

DecoderTest::DecoderTest()
{
    core::initdisplaytables();
    state().display.degreesign = QString(QChar(176));
    state().forms.registerWindow(QStringLiteral("Errorform"), [] { return new mainwindow::Errorform; });
    link();
    // Drops the calls that `link()` just recorded, so each test's `driver.calls` starts empty.
    driver.clear();   // the link's reading of the calibration copy
    replydecoder::installReplyDecoder();
    // The decoder reaches the panel only through this getter, which returns the fixture's own
    // model.
    replydecoder::setMainPanel([this] { return &m; });
    m.textchanged = [this](const QString &name) { panel::edithold(m, name, panel::EditEvent::Change); };
}

DecoderTest::~DecoderTest()
{
    // Clears the getter so the decoder keeps no lambda that captures a destroyed fixture.
    replydecoder::setMainPanel({});
}

void DecoderTest::TearDown()
{
    EXPECT_EQ(m.unknown(), QStringList()) << "controls the panel does not have";
}

void DecoderTest::reply(qint32 kind, const QString &command, const QString &buffer)
{
    // Passes copies, so whatever `GetData` does to its arguments never reaches the caller's
    // strings.
    QString c = command, b = buffer;
    replydecoder::GetData(kind, c, b);
}

core::Status DecoderTest::decode(qint32 kind, const QString &command, const QString &buffer)
{
    replydecoder::Context c(&driver, m, kind, command, buffer);
    return replydecoder::dispatch(c);
}

void DecoderTest::pump(qint16 firmware)
{
    core::SharedState &s = state();
    s.pump.firmwareversion = firmware;
    s.pump.firmwareversioncopy = firmware;
    // Derived from the version, for example 863 sets it and 762 clears it.
    s.pump.firmwareabove762 = firmware > 762;
    s.link.pumpinitialised = true;
    s.refresh.refreshenabled = true;
}

} // namespace decodertest
