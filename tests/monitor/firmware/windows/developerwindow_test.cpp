// The developer window in the monitor: opened through the factory window's "view upgrade files",
// its dumps, the calibration list, "copy to" and the read-backs (runs answered by the test).
#include "upgraderig.h"

#include "factorywindows.h"
#include "firmwarestate.h"
#include "firmwareupdateform.h"
#include "firmwarewindows.h"
#include "folderlock.h"
#include "updatefirmwareform.h"

#include "sharedstate.h"

#include "qtprint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace fwtest {
namespace {

using firmware::AvrdudeFiles;
using firmware::AvrdudeRun;

// Gives each test the monitor's real factory windows through the shared form registry, plus
// window(), which returns the developer window from firmware::developerwindow(), and open(), which
// reaches that window the way a user does.
class Developer : public UpgradeRig {
public:
    // The real factory window, whose "view upgrade files" opens the developer window.
    Developer() { factory::registerFactoryWindows(core::shared().forms); }
    firmware::firmwareupdateform *window() const { return firmware::developerwindow(); }

    // The monitor started, the factory window's "view upgrade files" clicked; the boxes shown
    // on the way are forgotten unless kept.
    void open(bool keepboxes = false)
    {
        load();
        // Touching the form by name loads the factory window if needed; it exists only because the
        // constructor registered the factory windows.
        core::Form *factory = core::shared().forms.touch(QStringLiteral("facsetform"));
        // A fatal assertion here returns from open() alone, not from the test, so a test that goes
        // on after a failed open() acts on a missing window.
        ASSERT_TRUE(factory);
        auto *button = factory->findChild<QPushButton *>(QStringLiteral("viewupdatefilesbutton"));
        ASSERT_TRUE(button);
        button->click();
        // Waits until the registry reports firmwareupdateform visible and fails the helper if it
        // never does.
        ASSERT_TRUE(waitfor([] { return core::shared().forms.isVisible(QStringLiteral("firmwareupdateform")); }));
        // A test that checks the boxes shown while opening passes true, as the lock test does;
        // others start each check from an empty list.
        if (!keepboxes)
            script.shown.clear();
    }
    QString text(const QPlainTextEdit *box) const { return box->toPlainText(); }
};

TEST_F(Developer, OpensThroughTheFactoryWindowWithThePackageUnpacked)
{
    putpackage();
    open();
    firmware::firmwareupdateform *w = window();
    EXPECT_EQ(w->mapbox->text(), folder());
    EXPECT_EQ(w->hexfilebox->text(), "BrevokPump8_64.hex");
    EXPECT_EQ(w->eepfilebox->text(), "BrevokPump8_64.eep");
    EXPECT_EQ(w->calibsysbox->text(), "BrevokPump8_64.sys");
    EXPECT_EQ(w->calibrhexbox->text(), "thiseeprom.eep");
    EXPECT_TRUE(QFile::exists(folder() + "thiseeprom.eep"));
    EXPECT_FALSE(core::shared().tools.busyformloaded);
    // Both sides are canonicalized because folder() ends in a slash and QDir::currentPath() does
    // not.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(folder()).canonicalPath());
    EXPECT_EQ(w->cuurdirlabel->text(), "to " + folder());
}

// Another monitor runs a firmware sequence on this computer (an upgrade between its patch and
// its EEPROM run, say): the window opens without unpacking, a box says why, no file of the
// firmware folder changes; its read-backs are refused too.
TEST_F(Developer, AnotherMonitorsSequenceOpensTheWindowWithoutUnpacking)
{
    putpackage();
    // A stale unpacked file is put down first so the check below also shows it is not overwritten.
    writefile(folder() + "thiseeprom.eep", ":00000001FF\r\n");
    // Snapshots every file of the folder with its bytes, hidden ones included, leaving out only
    // the lock file so that taking the lock cannot count as a change.
    const auto files = [this] {
        QMap<QString, QByteArray> all;
        const QDir dir(folder());
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (name != firmware::FolderLock::lockfilename())
                all.insert(name, readfile(dir.filePath(name)));
        }
        return all;
    };
    const QMap<QString, QByteArray> before = files();
    firmware::FolderLock other(folder());
    ASSERT_TRUE(other.tryLock());
    open(true);
    const QString refusal = QStringLiteral("another monitor is programming a pump on this computer\r\nto go on: let that monitor "
                                           "finish its upgrade or production run, or close it, then start again; nothing was "
                                           "changed here");
    // While unpacking is refused, the refusal and "no package unpacked" are joined by a blank line
    // in one box, shown exactly once.
    EXPECT_EQ(script.count(refusal + "\r\n\r\nno package unpacked"), 1) << script.shown.join("\n|").toStdString();
    EXPECT_EQ(files(), before);
    firmware::firmwareupdateform *w = window();
    EXPECT_EQ(w->mapbox->text(), folder());
    EXPECT_FALSE(core::shared().tools.busyformloaded);

