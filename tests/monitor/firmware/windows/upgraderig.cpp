/*
 * Builds a rig that runs the monitor's firmware upgrade against a simulated pump. The constructor
 * registers the firmware windows and routes dialogs to a script that records the bootload window's
 * log at each box. It also connects the simulated pump's line to the bootload window and loads the
 * driver's replies to calibration reads from the pump's EEPROM. PassScript then drives the
 * programming passes each time the window signals that it waits, ticking boxes and pressing start
 * until its pass limit unloads the window. putpackage and chipreadback put the package and
 * read-back files into the firmware folder before upgrade() clicks through to Start.
 */
#include "upgraderig.h"

#include "firmwarewindows.h"
#include "intelhex.h"

#include "calibrateformbase.h"

#include "sharedstate.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

namespace fwtest {

PassScript::PassScript(firmware::bootloadform *window) : m_window(window)
{
    // The pass is queued on a zero-delay timer rather than run inside the signal, so it runs after
    // the window has returned from emitting passwaiting.
    QObject::connect(window, &firmware::bootloadform::passwaiting, this, [this] { QTimer::singleShot(0, this, [this] { next(); }); });
}

void PassScript::next()
{
    // With the default maxpasses of 4, the fifth passwaiting unloads the window instead of
    // clicking start again.
    if (ran >= maxpasses) {
        core::shared().forms.unload(QStringLiteral("bootloadform"));
        return;
    }
    // Passes beyond the end of steps tick all five boxes; for example, steps holding one list
    // makes passes two to four tick every box.
    const QList<bool> ticks = ran < steps.size() ? steps.at(ran) : QList<bool>{true, true, true, true, true};
    ++ran;
    const QList<QCheckBox *> boxes = {m_window->eraseCheck, m_window->progflashCheck, m_window->verflashCheck,
                                      m_window->progeepromCheck, m_window->vereepromCheck};
    for (int i = 0; i < boxes.size(); ++i)
        boxes.at(i)->setChecked(ticks.value(i, true));
    m_window->selectstartbutton->click();
}

UpgradeRig::UpgradeRig()
{
    firmware::registerFirmwareWindows(scope.state().forms);
    platform::setDialogs(&script);
    // Each box shown records its text with the bootload window's log at that moment, or an empty
    // log when the window is not loaded; logat searches these pairs.
    script.onshow = [this](const QString &text) {
        auto *w = qobject_cast<firmware::bootloadform *>(core::shared().forms.loaded(QStringLiteral("bootloadform")));
        boxlogs.append({text, w ? w->log().text() : QString()});
    };
    sim::PumpProfile profile;
    sim::findProfile(QStringLiteral("R62"), &profile);
    model = std::make_unique<sim::PumpModel>(profile);
    line = std::make_unique<testsupport::ModelLine>(*model, time.clock());
    // The pump's whole EEPROM before any upgrade; it feeds both the calibration replies below and
    // the EEPROM image in putpackage.
    pumpeeprom = model->eeprom(0, sim::PumpModel::EepromSize);
    // The driver answers the calibration reads with the simulated pump's bytes.
    for (const auto &[address, count] : CalibrationRanges) {
        QStringList bytes;
        for (char b : pumpeeprom.mid(address, count))
            bytes << QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0'));
        // The key is the read command with hex address and count, and the value is the bytes as
        // two-digit hex joined by spaces; for example, address 0x10 and count 3 give the key "re
        // 10 3" and three bytes such as "0a ff 00".
        pump.data[QStringLiteral("re %1 %2").arg(address, 0, 16).arg(count, 0, 16)] = bytes.join(QLatin1Char(' '));
    }
    writedata(QStringLiteral("orvekcomputer.sys"), QByteArray());
    loader()->setLine(line.get());
    passes = std::make_unique<PassScript>(loader());
    pump.start();
}

UpgradeRig::~UpgradeRig()
{
    // The line belongs to the rig and dies with it, so the window, which may outlive the rig, must
    // not keep pointing at it.
    if (auto *w = qobject_cast<firmware::bootloadform *>(core::shared().forms.loaded(QStringLiteral("bootloadform"))))
        w->setLine(nullptr);
}

firmware::bootloadform *UpgradeRig::loader() const
{
    return firmware::bootloadwindow();
}

QString UpgradeRig::folder() const
{
    return datafile(QStringLiteral("avrdude/"));
}

void UpgradeRig::putpackage(int pages, const std::function<void(QByteArray &, QByteArray &, QByteArray &)> &changes)
{
    QByteArray flash = flashimage(pages, 25, &flashbytes);
    // flashbytes and imagebytes receive the images' memory contents, so tests can compare them
    // with what ends up on the chip.
    QByteArray eeprom = eepromimage(pumpeeprom, &imagebytes);
    QByteArray list = calibrationlist("8_64");
    // changes runs after all three files are built and before they are packed, so a test can alter
    // any of them.
    if (changes)
        changes(flash, eeprom, list);
    writefile(folder() + QStringLiteral("BrevokPump8_64.pak"), package(flash, eeprom, list));
}

void UpgradeRig::upgrade()
{
    load();
    auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    calibration->upgradefirmwarebutton_Click();
    // Start is clicked directly once the upgrade button has chosen the bootloader; later passes
    // are clicked by PassScript.
    loader()->startbutton_Click();
}

void UpgradeRig::chipreadback(const QByteArray &eeprom) const
{
    writefile(folder() + QStringLiteral("eepromread.hex"), firmware::emitIntelHex(eeprom));
}

QString UpgradeRig::logat(const QString &key) const
{
    // The search runs from the newest entry, so a key matching several boxes gives the last one;
    // no match gives a text that makes a failing comparison readable.
    for (auto it = boxlogs.crbegin(); it != boxlogs.crend(); ++it) {
        if (it->first.contains(key))
            return it->second;
    }
    return QStringLiteral("<no box %1>").arg(key);
}

} // namespace fwtest
