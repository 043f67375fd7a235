// Every window of the installer in its views: each text fits its control. With
// BREVOK_SCREENSHOT_DIR set, each is also saved there as a PNG to look at.

#include "envriomentform.h"
#include "formfixture.h"
#include "installerdialogs.h"
#include "removallog.h"
#include "unregdriver.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>

namespace {

class Screens : public InstallerWindow {
public:
    // Every path the windows show is long: the root lies deep below the scratch folder.
    void SetUp() override
    {
        InstallerWindow::SetUp();
        deep = ScratchRoot::path("a rather long folder name for a root/of the installer's screens test/home");
        QDir().mkpath(deep);
        qputenv("BREVOK_ROOT", deep.toUtf8());
    }
    QString path(const QString &relative) const { return deep + "/" + relative; }
    void shoot(QWidget *w, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        for (QLabel *l : w->findChildren<QLabel *>()) {
            if (!l->isVisibleTo(w) || l->text().isEmpty())
                continue;
            if (l->wordWrap())
                EXPECT_LE(l->heightForWidth(l->width()), l->height()) << l->objectName().toStdString();
            else
                EXPECT_LE(l->sizeHint().width(), l->width() + 1) << l->objectName().toStdString();
        }
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (!b->isVisibleTo(w) || b->geometry().right() < 0 || b->objectName() == "envriobutton")
                continue;
            const QRect room = b->rect().adjusted(4, 2, -4, -2);
            const QRect need = b->fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, b->text());
            EXPECT_TRUE(room.contains(need)) << b->objectName().toStdString();
        }
        const QString dir = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + "/" + name + ".png");
    }
    QString deep;
};

TEST_F(Screens, EveryViewAndDialogShowsItsTextsWhole)
{
    // The medium view, on a long folder of drive C.
    const QString folder = path("a rather long folder name/stick copy");
    write(folder + "/BrevokInstall.exe", "x", true);
    QDir().mkpath(folder + "/donotusethis");
    installer::Manifest sums;
    for (const QString &f : {QString("BrevokInstall.exe"), QString("donotusethis/monitor8_63/setup.exe"),
                             QString("donotusethis/monitor8_63/SETUP.LST"), QString("donotusethis/monitor8_63/Kaliver.CAB"),
                             QString("donotusethis/monitor8_63/pump_manual.pdf")}) {
        if (f != "BrevokInstall.exe")
            write(folder + "/" + f, "x");
        sums.set(f, installer::sha256OfFile(folder + "/" + f));
    }
    ASSERT_TRUE(sums.write(folder + "/SHA256SUMS", folder));
    brevokinstallform &m = start(folder);
    m.show();
    m.installfromusbbutton_Click();
    m.pauseform->hide();
    // Long paths wrap in the copy log: nothing runs out of sight to the right.
    EXPECT_EQ(m.filecopybox->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(m.thisdirlabel->toolTip(), folder);
    shoot(&m, "medium-view");

    // The installed view with everything to uninstall, after a failed uninstall.
    write(path("Windows/SysWOW64/hadrel"), "x", true);
    write(path("Program Files (x86)/BrevokJ70monitor/J70monitor"), "x", true);
    QDir().mkpath(path("BrevokSetup/monitor8_63"));
    // An uninstall whose log holds no sum for the removal program: the box says why and asks for
    // a new install, which is offered beside the uninstall.
    installer::RemovalLog old;
    old.title = "BrevokKaliver";
    write(path("Program Files (x86)/BrevokKaliver/ST6UNST.LOG"), old.text());
    write(path("Windows/st6unst"), "#!/bin/sh\n", true);
    brevokinstallform &u = start(path("BrevokSetup"));
    u.show();
    u.uninstallpumpbutton_Click();
    ASSERT_TRUE(u.UninstallFailed);
    ASSERT_EQ(boxes.shown().size(), 1);
    QMessageBox box(QMessageBox::Warning, boxes.shown().first().title, boxes.shownTexts().first(), QMessageBox::Ok);
    box.show();
    shoot(&box, "uninstall-error");
    box.hide();
    shoot(&u, "uninstall-view");
    // The injector's box names the setup to run.
    boxes.clear();
    QDir().mkpath(path("BrevokSetup/J70controller8_63"));
    write(path("BrevokSetup/J70controller8_63/setup.exe"), "x", true);
    write(path("Program Files (x86)/BrevokJ70monitor/ST6UNST.LOG"), old.text());
    u.uninstallinjbutton_Click();
    ASSERT_EQ(boxes.shown().size(), 1);
    QMessageBox injector(QMessageBox::Warning, boxes.shown().first().title, boxes.shownTexts().first(), QMessageBox::Ok);
    injector.show();
    shoot(&injector, "uninstall-error-injector");
    injector.hide();

    // The install view, with the maker's builder below it.
    QFile::remove(path("Windows/SysWOW64/hadrel"));
    QDir(path("Program Files (x86)")).removeRecursively();
    QDir().mkpath(path("BrevokSetup/J70controller8_63"));
    write(path("ximbrel/installer/BrevokInstall.exe"), "x", true);
    for (const char *f : {"BrevokBRASKOsetup/monitor8_63/setup.exe", "BrevokBRASKOsetup/zmanuals/pump_manual.pdf",
                          "BrevokBRASKOsetup/zmanuals/injector.doc", "BrevokBRASKOsetup/tools/a.txt"})
        write(path(f), "x");
    stick();
    boxes.queueAnswer(platform::Answer::Yes);
    brevokinstallform &b = start(path("BrevokSetup"));
    b.Drivelist->setCurrentIndex(1);
    b.mapcombo->setCurrentIndex(0);
    b.mapcombo_Click();
    b.pumpversionlabel->setText("no install found");
    b.show();
    shoot(&b, "builder-view");

    b.envriobutton_Click();
    b.envrioment->Command1_Click();
    shoot(b.envrioment, "envrioment");
    b.kiesmap->Filelisttt->addItems({"monitor8_63", "monitor8_64"});
    b.kiesmap->show();
    shoot(b.kiesmap, "choose-version");
    b.pauseform->showcentred();
    shoot(b.pauseform, "pause");
    b.pauseform->hide();

    starter.runner = [](const QString &, const QStringList &) {
        platform::ProcessResult r;
        r.started = r.finished = true;
        r.exitCode = 0;
        return r;
    };
    when([&] { return b.console->waiting(); },
         [&] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
             QApplication::sendEvent(b.console, &key);
             when([&] { return b.console->waiting(); }, [&] {
                 b.console->resize(720, 400);
                 shoot(b.console, "unregdriver");
                 QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
                 QApplication::sendEvent(b.console, &again);
             });
         });
    b.console->run(path("Windows/SysWOW64"));
}

} // namespace
