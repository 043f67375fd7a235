// The production window offscreen, on a fake driver and virtual time: loading, the last used
// line, every recomposition, the dewar choice, booking by hand, and reading and writing a pump.

#include "braskoform.h"
#include "firmwarestate.h"
#include "firmwarewindows.h"
#include "identityrecord.h"
#include "serialbook.h"

#include "corefixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using firmware::braskoform;
namespace id = firmware::identity;
namespace sb = firmware::serialbook;

// An open line of the serial-number file as the fixture writes it. Its first 54 characters run up
// to and including the ';' after the eight values, which is where the last-used label breaks it.
// Tests build further open lines from it by replacing substrings such as the serialL value or the
// version.
const QString lastused = QStringLiteral(
    "ESerialL: .DB  'A',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;_____14-12-2022 8_63 60L KD60 80cm cal=91 | "
    "first test pump                #R60-2022-12-01-23-14");

// Returns an empty array when the file cannot be opened, so a file that does not exist compares
// equal to QByteArray(); the remembered-choices test relies on this for non-production computers.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so firmware files can go straight into folders that do not
// exist yet. The fatal assertion ends only this helper, because gtest returns from the function
// that holds it.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Each test starts from a fresh temporary root. The serial-number file holds a comment and one
// tab-indented open line. Two firmware folders each hold six files with the same one-line content,
// which is why the version list has two entries.
class Brasko : public coretest::CoreTest {
protected:
    Brasko()
    {
        // Set before any sb:: path is asked for; the view test shows sb::serialnrfile() following
        // whatever root is set here.
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        // The virtual clock is set to 7 March 2023, the same date expectedline() passes as today,
        // so composed lines carry 07-03-2023.
        time.clock().setDate(QDate(2023, 3, 7));
        time.run();
        state().paths.productioncomputer = true;
        state().refresh.refreshenabled = true;
        // There is no pump by default; tests that need one call withpump(), which clears this flag
        // again.
        state().link.nopump = true;
        firmware::registerFirmwareWindows(state().forms);
        // The leading tab survives booking: the commented-out line reads "; \t" followed by the
        // old line.
        writeFile(sb::serialnrfile(), "; the pumps\r\n\t" + lastused.toLatin1() + "\r\n");
        // For version8_63 the files are AAversion8_63.hex and AAversion8_63.eep plus the four
        // fixed AAversi names, all inside that folder under the firmware root.
        for (const char *folder : {"version8_63", "version7_40"}) {
            const QString dir = QDir(sb::firmwareroot()).filePath(QLatin1String(folder));
            const QString stem = QLatin1String(folder);
            for (const QString &name : {QStringLiteral("AA") + stem + QStringLiteral(".hex"), QStringLiteral("AA") + stem + QStringLiteral(".eep"),
                                        QStringLiteral("AAversiCalibr.sys"), QStringLiteral("AAversiFuseLfile.hex"),
                                        QStringLiteral("AAversiFuseHfile.hex"), QStringLiteral("AAversiLockfile.hex")})
                writeFile(QDir(dir).filePath(name), ":00000001FF\r\n");
        }
    }
    ~Brasko() override { qunsetenv("BREVOK_ROOT"); }

    // Uses EXPECT rather than ASSERT, since gtest's ASSERT needs a void function; a null form is
    // reported and handed back.
    braskoform *open()
    {
        auto *w = state().forms.touchAs<braskoform>(QStringLiteral("braskoform"));
        EXPECT_TRUE(w);
        return w;
    }
    // Links the fake driver and gives it a pump: the state reports the firmware version, e.g. 863
    // for the version8_63 folder, and the driver reports the identity string.
    void withpump(const QString &identity, int version, int mode = 2)
    {
        link();
        state().link.nopump = false;
        state().pump.firmwareversion = static_cast<qint16>(version);
        driver.serialnumber = identity;
        (void)mode;
    }
    // The open line the boxes give now, composed afresh.
    static QString expectedline(braskoform *w)
    {
        // Builds the extras from the window's own fields, so the result differs from the window's
        // text only if the window composes differently from id::compose. The date is fixed to the
        // fixture's clock day.
        id::Extras x;
        x.remark = w->remarkbox->text();
        x.versionpart = w->versionpart;
        x.heightbox = w->specialdewarCMbox->text();
        x.volumebox = w->specdewartext->text();
        x.progversion = w->PROGVersieNummer;
        x.today = QDate(2023, 3, 7);
        return id::compose(w->boxes(), x).openline;
    }
    // Texts of every message box the fake dialogs have shown since the last dialogs.clear().
    QStringList boxtexts() const { return dialogs.shownTexts(); }

    // Destroyed after the destructor body runs, so BREVOK_ROOT is unset before its folder is
    // removed.
    QTemporaryDir root;
};

