// The firmware windows as the operator sees them (the bootload window, the AVR programmer window,
// the developer window and the log viewer): every control inside its window, none over another,
// every text whole. With BREVOK_SCREENSHOT_DIR set, each is also saved there as a PNG.
#include "upgraderig.h"

#include "calibrateformbase.h"
#include "factorywindows.h"
#include "firmwareupdateform.h"
#include "firmwarewindows.h"
#include "updatefirmwareform.h"
#include "updatelogform.h"
#include "usbrule.h"

#include "bootprobe.h"
#include "sharedstate.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace fwtest {
namespace {

// Adds to UpgradeRig one check that every test here runs on a window once it is laid out,
// optionally saving a picture of it.
class BootloadScreen : public UpgradeRig {
public:
    // Overlap and containment are checked only among w's direct children, so controls nested in
    // one container are not compared with each other. Buttons and labels are checked at any depth,
    // for text that fits.
    void shoot(QWidget *w, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        QList<QWidget *> shown;
        // isVisibleTo(w) keeps a child that would show whenever w shows, and skips one hidden by
        // itself or by a parent below w.
        for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisibleTo(w))
                continue;
            EXPECT_TRUE(w->rect().contains(c->geometry())) << c->objectName().toStdString();
            // Each visible child is compared with every one found before it, so each pair is
            // checked once: four children give six comparisons.
            for (QWidget *other : shown)
                EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                    << c->objectName().toStdString() << " over " << other->objectName().toStdString();
            shown << c;
        }
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            if (!b->isVisibleTo(w))
                continue;
            // One pixel of slack: a button hinting 101 wide in a width of 100 passes, one hinting
            // 102 fails.
            EXPECT_LE(b->sizeHint().width(), b->width() + 1) << b->objectName().toStdString();
        }
        // Labels get no visibility filter, so a hidden label must fit its width too.
        for (QLabel *l : w->findChildren<QLabel *>())
            EXPECT_LE(l->sizeHint().width(), l->width() + 1) << l->objectName().toStdString();
        // Without the variable, or with it empty, nothing is written and the test only checks
        // layout.
        const QString dir = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + "/" + name + ".png");
    }
};

TEST_F(BootloadScreen, BeforeAndDuringAnUpgrade)
{
    // The package must be in place before load(), which builds the window that this test shows.
    putpackage();
    // Another pump's interrupted upgrade: the log names its marker line, which stays.
    writefile(core::upgrademarker(), "pump 43 19 06 00 99 21 01 02: upgrade of apparatus into version 8_64 begun 01-02-2024 10:00:00\r\n");
    load();
    firmware::bootloadform *w = loader();
    w->show();
    shoot(w, "bootloadform-start");
    // The flag lets only the first passwaiting emission take the picture. EXPECT_TRUE(shot) then
    // holds only if the signal fires before startbutton_Click returns.
    bool shot = false;
    // With w as the context object, the connection ends when the window is destroyed.
    QObject::connect(w, &firmware::bootloadform::passwaiting, w, [&] {
        if (!shot)
            shoot(w, "bootloadform-pass");
        shot = true;
    });
    w->startbutton_Click();
    EXPECT_TRUE(shot);
}

// What avrdude 7.1 logs for a flash read from an STK500.
const QByteArray FlashReadLog = "\n"
                                "avrdude: AVR device initialized and ready to accept instructions\n"
                                "avrdude: device signature = 0x1e9502 (probably m32)\n"
                                "avrdude: reading flash memory ...\n"
                                "\n"
                                "Reading | ################################################## | 100% 0.04s\n"
                                "\n"
                                "avrdude: writing output file flashread.hex\n"
                                "\n"
                                "avrdude done.  Thank you.\n"
                                "\n";

class AvrScreens : public BootloadScreen {
public:
    // rules is built before this body runs, so its path is valid here.
    AvrScreens()
    {
        factory::registerFactoryWindows(core::shared().forms);
        firmware::usbrule::setRuleFolders({rules.path()});
        // The starter is stubbed to report success for any command, so no real process starts.
        firmware::usbrule::setStarter([](const QString &, const QStringList &) { return true; });
        putpackage();
        // The running version's calibration list, which the upgrade reads.
        writefile(folder() + "ThisVerEEcal.sys", calibrationlist("8_63"));
    }
    ~AvrScreens() override
    {
        // The destructor body runs before rules is removed, so the shared folders and starter are
        // reset while the directory still exists. Later tests then see neither.
        firmware::usbrule::setRuleFolders({});
        firmware::usbrule::setStarter(nullptr);
    }
    QTemporaryDir rules;
};

