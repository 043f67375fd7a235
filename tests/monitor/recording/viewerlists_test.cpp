// The data viewer's window on a temporary data folder: its initialisation, the file and folder
// lists with their filters and sizes, choosing and loading, "load last file", full scale,
// delete, copy to IMPORTANT, "Clear  screen" and closing.
#include "viewerfiles.h"

#include "calibrateformbase.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace recording;
using namespace viewertest;

namespace {

// The calibration window's workstation boxes, as Form_Load reads them.
class WorkstationBoxes : public mainwindow::CalibrateformBase {
public:
    void orvekcomputercheck_Click() override {}
    void braskocomputercheck_Click() override {}
    void CalM00button_Click() override {}
    void doeM00factsetup() override {}
    void restartbutton_Click() override {}
};

class ViewerLists : public RecordingWindowTest {
protected:
    ViewerLists()
    {
        state().link.startupdone = true;
        w = viewer();
    }

    QString folder() const { return recordingFolder(); }
    QString write(const QString &name, qint64 records = 20, const Layout &l = type4Layout())
    {
        return writeRecording(folder(), name, l, records);
    }
    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < w->naamfilebox->count(); ++i)
            out << w->naamfilebox->item(i)->text();
        return out;
    }
    core::RecordingState &rec() { return state().recording; }
    // A user's choice of line i.
    void choose(int i) { w->naamfilebox->setCurrentRow(i); }
    // An open list of lines lines: grown upward from its bottom edge at 449, 12 pixels a line
    // and 403 at most, and further up only to the top of a scale caption it would cut, which
    // it then covers whole.
    void opened(const QListWidget *list, int lines)
    {
        const QRect r = list->geometry();
        const int h = std::min(12 * (lines + 1), 403);
        EXPECT_EQ(r.bottom(), 448);
        EXPECT_LE(r.top(), 432 - h);
        EXPECT_GE(r.top(), 432 - h - 20);
        for (const QLabel *l : w->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (l->isVisibleTo(w) && l->geometry().intersects(r)) {
                EXPECT_GE(l->y(), r.top()) << l->objectName().toStdString() << " cut by the open list's top";
            }
        }
    }

    GraphicsForm2 *w;
};

} // namespace