// Without a saved proglist file the form opens with no port chosen, the default dewar text and an
// empty line. It shows no box, even though the serial-number file holds an open line.
TEST_F(Brasko, LoadsWithoutRememberedChoicesAndWaitsForGetLastUsed)
{
    braskoform *w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("braskoform"));
    EXPECT_EQ(w->portcombo->count(), 9);
    EXPECT_EQ(w->portcombo->currentIndex(), -1);
    EXPECT_EQ(w->pumptypecombo->count(), 20);
    EXPECT_EQ(w->dewarcombo->count(), 16);
    EXPECT_EQ(w->versionCombo->count(), 2);
    EXPECT_TRUE(w->eigenlabel->text().startsWith(QStringLiteral("A=R60  B=R61  C=R62  LN2 \r\nD=P40")));
    EXPECT_EQ(w->dewarbox->text(), QStringLiteral("Text1"));
    EXPECT_EQ(w->serialstringbox->text(), QString());
    EXPECT_EQ(w->specialdewarCMbox->text(), QStringLiteral(" 51"));
    EXPECT_EQ(state().production.specialdewarcal, 46);
    // Each special-dewar widget passes if either it or the window is hidden; the window has not
    // been shown in this test.
    for (QWidget *hidden : {static_cast<QWidget *>(w->specialdewarlabel), static_cast<QWidget *>(w->specialdewarCMbox),
                            static_cast<QWidget *>(w->specialdewarwritebutton), static_cast<QWidget *>(w->specdewarframe),
                            static_cast<QWidget *>(w->specialdewarTALbox)})
        EXPECT_TRUE(w->isHidden() || hidden->isHidden()) << qPrintable(hidden->objectName());
    EXPECT_TRUE(boxtexts().isEmpty());

    // This click reads the open line. Afterwards the shown line equals a fresh composition and has
    // '#' at index 129.
    w->getlastusedbutton_Click();
    EXPECT_EQ(w->serialstringbox->text(), expectedline(w));
    EXPECT_EQ(w->serialstringbox->text().at(129), QLatin1Char('#'));
}

TEST_F(Brasko, LoadsTheLastUsedLineWithTheRememberedPort)
{
    // With choices saved, opening loads the last used line by itself, and the saved 3 picks port
    // COM3.
    ASSERT_TRUE(sb::saveproglist(3, 0, 1, 0, nullptr));
    braskoform *w = open();
    EXPECT_EQ(w->portcombo->currentText(), QStringLiteral("COM3"));
    // The label holds "last used:", then the line split after its ';' at index 54, each part
    // followed by CRLF.
    EXPECT_EQ(w->lastusedlabel->text(),
              QStringLiteral("last used: \r\nESerialL: .DB  'A',0x22,0x12,0x01,0x23,0x14,0x00,0x0a;\r\n") + lastused.mid(54)
                  + QStringLiteral("\r\n"));
    // The eight values map in order to model, year, month, serialH, serialL, day, prsensT and
    // dewar. So 'A',0x22,0x12,0x01,0x23,0x14,0x00,0x0a gives model 'A', year 0x22, serialL 0x23
    // and dewar 0x0a.
    EXPECT_EQ(QStringList({w->modelbox->text(), w->yearbox->text(), w->serialLbox->text(), w->dewarbox->text()}),
              QStringList({QStringLiteral("'A'"), QStringLiteral("0x22"), QStringLiteral("0x23"), QStringLiteral("0x0a")}));
    // The dewar combo index equals the dewar value: 0x0a gives 10, and elsewhere index 15 gives
    // 0x0f.
    EXPECT_EQ(w->dewarcombo->currentIndex(), 10);
    EXPECT_EQ(w->pumptypecombo->currentText(), QStringLiteral("A=R60"));
    EXPECT_EQ(w->versionCombo->currentText(), QStringLiteral("version8_63"));
    // " 8_63 " in the line selects folder version8_63, version number 863 and versionpart "8_63".
    // It also points the firmware hex file into that folder.
    EXPECT_EQ(w->PROGVersieNummer, 863);
    EXPECT_EQ(w->versionpart, QStringLiteral("8_63"));
    EXPECT_TRUE(w->filebox->toPlainText().contains(QStringLiteral("AAversion8_63.hex")));
    EXPECT_TRUE(firmware::firmwarestate().set.hexfilename.endsWith(QStringLiteral("version8_63/AAversion8_63.hex")));
    EXPECT_EQ(state().refresh.refreshcounters[14], 50);
    // The remark keeps the blank after the separator; the line is today's.
    EXPECT_TRUE(w->remarkbox->text().startsWith(QStringLiteral(" first test pump")));
    EXPECT_EQ(w->serialstringbox->text(), expectedline(w));
    // The line's old date 14-12-2022 is replaced by the clock's day.
    EXPECT_TRUE(w->serialstringbox->text().contains(QStringLiteral("_____07-03-2023 8_63 60L KD60")));
    // The file line is "re 80 8;sernr*" followed by the eight values, each as two uppercase hex
    // digits and a blank; model 'A' becomes 41.
    EXPECT_EQ(w->serialnrstringfilebox->text(), QStringLiteral("re 80 8;sernr*41 22 12 01 23 14 00 0A "));
}