TEST_F(AvrScreens, ProgrammerWindowBeforeAndDuringAnUpgrade)
{
    load();
    auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    calibration->AVRCheck->setChecked(true);
    // Both answers are queued before the click, in the order the upgrade button's questions take
    // them.
    script.queueInput(QStringLiteral("1"));
    script.queueInput(QStringLiteral("3"));
    calibration->upgradefirmwarebutton_Click();
    firmware::updatefirmwareform *w = firmware::programmerwindow();
    ASSERT_TRUE(w && w->isVisible());
    shoot(w, "updatefirmwareform-start");
    bool shot = false;
    // The hook stands in for each avrdude run; returning 0 reports success. The read-back files
    // are written where the window looks for them.
    w->setRunHook([&](firmware::AvrdudeRun run, const firmware::AvrdudeFiles &) {
        if (run == firmware::AvrdudeRun::SignatureRead)
            writefile(folder() + "signatureread.hex", ":030000001E950234\r\n:00000001FF\r\n");
        if (run == firmware::AvrdudeRun::EepromRead)
            chipreadback(pumpeeprom);
        // The picture is taken at the first EEPROM write, while the window shows programming under
        // way.
        if (run == firmware::AvrdudeRun::EepromWrite && !shot) {
            shoot(w, "updatefirmwareform-programming");
            shot = true;
        }
        return 0;
    });
    w->startbutton_Click();
    EXPECT_TRUE(shot);
}

// No programmer answers, the rule is missing and its installer is not root's alone: the log gives
// the administrator the rule by hand.
TEST_F(AvrScreens, ProgrammerWindowWithTheRuleByHand)
{
    firmware::usbrule::setInstallerPath(rules.path() + "/brevok-avr-rule-install");
    // The guard restores the installer path on any exit, including a failed ASSERT.
    const auto restore = qScopeGuard([] { firmware::usbrule::setInstallerPath(QString()); });
    load();
    auto *calibration = core::shared().forms.touchAs<mainwindow::CalibrateformBase>(QStringLiteral("calibrateform"));
    calibration->AVRCheck->setChecked(true);
    script.queueInput(QStringLiteral("1"));
    script.queueInput(QStringLiteral("3"));
    calibration->upgradefirmwarebutton_Click();
    firmware::updatefirmwareform *w = firmware::programmerwindow();
    ASSERT_TRUE(w && w->isVisible());
    // Every run fails, so no programmer answers.
    w->setRunHook([](firmware::AvrdudeRun, const firmware::AvrdudeFiles &) { return 1; });
    bool shot = false;
    script.answer("installing ready??", {platform::Answer::Cancel});
    // When the box shows, the log must already hold the rule's hash.
    script.onshow = [&](const QString &text) {
        if (text.contains("installing ready??") && !shot) {
            EXPECT_TRUE(w->Text1->toPlainText().contains(firmware::usbrule::ruleSha256()));
            shoot(w, "updatefirmwareform-rulebyhand");
            shot = true;
        }
    };
    w->startbutton_Click();
    // Cleared before the locals it captures by reference go out of scope.
    script.onshow = nullptr;
    EXPECT_TRUE(shot);
}

TEST_F(AvrScreens, DeveloperWindowAndLogViewer)
{
    putpackage();
    load();
    core::Form *factory = core::shared().forms.touch(QStringLiteral("facsetform"));
    ASSERT_TRUE(factory);
    auto *button = factory->findChild<QPushButton *>(QStringLiteral("viewupdatefilesbutton"));
    ASSERT_TRUE(button);
    button->click();
    // The window may appear only after the click has been handled, hence the wait rather than a
    // direct check.
    ASSERT_TRUE(waitfor([] { return core::shared().forms.isVisible(QStringLiteral("firmwareupdateform")); }));
    firmware::firmwareupdateform *w = firmware::developerwindow();
    ASSERT_TRUE(w);
    // A read-back as avrdude makes it: its log in the log viewer, the new file listed.
    firmware::programmerwindow()->setRunHook([&](firmware::AvrdudeRun, const firmware::AvrdudeFiles &) {
        writefile(folder() + "flashread.hex", flashimage(2, 7));
        auto *viewer = core::shared().forms.touchAs<firmware::updatelogform>(QStringLiteral("updatelogform"));
        viewer->log().setText(QString());
        // The log starts and ends with a newline, so the split yields empty lines at both ends
        // too: "\nA\n" gives "", "A" and "", each written with CR LF.
        for (const QByteArray &line : FlashReadLog.split('\n'))
            viewer->log().textadd(QString::fromLatin1(line) + "\r\n");
        return 0;
    });
    w->readflasbutton->click();
    auto *viewer = core::shared().forms.touchAs<firmware::updatelogform>(QStringLiteral("updatelogform"));
    ASSERT_TRUE(viewer && viewer->isVisible());
    shoot(viewer, "updatelogform");
    // Every dump filled, the calibration list shown.
    w->leeshexbutton->click();
    w->leesEEPbutton->click();
    w->readcalsysbutton->click();
    w->refreshbutton->click();
    // After refresh, the list must hold the file the hook wrote.
    EXPECT_FALSE(w->File1->findItems(QStringLiteral("flashread.hex"), Qt::MatchExactly).isEmpty());
    shoot(w, "firmwareupdateform");
    // No box may have been shown at any point in the test.
    EXPECT_TRUE(script.shown.isEmpty()) << script.shown.join('|').toStdString();
}

} // namespace
} // namespace fwtest