TEST_F(ViewerLists, FormLoadByPumpWorkstationMediumAndRecording)
{
    struct Case {
        const char *what;
        bool pumpinitialised, ism26, inhouse, argon, recording;
        // visible: isM26check, filesM00R00lCheck, copytoimportantbutton, mapbutton
        bool m26box, filesbox, copy, map;
        bool m26ticked, filesticked;
    };
    const Case cases[] = {
        {"no pump", false, false, false, false, false, true, true, false, false, false, true},
        {"an M00 pump", true, false, false, false, false, false, false, false, false, false, true},
        {"an M26 pump", true, true, false, false, false, true, true, false, false, true, false},
        {"in-house workstation", true, false, true, false, false, true, false, true, true, false, true},
        {"argon", true, false, false, true, false, false, false, false, false, false, true},
        {"run again while recording", true, false, false, false, true, false, false, false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::ScopedSharedState fresh;
        registerRecordingWindows(state().forms);
        if (c.inhouse) {
            state().forms.registerWindow(QStringLiteral("calibrateform"), [] { return new WorkstationBoxes; });
            // The workstation box as the calibration window's state holds it.
            (void)state().forms.touch(QStringLiteral("calibrateform"));
            state().calibrateform.braskocomputercheck = true;
        }
        core::SharedState &s = state();
        s.link.pumpinitialised = c.pumpinitialised;
        s.frmPump.ISM26 = c.ism26;
        s.pump.mediumtype = c.argon ? 1 : 0;
        s.display.versiontext = QStringLiteral("v8.63");
        s.recording.mainrecordingopen = c.recording;
        w = viewer();
        w->Form_Load();
        EXPECT_EQ(!w->isM26check->isHidden(), c.m26box);
        EXPECT_EQ(!w->filesM00R00lCheck->isHidden(), c.filesbox);
        EXPECT_EQ(!w->copytoimportantbutton->isHidden(), c.copy);
        EXPECT_EQ(!w->mapbutton->isHidden(), c.map);
        EXPECT_FALSE(w->deletebutton->isHidden());
        EXPECT_EQ(w->isM26check->isChecked(), c.m26ticked);
        EXPECT_EQ(w->filesM00R00lCheck->isChecked(), c.filesticked);
        EXPECT_EQ(w->windowTitle(), (c.argon ? QStringLiteral(" Brevok LAr systems  data viewer ")
                                             : QStringLiteral(" Brevok LN2 systems  data viewer "))
                                        + QStringLiteral("v8.63"));
        EXPECT_EQ(!w->recordingpic->isHidden(), c.recording);
        EXPECT_EQ(w->recordingpic->text(), c.recording ? QStringLiteral("Recording") : QStringLiteral("Live data"));
        EXPECT_EQ(s.recording.viewfolder, recordingFolder() + QLatin1Char('/'));
        EXPECT_EQ(w->curdirlabel->text(), s.recording.viewfolder);
        EXPECT_EQ(w->DisplayMode, 0);
        EXPECT_EQ(s.recording.viewfileformat, 0);
        EXPECT_TRUE(w->datatext->isHidden());
        // The readout stands right of the pressure and flow labels, below the top of the chart.
        EXPECT_EQ(w->datatext->y(), 56);
        for (const QLabel *l : {w->Label3[0], w->Label3[1], w->Label3[2], w->Label6, w->Label7, w->Label8, w->Label9})
            EXPECT_GT(w->datatext->x(), l->x() + l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        EXPECT_LT(w->datatext->geometry().right(), w->recordoption->x());
        EXPECT_TRUE(w->maplistbox->isHidden());
        EXPECT_EQ(w->naamfilebox->geometry(), QRect(4, 432, w->naamfilebox->width(), 17));
    }
}

TEST_F(ViewerLists, FiltersListTheirFilesAndOneBoxStaysTicked)
{
    write(QStringLiteral("2024_01_02__09_00.frc"));
    write(QStringLiteral("No24_01_02__10_00.frc"), 5, type3Layout());
    write(QStringLiteral("no_lower.frc"));
    write(QStringLiteral("COPY.FRC"));
    w->Form_Load();
    EXPECT_EQ(lines(), QStringList({"2024_01_02__09_00.frc", "COPY.FRC", "no_lower.frc"}));

    // Unticking the only ticked box ticks the other one.
    w->isM26check->setChecked(true);
    EXPECT_EQ(lines(), QStringList({"2024_01_02__09_00.frc", "COPY.FRC", "No24_01_02__10_00.frc", "no_lower.frc"}));
    w->filesM00R00lCheck->setChecked(false);
    EXPECT_EQ(lines(), QStringList({"No24_01_02__10_00.frc"}));
    w->isM26check->setChecked(false);
    EXPECT_TRUE(w->filesM00R00lCheck->isChecked());
    EXPECT_EQ(lines(), QStringList({"2024_01_02__09_00.frc", "COPY.FRC", "no_lower.frc"}));
    w->isM26check->setChecked(true);
    w->filesM00R00lCheck->setChecked(false);
    w->isM26check->setChecked(false);   // a user's untick
    EXPECT_TRUE(w->filesM00R00lCheck->isChecked());
    // The last file is the chosen one after every fill.
    EXPECT_EQ(rec().selectedfilename, QStringLiteral("no_lower.frc"));
    EXPECT_EQ(rec().filelistindex, 2);
}

TEST_F(ViewerLists, EmptyListsDuringTheStartUpAndInAnEmptyFolder)
{
    write(QStringLiteral("2024_01_02__09_00.frc"));
    state().link.startingup = true;
    w->Form_Load();
    EXPECT_EQ(w->naamfilebox->count(), 0);
    EXPECT_EQ(rec().filelistindex, -1);
    EXPECT_EQ(rec().selectedfilename, QString());

    state().link.startingup = false;
    QFile::remove(folder() + QStringLiteral("/2024_01_02__09_00.frc"));
    w->Form_Load();
    EXPECT_EQ(w->naamfilebox->count(), 0);
    EXPECT_EQ(rec().filelistindex, -1);
    EXPECT_EQ(rec().selectedfilename, QString());
    // Load and delete stop at once.
    w->loadbutton_Click();
    w->deletebutton_Click();
    EXPECT_EQ(w->DisplayMode, 0);
    EXPECT_EQ(w->curdirlabel->text(), rec().viewfolder);
}

TEST_F(ViewerLists, TheOnlyFileIsChosenButNotLoaded)
{
    write(QStringLiteral("2024_01_02__09_00.frc"));
    w->Form_Load();
    EXPECT_EQ(rec().filelistindex, 0);
    EXPECT_EQ(rec().loadedfileindex, 0);
    EXPECT_EQ(rec().selectedfilename, QStringLiteral("2024_01_02__09_00.frc"));
    EXPECT_FALSE(w->fileondisplay().isSet());
    EXPECT_EQ(w->DisplayMode, 0);
    EXPECT_TRUE(w->curdirlabel->text().contains(QLatin1String("len= ")));   // its size shown
}

TEST_F(ViewerLists, SizesOfTheListsAndTheCaretButton)
{
    for (int i = 0; i < 40; ++i)
        write(QStringLiteral("2024_01_02__%1_00.frc").arg(i, 2, 10, QLatin1Char('0')), 3);
    w->Form_Load();
    w->loadonselectoption->setChecked(false);
    w->show();
    w->activateWindow();
    // Filling the list loaded its last file; the window stands in its live mode.
    EXPECT_EQ(w->DisplayMode, 3);
    EXPECT_EQ(state().recording.viewfileformat, 0);
    w->DisplayMode = 0;
    EXPECT_EQ(w->naamfilebox->geometry().top(), 432);
    EXPECT_EQ(w->naamfilebox->height(), 17);

    // Enlarged: 420 high at most, its bottom edge at 449; the remembered line chosen again and
    // the list stays open.
    w->naamfileclickbutton->click();
    opened(w->naamfilebox, 40);
    EXPECT_EQ(w->naamfilebox->currentRow(), 39);
    EXPECT_EQ(w->focusWidget(), w->loadbutton);
    w->naamfileclickbutton->click();
    EXPECT_EQ(w->naamfilebox->height(), 17);

    // A choice in the enlarged list collapses it and remembers the line.
    w->naamfileclickbutton->click();
    choose(5);
    EXPECT_EQ(w->naamfilebox->height(), 17);
    EXPECT_EQ(rec().filelistindex, 5);
    EXPECT_EQ(rec().selectedfilename, QStringLiteral("2024_01_02__05_00.frc"));
    EXPECT_EQ(w->naamfilebox->currentRow(), -1);
    w->DisplayMode = 3;
    w->naamfileclickbutton->click();
    EXPECT_EQ(w->naamfilebox->currentRow(), 5);
    EXPECT_EQ(w->focusWidget(), w->Clearbutton);

    // A short list grows by 12 pixels a line.
    for (int i = 3; i < 40; ++i)
        QFile::remove(folder() + QStringLiteral("/2024_01_02__%1_00.frc").arg(i, 2, 10, QLatin1Char('0')));
    w->fillfilelist();
    w->naamfileclickbutton->click();
    EXPECT_EQ(w->naamfilebox->x(), 4);
    opened(w->naamfilebox, 3);
}

TEST_F(ViewerLists, FolderListAndTheWayBack)
{
    state().paths.inhousecomputer = true;
    write(QStringLiteral("2024_01_02__09_00.frc"));
    QDir().mkpath(folder() + QStringLiteral("/old/deeper"));
    QDir().mkpath(folder() + QStringLiteral("/IMPORTANT"));
    writeRecording(folder() + QStringLiteral("/old"), QStringLiteral("2020_05_05__05_05.frc"), type4Layout(), 4);
    w->Form_Load();
    w->mapbutton_Click();
    EXPECT_FALSE(w->maplistbox->isHidden());
    QStringList folders;
    for (int i = 0; i < w->maplistbox->count(); ++i)
        folders << w->maplistbox->item(i)->text();
    EXPECT_EQ(folders, QStringList({"..BACK..", "IMPORTANT", "old"}));
    opened(w->maplistbox, 3);

    w->maplistbox->setCurrentRow(2);
    w->maplistbox_Click();
    EXPECT_TRUE(w->maplistbox->isHidden());
    EXPECT_EQ(rec().viewfolder, rec().datarootdir + QStringLiteral("old/"));
    EXPECT_EQ(lines(), QStringList({"2020_05_05__05_05.frc"}));

    w->mapbutton_Click();
    w->maplistbox->setCurrentRow(0);
    w->maplistbox_Click();
    EXPECT_EQ(rec().viewfolder, rec().datarootdir);
    EXPECT_EQ(lines(), QStringList({"2024_01_02__09_00.frc"}));

    // Without the workstation marker the folder list does not open.
    state().paths.inhousecomputer = false;
    w->maplistbox->hide();
    w->mapbutton_Click();
    EXPECT_TRUE(w->maplistbox->isHidden());
}

TEST_F(ViewerLists, ChoosingShowsTheFileButKeepsTheFileOnDisplay)
{
    const QString shown = write(QStringLiteral("2024_01_02__09_00.frc"), 30);
    write(QStringLiteral("2024_01_03__09_00.frc"), 5, type3Layout());
    w->Form_Load();
    w->loadonselectoption->setChecked(false);
    choose(0);
    w->loadbutton_Click();
    ASSERT_EQ(w->fileondisplay().path, shown);
    EXPECT_EQ(rec().viewfileformat, 4);

    choose(1);
    EXPECT_EQ(rec().viewfileformat, 4);                 // still the file on display's
    EXPECT_EQ(rec().viewreclen, 868);                   // the detection's, not restored
    EXPECT_EQ(w->fileondisplay().path, shown);
    EXPECT_EQ(w->fileondisplay().recordLength, 1758);
    EXPECT_TRUE(w->curdirlabel->text().contains(QLatin1String("len= ")));

    // With "load on select" the choice loads, unless that line was loaded last.
    w->loadonselectoption->setChecked(true);
    choose(1);
    EXPECT_EQ(w->fileondisplay().type, 3);
    EXPECT_EQ(rec().loadedfileindex, 1);
}

TEST_F(ViewerLists, LoadLoadEndLastFileAndFullScale)
{
    write(QStringLiteral("2024_01_02__09_00.frc"), 1000);
    write(QStringLiteral("2024_01_02__10_00.frc"), 900);
    w->Form_Load();
    w->loadonselectoption->setChecked(false);
    choose(0);
    w->loadbutton_Click();
    EXPECT_EQ(w->DisplayMode, 3);
    EXPECT_EQ(rec().viewfirstrecord, 1);
    EXPECT_EQ(rec().loadedfileindex, 0);
    EXPECT_TRUE(w->displayisgevuld);
    EXPECT_FALSE(w->fullscalebutton->isHidden());
    EXPECT_EQ(w->Maintempbox->text(), QStringLiteral("  --"));
    EXPECT_EQ(w->focusWidget(), w->Clearbutton);

    // "load end": the last page.
    w->loadendcheck->setChecked(true);
    w->loadbutton_Click();
    EXPECT_EQ(rec().viewfirstrecord, 1000 - 250);
    w->loadendcheck->setChecked(false);

    // "load last file": the list again, its last file at its end; "load end" as it was.
    write(QStringLiteral("2024_01_02__11_00.frc"), 700);
    w->refreshbutton->click();
    EXPECT_EQ(w->fileondisplay().path, folder() + QStringLiteral("/2024_01_02__11_00.frc"));
    EXPECT_EQ(rec().viewfirstrecord, 700 - 250);
    EXPECT_FALSE(w->loadendcheck->isChecked());

    // Full scale: the whole file; the buttons of the normal view hidden.
    w->fullscalebutton->click();
    EXPECT_GT(w->columnstep, 1);
    EXPECT_EQ(rec().viewfirstrecord, 1);
    EXPECT_TRUE(w->fullscalebutton->isHidden());

    // Nothing is loaded while a recording option other than "STOP-save" stands.
    w->columnstep = 1;
    w->pauseoption->setChecked(true);
    const qint32 before = rec().viewfirstrecord;
    choose(0);
    w->loadbutton_Click();
    EXPECT_EQ(rec().viewfirstrecord, before);
}

TEST_F(ViewerLists, ClearScreenWhileRecordingAndNot)
{
    write(QStringLiteral("2024_01_02__09_00.frc"), 100);
    w->Form_Load();
    choose(0);
    w->loadbutton_Click();
    ASSERT_EQ(w->DisplayMode, 3);
    w->Clearbutton->click();
    EXPECT_EQ(w->DisplayMode, 0);
    EXPECT_EQ(rec().viewfileformat, 0);
    EXPECT_FALSE(w->displayisgevuld);
    EXPECT_FALSE(w->sampletimeframe->isHidden());

    // While "Pause" stands the window keeps its mode and format.
    w->loadbutton_Click();
    w->IsinOptionWissel = true;   // select the option without its handler
    w->pauseoption->setChecked(true);
    w->IsinOptionWissel = false;
    w->DisplayMode = 2;
    w->Clearbutton->click();
    EXPECT_EQ(w->DisplayMode, 2);
    EXPECT_EQ(rec().viewfileformat, 4);
    EXPECT_FALSE(w->recordoption->isHidden());
}

TEST_F(ViewerLists, DeleteRefusesWhatItMustAndMarksTheLine)
{
    write(QStringLiteral("2024_01_02__09_00.frc"));
    const QString second = write(QStringLiteral("2024_01_02__10_00.frc"));
    w->Form_Load();
    w->loadonselectoption->setChecked(false);

    // During a recording or a pause nothing is deleted.
    for (qint16 mode : {1, 2}) {
        w->DisplayMode = mode;
        w->deletebutton_Click();
        EXPECT_TRUE(QFile::exists(second));
    }
    w->DisplayMode = 0;
    w->deletebutton_Click();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(lines(), QStringList({"2024_01_02__09_00.frc", "-----------"}));
    EXPECT_EQ(rec().selectedfilename, QStringLiteral("-----------"));
    // The deleted line: choosing it shows the folder; load, delete and copy ignore it.
    choose(1);
    EXPECT_EQ(w->curdirlabel->text(), rec().viewfolder);
    w->deletebutton_Click();
    w->copytoimportantbutton_Click();
    w->loadbutton_Click();
    EXPECT_EQ(w->curdirlabel->text(), rec().viewfolder);
    EXPECT_FALSE(QDir(rec().datarootdir + QStringLiteral("IMPORTANT")).exists());

    // A file gone meanwhile.
    choose(0);
    QFile::remove(folder() + QStringLiteral("/2024_01_02__09_00.frc"));
    w->deletebutton_Click();
    EXPECT_EQ(w->curdirlabel->text(), QStringLiteral(" can not delete this file"));
    EXPECT_EQ(lines().first(), QStringLiteral("2024_01_02__09_00.frc"));
    EXPECT_EQ(rec().selectedfilename, QStringLiteral("2024_01_02__09_00.frc"));
}

TEST_F(ViewerLists, DeleteNeverTakesAFileARecordingWritesInto)
{
    core::RecordingState &r = rec();
    r.pidfile = RecordWriter::create(folder(), RecordingKind::Pid, QDateTime({2024, 1, 2}, {11, 0}),
                                     headerOf(type3Layout()).bytes());
    ASSERT_TRUE(r.pidfile);
    state().PIDform.pidrecording = true;
    r.mainfile = RecordWriter::create(folder(), RecordingKind::Main, QDateTime({2024, 1, 2}, {12, 0}),
                                      headerOf(type4Layout()).bytes());
    ASSERT_TRUE(r.mainfile);
    r.mainrecordingopen = true;
    w->IsinOptionWissel = true;   // "Run-record" stands (selected without its handler)
    w->recordoption->setChecked(true);
    w->IsinOptionWissel = false;
    w->Form_Load();   // run again while recording: the window is not in its recording mode
    w->isM26check->setChecked(true);
    w->loadonselectoption->setChecked(false);
    ASSERT_EQ(w->DisplayMode, 0);
    for (const RecordWriter *open : {r.pidfile.get(), r.mainfile.get()}) {
        const int line = lines().indexOf(open->fileName());
        ASSERT_GE(line, 0);
        choose(line);
        w->deletebutton_Click();
        EXPECT_TRUE(QFile::exists(open->path()));
        EXPECT_EQ(w->curdirlabel->text(), QStringLiteral(" can not delete this file"));
        EXPECT_EQ(lines()[line], open->fileName());
    }
    // Once the PID recording is closed its file can go.
    r.pidfile->close();
    const QString pid = r.pidfile->path();
    choose(lines().indexOf(r.pidfile->fileName()));
    w->deletebutton_Click();
    EXPECT_FALSE(QFile::exists(pid));
}

TEST_F(ViewerLists, CopyToImportant)
{
    const QString shown = write(QStringLiteral("2024_01_02__09_00.frc"), 10);
    const QString other = write(QStringLiteral("2024_01_02__10_00.frc"), 12);
    w->Form_Load();
    w->loadonselectoption->setChecked(false);
    choose(0);
    w->loadbutton_Click();
    const QString important = rec().datarootdir + QStringLiteral("IMPORTANT");

    // The folder is made; the label says so for 3 seconds, then shows the file on display.
    choose(1);
    time.run();
    QString during;
    time.at(2900, [&] { during = w->curdirlabel->text(); });
    const qint64 start = time.now();
    w->copytoimportantbutton_Click();
    EXPECT_GE(time.now() - start, 3000);
    EXPECT_EQ(during, QStringLiteral("2024_01_02__10_00.frc......copied to \\IMPORTANT"));
    EXPECT_EQ(w->curdirlabel->text(), shown);
    EXPECT_EQ(contents(important + QStringLiteral("/2024_01_02__10_00.frc")), contents(other));
    // The copy leaves the file on display alone.
    EXPECT_EQ(w->fileondisplay().path, shown);
    EXPECT_EQ(w->FileOnDisplay, shown);

    // A newer copy replaces the old one.
    writeRecording(folder(), QStringLiteral("2024_01_02__10_00.frc"), type4Layout(), 15);
    w->copytoimportantbutton_Click();
    EXPECT_EQ(contents(important + QStringLiteral("/2024_01_02__10_00.frc")), contents(other));
    EXPECT_EQ(contents(important + QStringLiteral("/2024_01_02__10_00.frc")).size(), 15 * 1758);

    // A copy that fails half way (the disk full) or a folder that takes nothing: the old copy
    // stays whole, no part of the new one is left, and the label says so.
    writeRecording(folder(), QStringLiteral("2024_01_02__10_00.frc"), type4Layout(), 20);
    const auto failing = [&](const std::function<void()> &copy) {
        w->curdirlabel->clear();
        copy();
        EXPECT_EQ(w->curdirlabel->text(), QStringLiteral(" can not copy this file"));
        EXPECT_EQ(contents(important + QStringLiteral("/2024_01_02__10_00.frc")).size(), 15 * 1758);
        EXPECT_EQ(QDir(important).entryList(QDir::Files | QDir::Hidden), QStringList({"2024_01_02__10_00.frc"}));
    };
    failing([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        small.rlim_cur = 20000;
        ::setrlimit(RLIMIT_FSIZE, &small);
        w->copytoimportantbutton_Click();
        ::setrlimit(RLIMIT_FSIZE, &before);
    });
    if (::geteuid() != 0) {   // the superuser writes into read-only folders
        failing([&] {
            QFile::setPermissions(important, QFile::ReadOwner | QFile::ExeOwner);
            w->copytoimportantbutton_Click();
            QFile::setPermissions(important, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
    }

    // A file gone meanwhile.
    QFile::remove(other);
    w->copytoimportantbutton_Click();
    EXPECT_EQ(w->curdirlabel->text(), QStringLiteral(" can not copy this file"));
}

TEST_F(ViewerLists, ClosingOnlyHidesUntilTheProgramEnds)
{
    w->show();
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isHidden());
    EXPECT_EQ(state().forms.loaded(QStringLiteral("GraphicsForm2")), w);
    w->show();
    state().link.closingdown = true;
    EXPECT_TRUE(w->close());
}