// The form is opened fresh on both kinds of computer. The label stays bare and the dewar box keeps
// its default; the missing-line box appears only on a production computer.
TEST_F(Brasko, GetLastUsedWithoutAnOpenLine)
{
    for (bool production : {true, false}) {
        dialogs.clear();
        state().paths.productioncomputer = production;
        writeFile(sb::serialnrfile(), "; nothing open\r\n");
        braskoform *w = open();
        w->getlastusedbutton_Click();
        EXPECT_EQ(w->lastusedlabel->text(), QStringLiteral("last used:"));
        EXPECT_EQ(w->dewarbox->text(), QStringLiteral("Text1"));
        EXPECT_EQ(boxtexts(), production ? QStringList{QStringLiteral("no open string found in SerialNr.inc")} : QStringList());
        // Unloading drops the form, so the next open() builds a new one that sees the changed
        // setting.
        state().forms.unload(QStringLiteral("braskoform"));
    }
}

// Blanks, tabs and a mix of both before the open line are skipped. Reading serialH 0x01 and dewar
// 0x0a shows the values were parsed.
TEST_F(Brasko, OpenLinesIndentedWithBlanksOrTabsAreRead)
{
    for (const QByteArray &indent : {QByteArray("    "), QByteArray("\t\t"), QByteArray(" \t ")}) {
        writeFile(sb::serialnrfile(), "; x\n" + indent + lastused.toLatin1() + "\n");
        braskoform *w = open();
        w->getlastusedbutton_Click();
        EXPECT_EQ(w->serialHbox->text(), QStringLiteral("0x01"));
        EXPECT_EQ(w->dewarbox->text(), QStringLiteral("0x0a"));
        state().forms.unload(QStringLiteral("braskoform"));
    }
}

TEST_F(Brasko, DewarChoicePerVersionWithAndWithoutPump)
{
    struct Case {
        const char *version;
        bool pump;
        bool frame;
        bool writebutton;
        const char *height;
    } cases[] = {
        {"version8_63", false, true, false, " 58"},
        {"version7_40", false, false, false, " 58"},
        {"version8_63", true, true, true, " 51"},
    };
    for (const Case &k : cases) {
        // The pump case comes last because withpump() leaves nopump cleared for every later open
        // in this test.
        if (k.pump)
            withpump(QStringLiteral("A 22 12 01 23 14 00 0a"), 863);
        braskoform *w = open();
        // The window is shown because isVisible() is false for any child of a hidden window.
        w->show();
        w->getlastusedbutton_Click();
        w->versionCombo->setCurrentText(QLatin1String(k.version));
        w->versionCombo_Click();
        // Index 15 is the special dewar. The dewar box then reads 0x0f, and the line carries
        // "specialdewar H=" with the trimmed height.
        w->dewarcombo->setCurrentIndex(15);
        w->dewarcombo_Click();
        EXPECT_EQ(w->dewarbox->text(), QStringLiteral("0x0f"));
        EXPECT_EQ(w->specdewarframe->isVisible(), k.frame) << k.version;
        EXPECT_EQ(w->specialdewarwritebutton->isVisible(), k.writebutton) << k.version;
        EXPECT_TRUE(w->specialdewarCMbox->isVisible());
        EXPECT_EQ(w->specialdewarCMbox->text(), QLatin1String(k.height));
        // With a linked pump the box reads " 51" with 46cal; without one, " 58" with 55cal.
        EXPECT_EQ(w->specialdewarTALbox->text(), k.pump ? QStringLiteral("46cal") : QStringLiteral("55cal"));
        EXPECT_TRUE(w->serialstringbox->text().contains(QStringLiteral("specialdewar H=") + QLatin1String(k.height).trimmed()));
        EXPECT_EQ(w->serialstringbox->text().at(129), QLatin1Char('#'));

        // Any other dewar: the direct write of the dewar type alone.
        w->dewarcombo->setCurrentIndex(3);
        // Any dewar other than the special one hides the height box and the frame, and relabels
        // the button for writing the dewar type alone.
        w->dewarcombo_Click();
        EXPECT_FALSE(w->specialdewarCMbox->isVisible());
        EXPECT_FALSE(w->specdewarframe->isVisible());
        EXPECT_EQ(w->specialdewarlabel->text(), QStringLiteral("write direct dewartype"));
        EXPECT_TRUE(w->specialdewarwritebutton->isVisible());
        state().forms.unload(QStringLiteral("braskoform"));
    }
}