    int runs = 0;
    // The hook counts avrdude runs; a refused read-back must never reach it.
    firmware::programmerwindow()->setRunHook([&runs](AvrdudeRun, const AvrdudeFiles &) { return ++runs, 0; });
    w->readeeprombutton->click();
    EXPECT_EQ(runs, 0);
    // A refused read-back shows the refusal alone and leaves the main window enabled.
    EXPECT_EQ(script.shown.last(), refusal);
    EXPECT_TRUE(main()->isEnabled());
    EXPECT_EQ(files(), before);
}

TEST_F(Developer, DumpsShowEveryRecordAndTellABadChecksumOnce)
{
    putpackage();
    open();
    firmware::firmwareupdateform *w = window();
    // Expected dump line of :0300300002337A1E: count 03, address 0030, type 00, data 02 33 7A
    // padded to a 50-wide field (9 characters used, 41 spaces), checksum 1E, then the text column
    // .3z, where 02 is unprintable and shown as a dot. The checksum holds: 03+00+30+00+02+33+7A =
    // E2 and 100−E2 = 1E, so the 1F in the bad case fails.
    const QString one = "03 0030 00 . 02 33 7A " + QString(50 - 9, ' ') + "1E      .3z" + QString(14, ' ');
    struct Case {
        const char *name;
        QByteArray file;
        QStringList lines;   // the box's first lines
        int boxes;           // "checksum invalid" boxes
    };
    const Case cases[] = {
        {"first record shown, end record not", ":0300300002337A1E\r\n:00000001FF\r\n", {one, ""}, 0},
        {"LF line ends", ":0300300002337A1E\n:00000001FF\n", {one, ""}, 0},
        {"lower case", ":0300300002337a1e\r\n:00000001FF\r\n", {"03 0030 00 . 02 33 7a " + QString(50 - 9, ' ') + "1e      .3z" + QString(14, ' '), ""}, 0},
        {"two bad records, one box", ":0300300002337A1F\r\n:0300300002337A1F\r\n:00000001FF\r\n", {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs through all three dumps: the case's file is written under the name the
        // window's field holds, then that box's read button is clicked.
        for (auto [box, button, name] : {std::tuple{w->hexbox, w->leeshexbutton, w->hexfilebox},
                                         std::tuple{w->eepbox, w->leesEEPbutton, w->eepfilebox},
                                         std::tuple{w->calibrbox, w->leescalibhexbutton, w->calibrhexbox}}) {
            writefile(folder() + name->text(), c.file);
            script.shown.clear();
            button->click();
            // Two bad records still give a single box; a case with no expected lines checks only
            // the box count.
            EXPECT_EQ(script.count("checksum invalid"), c.boxes) << name->text().toStdString();
            if (!c.lines.isEmpty()) {
                // Only the leading lines are compared; the empty second line shows the end record
                // adds no dump line.
                EXPECT_EQ(text(box).split('\n').mid(0, c.lines.size()), c.lines) << name->text().toStdString();
            }
        }
    }
}

TEST_F(Developer, MissingFileOrFolderIsNamedAndChangesNothing)
{
    putpackage();
    open();
    firmware::firmwareupdateform *w = window();
    w->hexbox->setPlainText("kept");
    w->hexfilebox->setText("nothere.hex");
    w->leeshexbutton->click();
    // The box names the full path, folder plus the typed name, and the dump box keeps its old
    // text.
    EXPECT_EQ(script.shown, QStringList{"file not found: " + folder() + "nothere.hex"});
    EXPECT_EQ(text(w->hexbox), "kept");

    script.shown.clear();
    // With the folder field pointing at a folder that does not exist, save, copy to and refresh
    // each show one "folder not found" box, and none of them creates the folder.
    w->mapbox->setText(folder() + "gone/");
    w->calibrbox->setPlainText("re 80 8");
    w->savecalsysbutton->click();
    w->copytobutton->click();
    w->refreshbutton->click();
    EXPECT_EQ(script.shown.size(), 3);
    for (const QString &shown : script.shown)
        EXPECT_TRUE(shown.startsWith("folder not found: ")) << shown.toStdString();
    EXPECT_FALSE(QDir(folder() + "gone").exists());
}

TEST_F(Developer, CalibrationListIsShownAndSavedAsItStands)
{
    putpackage();
    open();
    firmware::firmwareupdateform *w = window();
    // The list holds a bare number line and a comment line; reading shows it unchanged except for
    // line ends.
    const QByteArray list = "862\r\nre 1df 1\r\nre 80 8;sernr\r\n;a comment line\r\n";
    writefile(folder() + "BrevokPump8_64.sys", list);
    w->readcalsysbutton->click();
    EXPECT_EQ(text(w->calibrbox), mwtest::lf(QString::fromLatin1(list)));
    // Saving needs a list ("re" first).
    w->calibrbox->setPlainText("rm 80 8\n");
    w->savecalsysbutton->click();
    // Text not starting with "re" is refused with one "wrong data" box and the file keeps its
    // bytes.
    EXPECT_EQ(script.count("wrong data"), 1);
    EXPECT_EQ(readfile(folder() + "BrevokPump8_64.sys"), list);

    w->readcalsysbutton->click();
    w->calibrbox->setPlainText("re 1df 1\n" + text(w->calibrbox));
    w->savecalsysbutton->click();
    // The saved file gets CRLF line ends, and the box's text is then replaced by the path it was
    // saved as.
    EXPECT_EQ(readfile(folder() + "BrevokPump8_64.sys"), "re 1df 1\r\n" + list);
    EXPECT_EQ(text(w->calibrbox), "file saved as : " + folder() + "BrevokPump8_64.sys");

    w->filenaambox->setText("copy.txt");
    w->calibrbox->setPlainText("line one\nline two");
    w->copytobutton->click();
    // "copy to" writes the box's text under the name in filenaambox with CRLF ends, adding a final
    // one the box did not have.
    EXPECT_EQ(readfile(folder() + "copy.txt"), "line one\r\nline two\r\n");
}

TEST_F(Developer, ReadBackLeavesTheBlockAsTheBoxHasItAndListsTheNewFile)
{
    putpackage();
    open();
    firmware::firmwareupdateform *w = window();
    QList<std::pair<AvrdudeRun, bool>> runs;
    // For each run, the hook records whether pump commands were blocked and the main window
    // disabled while it ran, then writes the file that run reads back.
    firmware::programmerwindow()->setRunHook([&](AvrdudeRun run, const AvrdudeFiles &) {
        runs.append({run, core::shared().link.blockpumpcommands && !main()->isEnabled()});
        writefile(folder() + (run == AvrdudeRun::FlashRead ? "flashread.hex" : "eepromread.hex"), ":00000001FF\r\n");
        return 1;   // the verdict plays no part
    });
    // The block box is tried checked and unchecked; the recorded flag is true both times, so a
    // read-back blocks the line whatever the box says, and afterwards the flag follows the box
    // again.
    for (bool blocked : {true, false}) {
        SCOPED_TRACE(blocked);
        w->blockcomcheck->setChecked(blocked);
        w->blockcomcheck_Click();
        w->readflasbutton->click();
        EXPECT_EQ(core::shared().link.blockpumpcommands, blocked);
        EXPECT_TRUE(main()->isEnabled());
    }
    w->readeeprombutton->click();
    EXPECT_EQ(runs, (QList<std::pair<AvrdudeRun, bool>>{
                        {AvrdudeRun::FlashRead, true}, {AvrdudeRun::FlashRead, true}, {AvrdudeRun::EepromRead, true}}));
    // The label names the last file read back in front of the folder.
    EXPECT_EQ(w->cuurdirlabel->text(), "eepromread.hex to " + folder());
    EXPECT_TRUE(core::shared().forms.isVisible(QStringLiteral("updatelogform")));
    QStringList listed;
    for (int i = 0; i < w->File1->count(); ++i)
        listed << w->File1->item(i)->text();
    EXPECT_TRUE(listed.contains("flashread.hex") && listed.contains("eepromread.hex")) << listed.join(' ').toStdString();
    // A listed file is dumped into the lower box.
    w->File1->setCurrentRow(int(listed.indexOf("BrevokPump8_64.hex")));
    w->filereadbutton->click();
    EXPECT_TRUE(text(w->calibrbox).startsWith("10 0000 00 . ")) << text(w->calibrbox).toStdString();
}

} // namespace
} // namespace fwtest