TEST_F(Brasko, EveryChangeRecomposesTheThreeTexts)
{
    braskoform *w = open();
    w->getlastusedbutton_Click();
    // Each step pairs an action with a check that it took effect. Steps run in order and build on
    // each other: serial and day go up and back to 0x23 and 0x14, and "today" sets year, month and
    // day from the clock to 0x23, 0x03 and 0x07.
    struct Step {
        const char *what;
        std::function<void()> act;
        std::function<bool()> changed;
    } steps[] = {
        {"model", [&] { w->pumptypecombo->setCurrentIndex(2); w->pumptypecombo_Click(); },
         [&] { return w->sernrlabel->text().startsWith(QStringLiteral("#R62-")); }},
        {"separator", [&] { w->pumptypecombo->setCurrentIndex(12); w->pumptypecombo_Click(); },
         [&] { return w->modelbox->text() == QStringLiteral("'C'"); }},
        {"serial +1", [&] { w->plus1serinr_Click(); }, [&] { return w->serialLbox->text() == QStringLiteral("0x24"); }},
        {"serial -1", [&] { w->min1serinum_Click(); }, [&] { return w->serialLbox->text() == QStringLiteral("0x23"); }},
        {"day +1", [&] { w->dateplus1_Click(); }, [&] { return w->daybox->text() == QStringLiteral("0x15"); }},
        {"day -1", [&] { w->datemin1_Click(); }, [&] { return w->daybox->text() == QStringLiteral("0x14"); }},
        {"today", [&] { w->todaybutton_Click(); },
         [&] { return w->yearbox->text() + w->monthbox->text() + w->daybox->text() == QStringLiteral("0x230x030x07"); }},
        {"dewar", [&] { w->dewarcombo->setCurrentIndex(15); w->dewarcombo_Click(); },
         [&] { return w->serialnrstringfilebox->text().endsWith(QStringLiteral(" 0F ")); }},
        {"volume +1", [&] { w->specdewartextPLUSbutton_Click(); },
         [&] { return w->serialstringbox->text().contains(QStringLiteral("5 literL")); }},
        {"volume -1", [&] { w->specdewartextMINbutton_Click(); },
         [&] { return w->serialstringbox->text().contains(QStringLiteral("H=58cm 4 literL")); }},
        {"height typed", [&] { w->specialdewarCMbox->setText(QStringLiteral("60")); },
         [&] { return w->specialdewarTALbox->text() == QStringLiteral("58cal"); }},
        {"typed box at the next refresh", [&] {
             // A typed box value is picked up only at the next refresh. The FocusIn sent to the
             // remark box triggers one, after which the file line shows 3C before the dewar's 0F.
             w->prsensTbox->setText(QStringLiteral("0x3c"));
             QFocusEvent in(QEvent::FocusIn);
             QCoreApplication::sendEvent(w->remarkbox, &in);
         },
         [&] { return w->serialnrstringfilebox->text().contains(QStringLiteral(" 3C 0F ")); }},
    };
    // After every step, the shown line, the file line and the serial label must equal what the
    // library builds from the same boxes, and the '#' must stay at index 129.
    for (const Step &s : steps) {
        s.act();
        EXPECT_TRUE(s.changed()) << s.what;
        EXPECT_EQ(w->serialstringbox->text(), expectedline(w)) << s.what;
        EXPECT_EQ(w->serialnrstringfilebox->text(), id::identityline(w->boxes())) << s.what;
        EXPECT_EQ(w->sernrlabel->text(), id::identitylabel(w->boxes())) << s.what;
        EXPECT_EQ(w->serialstringbox->text().at(129), QLatin1Char('#')) << s.what;
    }
}

TEST_F(Brasko, RemarkColoursAndFocusRoundTrips)
{
    braskoform *w = open();
    w->getlastusedbutton_Click();
    const QString before = w->remarkbox->text();
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w->remarkbox, &in);
    // Focus in greys the remark background to 220,220,220; focus out restores white without
    // touching the text.
    EXPECT_EQ(w->remarkbox->palette().color(QPalette::Base), QColor(220, 220, 220));
    QCoreApplication::sendEvent(w->remarkbox, &out);
    EXPECT_EQ(w->remarkbox->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(w->remarkbox->text(), before);
    // A remark typed over the width is cut at the next refresh.
    w->remarkbox->setText(QString(60, QLatin1Char('r')) + QStringLiteral("  ") + w->sernrlabel->text());
    QCoreApplication::sendEvent(w->remarkbox, &out);
    EXPECT_EQ(w->serialstringbox->text().size(), 150);
}

TEST_F(Brasko, BookingByHand)
{
    braskoform *w = open();
    w->getlastusedbutton_Click();
    const QByteArray original = readFile(sb::serialnrfile());

    // The serial number of the open line is refused; so is a forgotten "+1" after a booking.
    EXPECT_FALSE(w->putinfilebutton_Click());
    EXPECT_TRUE(boxtexts().last().contains(QStringLiteral("already in SerialNr.inc")));
    EXPECT_EQ(readFile(sb::serialnrfile()), original);

    // After +1 the booking succeeds. The new line is appended last, the old open line becomes "; "
    // plus its tab-indented text, and the backup holds the file as it was before booking.
    w->plus1serinr_Click();
    EXPECT_TRUE(w->putinfilebutton_Click());
    EXPECT_EQ(w->putinfilebutton->text(), QStringLiteral("put in serNr.inc file (new line)"));
    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    EXPECT_EQ(lines.last(), w->serialstringbox->text());
    EXPECT_EQ(lines.at(1), QStringLiteral("; \t") + lastused);
    EXPECT_EQ(readFile(sb::serialnrbackup()), original);
    // A second booking with the same serial number is refused with exactly one box.
    dialogs.clear();
    EXPECT_FALSE(w->putinfilebutton_Click());
    EXPECT_EQ(boxtexts().size(), 1);

    // A field that may not go into the file: a box naming it, nothing written.
    const QByteArray booked = readFile(sb::serialnrfile());
    w->plus1serinr_Click();
    // Each of serialL, day and dewar in turn gets a value containing ';'. The box quotes that
    // value, nothing is written, and the good value is put back before the next box is tried.
    for (QLineEdit *b : {w->serialLbox, w->daybox, w->dewarbox}) {
        const QString good = b->text();
        b->setText(QStringLiteral("0x1;00"));
        dialogs.clear();
        EXPECT_FALSE(w->putinfilebutton_Click()) << qPrintable(b->objectName());
        ASSERT_EQ(boxtexts().size(), 1);
        EXPECT_TRUE(boxtexts().first().contains(QStringLiteral("0x1;00"))) << qPrintable(boxtexts().first());
        EXPECT_EQ(readFile(sb::serialnrfile()), booked);
        b->setText(good);
    }
}

TEST_F(Brasko, EveryFurtherOpenLineIsCommentedOutWithABox)
{
    // Two more open lines below the first: each gets the new line after it, and each past the
    // first a box.
    QString second = lastused;
    // The second and third lines differ from the first in serialL (0x20 and 0x21), so the three
    // open lines are distinct.
    second.replace(QStringLiteral("0x01,0x23"), QStringLiteral("0x01,0x20"));
    QString third = lastused;
    third.replace(QStringLiteral("0x01,0x23"), QStringLiteral("0x01,0x21"));
    writeFile(sb::serialnrfile(), "; the pumps\r\n" + lastused.toLatin1() + "\r\n" + second.toLatin1() + "\r\n; between\r\n"
                                      + third.toLatin1() + "\r\n");
    braskoform *w = open();
    w->getlastusedbutton_Click();
    w->plus1serinr_Click();
    dialogs.clear();
    // Booking succeeds with one "double open string found" box per extra open line. Each open line
    // is commented out with "; " and followed by the booked line, and other comment lines stay as
    // they are.
    EXPECT_TRUE(w->putinfilebutton_Click());
    EXPECT_EQ(boxtexts(), QStringList({QStringLiteral("double open string found"), QStringLiteral("double open string found")}));
    QStringList lines;
    ASSERT_TRUE(sb::readlines(sb::serialnrfile(), &lines));
    const QString booked = w->serialstringbox->text();
    EXPECT_EQ(lines, QStringList({QStringLiteral("; the pumps"), QStringLiteral("; ") + lastused, booked, QStringLiteral("; ") + second,
                                  booked, QStringLiteral("; between"), QStringLiteral("; ") + third, booked}));
}

TEST_F(Brasko, AnOpenLineNamingAVersionWithoutItsFolderLeavesTheVersionAsItWas)
{
    QString line = lastused;
    // The line names 8_52, for which no folder exists. The serialL value is still read, but the
    // version stays at 7_40, its number at 740, the list at two entries and the hex file in
    // version7_40, with no box.
    line.replace(QStringLiteral(" 8_63 "), QStringLiteral(" 8_52 "));
    writeFile(sb::serialnrfile(), "; the pumps\r\n" + line.toLatin1() + "\r\n");
    braskoform *w = open();
    w->versionCombo->setCurrentText(QStringLiteral("version7_40"));
    w->versionCombo_Click();
    ASSERT_EQ(w->PROGVersieNummer, 740);
    w->getlastusedbutton_Click();
    EXPECT_EQ(w->serialLbox->text(), QStringLiteral("0x23"));
    EXPECT_EQ(w->versionCombo->currentText(), QStringLiteral("version7_40"));
    EXPECT_EQ(w->versionCombo->count(), 2);
    EXPECT_EQ(w->PROGVersieNummer, 740);
    EXPECT_EQ(w->versionpart, QStringLiteral("7_40"));
    EXPECT_TRUE(firmware::firmwarestate().set.hexfilename.endsWith(QStringLiteral("version7_40/AAversion7_40.hex")));
    EXPECT_TRUE(boxtexts().isEmpty());
}

// "view SerNr.inc file" hands the file to the desktop's opener as one argument: no shell sees
// the blanks, quotes and signs of its path.
TEST_F(Brasko, ViewSerNrIncStartsTheOpenerWithTheFileAsItsArgument)
{
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString said = root.filePath(QStringLiteral("opened"));
    // The fake opener writes its argument count, each argument on its own line and then "end" into
    // a file, so the check sees exactly what it was handed.
    writeFile(bin + QStringLiteral("/xdg-open"),
              ("#!/bin/sh\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo end; } > '" + said + "'\n").toUtf8());
    // Owner execute permission is enough for the script to be started.
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The root holds blanks, quotes, ';', '&' and a $(touch x). If a shell ever parsed the path, a
    // file x would appear in the working directory.
    const QString oddroot = root.filePath(QStringLiteral("a b;'c\" $(touch x) & d"));
    qputenv("BREVOK_ROOT", oddroot.toUtf8());
    const QByteArray path = qgetenv("PATH");
    braskoform *w = open();

    // PATH changes only after open(), so the form loads with the real PATH and only the opener
    // lookup sees the fake.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    w->viewserincfilebutton_Click();
    // The opener runs as its own process, so this waits up to 10 s for "end" rather than reading
    // at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(said).endsWith("end\n"); }, 10000));
    // A count of 1 shows the whole path arrived as a single argument.
    EXPECT_EQ(readFile(said), "1\n" + sb::serialnrfile().toUtf8() + "\nend\n");
    EXPECT_TRUE(sb::serialnrfile().startsWith(oddroot));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x")));
    EXPECT_TRUE(boxtexts().isEmpty());

    // Without an opener: a box, nothing else.
    qputenv("PATH", root.filePath(QStringLiteral("empty")).toUtf8());
    w->viewserincfilebutton_Click();
    qputenv("PATH", path);
    EXPECT_EQ(boxtexts(), QStringList{QStringLiteral("no text editor could be started for ") + sb::serialnrfile()});
}

TEST_F(Brasko, RememberedChoicesAreSavedOnlyOnProductionComputers)
{
    for (bool production : {false, true}) {
        // The file is removed first, so a non-production pass finds no file at all.
        QFile::remove(sb::proglistfile());
        state().paths.productioncomputer = production;
        braskoform *w = open();
        w->portcombo->setCurrentIndex(2);
        w->pumptypecombo->setCurrentIndex(5);
        state().production.specialdewarliters = 36;
        state().forms.unload(QStringLiteral("braskoform"));
        // On a production computer the saved file holds four CRLF lines: port index 2, type index
        // 5, -1 and the 36 liters from state.
        EXPECT_EQ(readFile(sb::proglistfile()), production ? QByteArray("2\r\n5\r\n-1\r\n36\r\n") : QByteArray());
    }
}

TEST_F(Brasko, ReadThisPump)
{
    withpump(QStringLiteral("C 21 05 00 42 09 3c 0A"), 863);
    braskoform *w = open();
    qint16 atread = -1;
    // Records the refresh counter at the first PumpSerialNumber call. It is set to 50 just before,
    // so 0 shows the form clears it before reading.
    driver.oncall = [&](const QString &call) {
        if (call.startsWith(QStringLiteral("PumpSerialNumber")) && atread < 0)
            atread = state().refresh.refreshcounters[14];
    };
    state().refresh.refreshcounters[14] = 50;
    w->readthispumpbutton_Click();
    EXPECT_EQ(atread, 0);
    // The identity "C 21 05 00 42 09 3c 0A" fills the eight boxes in order: the model as 'C' and
    // the rest as lowercase 0x pairs, with the dewar's 0A shown as 0x0a.
    EXPECT_EQ(QStringList({w->modelbox->text(), w->yearbox->text(), w->monthbox->text(), w->serialHbox->text(), w->serialLbox->text(),
                           w->daybox->text(), w->prsensTbox->text(), w->dewarbox->text()}),
              QStringList({QStringLiteral("'C'"), QStringLiteral("0x21"), QStringLiteral("0x05"), QStringLiteral("0x00"),
                           QStringLiteral("0x42"), QStringLiteral("0x09"), QStringLiteral("0x3c"), QStringLiteral("0x0a")}));
    EXPECT_EQ(w->dewarcombo->currentIndex(), 10);
    EXPECT_EQ(w->pumptypecombo->currentText(), QStringLiteral("C=R62"));
    EXPECT_EQ(w->versionCombo->currentText(), QStringLiteral("version8_63"));
    EXPECT_EQ(w->PROGVersieNummer, 863);
    EXPECT_TRUE(w->remarkbox->text().startsWith(QStringLiteral("please fill out  ")));
    EXPECT_EQ(w->serialstringbox->text(), expectedline(w));
    // Reading the pump writes nothing to it.
    EXPECT_TRUE(driver.writes().isEmpty());

    // A version without its folder leaves the list; the version is the pump's all the same.
    state().forms.unload(QStringLiteral("braskoform"));
    // 852 has no folder. The combo keeps its entry, while the version number follows the pump.
    state().pump.firmwareversion = 852;
    w = open();
    const int before = w->versionCombo->currentIndex();
    w->readthispumpbutton_Click();
    EXPECT_EQ(w->versionCombo->currentIndex(), before);
    EXPECT_EQ(w->PROGVersieNummer, 852);
}

TEST_F(Brasko, ReadThisPumpWithASpecialDewar)
{
    withpump(QStringLiteral("C 21 05 00 42 09 3c 0f"), 863);
    // The pump reports dewar 0x0f with 55 cal and 36 liters. The form copies both into the
    // production state and shows height " 58" and " 36 liter".
    state().live.pumpdewarcal = 55;
    state().live.pumpdewarliters = 36;
    braskoform *w = open();
    w->show();
    w->readthispumpbutton_Click();
    EXPECT_EQ(w->specialdewarCMbox->text(), QStringLiteral(" 58"));
    EXPECT_EQ(state().production.specialdewarcal, 55);
    EXPECT_EQ(state().production.specialdewarliters, 36);
    EXPECT_EQ(w->specdewartext->text(), QStringLiteral(" 36 liter"));
    EXPECT_TRUE(w->specialdewarwritebutton->isVisible());
    EXPECT_TRUE(w->serialstringbox->text().contains(QStringLiteral("specialdewar H=58cm 36 literL")));
}

TEST_F(Brasko, AnEmptyIdentityIsReadButNeverWrittenBack)
{
    // An empty identity string leaves each box at a bare "0x" and the dewar combo at 0. The write
    // is then refused with a box, and nothing is written to the pump.
    withpump(QString(), 863);
    braskoform *w = open();
    w->readthispumpbutton_Click();
    for (QLineEdit *b : {w->yearbox, w->serialLbox, w->dewarbox})
        EXPECT_EQ(b->text(), QStringLiteral("0x"));
    EXPECT_EQ(w->dewarcombo->currentIndex(), 0);
    w->specialdewarwritebutton_Click();
    EXPECT_TRUE(driver.writes().isEmpty());
    ASSERT_EQ(boxtexts().size(), 1);
    EXPECT_TRUE(boxtexts().first().startsWith(QStringLiteral("dewar is not valid")));
}

TEST_F(Brasko, WriteDirectSendsExactlyTheseCommands)
{
    // Every accepted write ends with these five reads, after the writes that differ per case.
    const QStringList reads = {QStringLiteral("rm a2 1"), QStringLiteral("rm 303 6"), QStringLiteral("rm c0 10"),
                               QStringLiteral("rm c0 10"), QStringLiteral("re 80 8")};
    struct Case {
        const char *name;
        const char *identity;
        int version;
        int dewar;             // the dewar entry chosen
        const char *height;    // typed into the height box; nullptr: as read
        int volumeclicks;      // "+1" on the volume from "special"
        QStringList writes;
    } cases[] = {
        {"dewar a on 8.63", "C 21 05 00 42 09 3c 02", 863, 10, nullptr, 0,
         QStringList{QStringLiteral("we 87 0a"), QStringLiteral("re 80 8"), QStringLiteral("wm 411 3")} + reads},
        {"special dewar on 8.63", "C 21 05 00 42 09 3c 02", 863, 15, "58", 32,
         QStringList{QStringLiteral("we 87 0f"), QStringLiteral("we 1df 37"), QStringLiteral("wm 341 24"), QStringLiteral("we 1ce 24"),
                     QStringLiteral("re 80 8"), QStringLiteral("wm 411 3")} + reads},
        {"special dewar on an R60 with 7.40", "A 21 05 00 42 09 3c 02", 740, 15, "22", 0,
         QStringList{QStringLiteral("we 87 0f"), QStringLiteral("we 1df 6"), QStringLiteral("re 80 8")} + reads},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a fresh pump and form. The pump is read first, so the boxes hold its
        // values before the dewar is changed.
        withpump(QString::fromLatin1(k.identity), k.version);
        braskoform *w = open();
        w->readthispumpbutton_Click();
        w->dewarcombo->setCurrentIndex(k.dewar);
        w->dewarcombo_Click();
        if (k.height)
            w->specialdewarCMbox->setText(QLatin1String(k.height));
        for (int i = 0; i < k.volumeclicks; ++i)
            w->specdewartextPLUSbutton_Click();
        QList<qint16> counters;
        driver.clear();
        // Records the refresh counter at each write. The first write sees 2, and for the special
        // dewar the second write sees 5.
        driver.onwrite = [&](const QString &) { counters << state().refresh.refreshcounters[14]; };
        // Cleared before the click and found cleared again after it.
        state().link.blockpumpcommands = false;
        w->specialdewarwritebutton_Click();
        // The 7.40 case sends only the dewar type, one height byte and the identity read. The 8.63
        // cases also send "wm 411 3", and the special-dewar case sends two more volume writes.
        EXPECT_EQ(driver.writes(), k.writes);
        EXPECT_EQ(counters.value(0), 2);
        if (k.dewar == 15) {
            EXPECT_EQ(counters.value(1), 5);
        }
        EXPECT_FALSE(state().link.blockpumpcommands);
        EXPECT_EQ(w->specialdewarwritebutton->text(), QStringLiteral("write direct in this pump"));
        driver.onwrite = nullptr;
        state().forms.unload(QStringLiteral("braskoform"));
    }
}

TEST_F(Brasko, WriteDirectRefusals)
{
    struct Case {
        const char *name;
        int version;
        const char *height;
        int volumeclicks;
        const char *box;
    } cases[] = {
        {"21 cm gives 4", 863, "21", 5, "cm special dewar is not set"},
        {"no volume on 8.63", 863, "58", 0, "liters special dewar is not set"},
        {"too high for a byte", 740, "250", 0, "cm special dewar is too high"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        withpump(QStringLiteral("C 21 05 00 42 09 3c 0f"), k.version);
        // Live liters 0 leaves the volume unset unless "+1" is clicked.
        state().live.pumpdewarliters = 0;
        braskoform *w = open();
        w->readthispumpbutton_Click();
        w->specialdewarCMbox->setText(QLatin1String(k.height));
        for (int i = 0; i < k.volumeclicks; ++i)
            w->specdewartextPLUSbutton_Click();
        driver.clear();
        dialogs.clear();
        // Set true before the click and still true after: a refused write leaves the flag alone,
        // writes nothing and shows exactly the case's box.
        state().link.blockpumpcommands = true;
        w->specialdewarwritebutton_Click();
        EXPECT_TRUE(driver.writes().isEmpty());
        EXPECT_EQ(boxtexts(), QStringList{QLatin1String(k.box)});
        EXPECT_TRUE(state().link.blockpumpcommands);
        state().forms.unload(QStringLiteral("braskoform"));
    }
    // Without a pump nothing happens at all.
    state().link.nopump = true;
    braskoform *w = open();
    driver.clear();
    dialogs.clear();
    w->readthispumpbutton_Click();
    w->specialdewarwritebutton_Click();
    EXPECT_TRUE(driver.calls.isEmpty());
    EXPECT_TRUE(boxtexts().isEmpty());
}

} // namespace

namespace {

// Every control inside the window, none over another, every text whole; saved as a PNG in
// BREVOK_SCREENSHOT_DIR when it is set.
void checkscreen(QWidget *w, const QString &name)
{
    SCOPED_TRACE(name.toStdString());
    QList<QWidget *> shown;
    // Only direct children visible in the window are checked, each against every earlier one, so
    // each overlapping pair fails once.
    for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!c->isVisibleTo(w))
            continue;
        EXPECT_TRUE(w->rect().contains(c->geometry())) << c->objectName().toStdString();
        for (QWidget *other : shown)
            EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                << c->objectName().toStdString() << " over " << other->objectName().toStdString();
        shown << c;
    }
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
        if (b->isVisibleTo(w)) {
            // Each visible button needs 8 pixels of room beyond the width of its text.
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << b->objectName().toStdString();
        }
    }
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (l->isVisibleTo(w) && !l->wordWrap()) {
            // A non-wrapping label may be at most one pixel narrower than its size hint.
            EXPECT_LE(l->sizeHint().width(), l->width() + 1) << l->objectName().toStdString();
        }
    }
    // The screenshot is saved only when the variable is set; otherwise nothing is written.
    const QString dir = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Each identity box has its own heading right above it, none reaching over a neighbour, and its
// buttons under it: an operator who edits by heading edits that box.
void checkheadings(braskoform *w)
{
    const QList<std::pair<QLineEdit *, const char *>> boxes = {
        {w->modelbox, "model"},     {w->yearbox, "year"}, {w->monthbox, "month"},          {w->serialHbox, "serialH"},
        {w->serialLbox, "serialL"}, {w->daybox, "day"},   {w->prsensTbox, "pressenstype"}, {w->dewarbox, "dewar"},
    };
    for (const auto &[box, heading] : boxes) {
        SCOPED_TRACE(heading);
        // Each heading is found by its box's object name plus "label". It must start at the box's
        // x, end before the box's right edge, and sit above the box within two label heights.
        const auto *label = w->findChild<QLabel *>(box->objectName() + QStringLiteral("label"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QLatin1String(heading));
        EXPECT_EQ(label->x(), box->x());
        EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()), box->geometry().right());
        EXPECT_LE(label->geometry().bottom(), box->y());
        EXPECT_GE(label->y(), box->y() - 2 * label->height());
    }
    // A button counts as under a box when it lies within the box's left and right edges and starts
    // below the box's top.
    const auto under = [](const QWidget *button, const QWidget *box) {
        return button->x() >= box->x() && button->geometry().right() <= box->geometry().right() && button->y() > box->y();
    };
    EXPECT_TRUE(under(w->plus1serinr, w->serialLbox));
    EXPECT_TRUE(under(w->min1serinum, w->serialLbox));
    EXPECT_TRUE(under(w->dateplus1, w->daybox));
    EXPECT_TRUE(under(w->datemin1, w->daybox));
}

TEST_F(Brasko, TheWindowAsTheOperatorSeesIt)
{
    // The saved choices make the window load the last used line on open, so the first screenshot
    // shows it. The second screenshot follows reading the special-dewar pump and a remark applied
    // by focus out.
    ASSERT_TRUE(sb::saveproglist(2, 0, 1, 0, nullptr));
    withpump(QStringLiteral("C 21 05 00 42 09 3c 0f"), 863);
    state().live.pumpdewarcal = 55;
    state().live.pumpdewarliters = 36;
    braskoform *w = open();
    w->show();
    checkscreen(w, QStringLiteral("braskoform-lastused"));
    checkheadings(w);
    w->readthispumpbutton_Click();
    w->remarkbox->setText(QStringLiteral("lab dewar"));
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w->remarkbox, &out);
    checkscreen(w, QStringLiteral("braskoform-specialdewar"));
}

} // namespace
