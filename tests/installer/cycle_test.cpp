// The whole cycle with the real programs: the maker builds a stick, a customer copies it,
// installs the pump software (setup.exe registers the driver on a bus that was started before
// the services folder existed), gets the shortcut, and removes it all again, once with the
// removal program and once by the driver's unregistration.

#include "brevokinstallform.h"
#include "dialogs.h"
#include "installerdialogs.h"
#include "installfixture.h"
#include "media.h"
#include "privatebus.h"
#include "removallog.h"
#include "starter.h"
#include "unregdriver.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <vector>

namespace {

// Starts programs as child processes the test can wait for.
class ChildStarter : public installer::Starter {
public:
    // A program held open starts as a child, as the very file opened.
    bool startOpened(const installer::OpenedProgram &program, const QStringList &args, const QString &workingDir) override
    {
        return launch(program.path(), workingDir, [&](QProcess &p) { program.prepare(p, args); });
    }
    bool launch(const QString &program, const QString &workingDir, const std::function<void(QProcess &)> &setUp)
    {
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(workingDir);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        setUp(*p);
        p->start();
        const bool ok = p->waitForStarted(10000);
        started << program;
        children.push_back(std::move(p));
        return ok;
    }
    // Watched starts end through the process's own end. A held one waits, stopped, until the
    // test lets it go on.
    bool startOpenedWatched(const installer::OpenedProgram &program, const QStringList &args, const QString &workingDir,
                            std::function<void()> ended) override
    {
        if (!startOpened(program, args, workingDir))
            return false;
        QProcess *p = children.back().get();
        QObject::connect(p, &QProcess::finished, p, [ended] { ended(); });
        if (holdNext) {
            holdNext = false;
            held = p->processId();
            ::kill(pid_t(held), SIGSTOP);
        }
        return true;
    }
    void letGo()
    {
        if (held > 0)
            ::kill(pid_t(held), SIGCONT);
        held = 0;
    }
    bool holdNext = false;
    qint64 held = 0;

    bool allEnded() const
    {
        for (const auto &p : children)
            if (p->state() != QProcess::NotRunning)
                return false;
        return true;
    }
    bool allSucceeded() const
    {
        for (const auto &p : children)
            if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
                return false;
        return true;
    }
    std::vector<std::unique_ptr<QProcess>> children;
    QStringList started;
};

// Answers the real boxes and dialogs as a user would, from the event loop.
class User : public QObject {
public:
    explicit User(ChildStarter &s) : starter(s)
    {
        connect(&timer, &QTimer::timeout, this, &User::look);
        timer.start(10);
    }
    void look()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            const QString text = box->text();
            // The questions after a setup or removal are answered once that program has ended,
            // or at once while a held one waits.
            if (text.contains("ready ?\r\nFIRST") && !starter.allEnded() && starter.held == 0)
                return;
            seen << text;
            QAbstractButton *b = box->button(QMessageBox::Yes);
            if (!b)
                b = box->button(QMessageBox::Ok);
            QTest::mouseClick(b, Qt::LeftButton);
            starter.letGo();
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *pause = qobject_cast<brevokinstalpauseform *>(w); pause && pause->isVisible())
                pause->OKbutton->click();
            if (auto *console = qobject_cast<unregdriver *>(w); console && console->waiting()) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
                QApplication::sendEvent(console, &key);
            }
        }
    }
    ChildStarter &starter;
    QTimer timer;
    QStringList seen;
};

class Cycle : public ScratchRoot {
public:
    void SetUp() override
    {
        ScratchRoot::SetUp();
        savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("BREVOK_SETUP_UNATTENDED", "1");
        installer::setStarter(&starter);
        platform::setMediaSource([this] { return QList<platform::Volume>{{stickRoot, "BREVOK"}}; });
        stickRoot = path("media/stick");
        QDir().mkpath(stickRoot);
    }
    void TearDown() override
    {
        bus.stop();
        platform::setMediaSource({});
        installer::setStarter(nullptr);
        qunsetenv("BREVOK_SETUP_UNATTENDED");
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
        ScratchRoot::TearDown();
    }
    void useRoot(const QString &r)
    {
        QDir().mkpath(r);
        qputenv("BREVOK_ROOT", r.toUtf8());
    }
    // The maker's computer: the build's packages, with a stand-in monitor when the build has none.
    void makerRoot(const QString &maker)
    {
        QDirIterator it(SETUP_PACKAGES, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString to = maker + "/" + QDir(SETUP_PACKAGES).relativeFilePath(f);
            QDir().mkpath(QFileInfo(to).path());
            ASSERT_TRUE(installer::copyChecked(f, to, maker, QString(), QFileInfo(f).isExecutable(), nullptr));
        }
        const QString pkg = maker + "/BrevokBRASKOsetup/monitor8_63";
        auto list = installer::SetupList::parse(read(pkg + "/SETUP.LST"), nullptr);
        ASSERT_TRUE(list);
        if (list->menuEntry.isEmpty()) {
            write(maker + "/standin/kaliver", "#!/bin/sh\n", true);
            list->menuEntry = "BrevokKaliver";
            list->menuProgram = "kaliver";
            QList<installer::PackageFile> files = {{HADREL_PROGRAM, "hadrel", "Windows/SysWOW64", true},
                                                   {ST6UNST_PROGRAM, "st6unst", "Windows", false},
                                                   {maker + "/standin/kaliver", "kaliver", list->programFolder, false}};
            QString error;
            ASSERT_TRUE(installer::writePackage(pkg, pkg + "/setup.exe", *list, files, &error)) << error.toStdString();
        }
    }
    // Whether the bus can start the driver now; a driver it starts is ended again.
    bool activates()
    {
        QDBusConnection c = bus.connect(QStringLiteral("probe%1").arg(++probes));
        const auto reply = c.interface()->startService("com.brevok.Hadrel");
        if (!reply.isValid())
            return false;
        const uint pid = c.interface()->servicePid("com.brevok.Hadrel").value();
        driverExe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        ::kill(pid_t(pid), SIGTERM);
        const bool ended = QTest::qWaitFor(
            [&] { return !c.interface()->isServiceRegistered("com.brevok.Hadrel").value(); }, 10000);
        EXPECT_TRUE(ended);
        return true;
    }

    ChildStarter starter;
    PrivateBus bus;
    QString stickRoot, driverExe;
    QByteArray savedBus;
    int probes = 0;
};

TEST_F(Cycle, FromTheMakersStickToAnInstalledPumpAndBackAgain)
{
    // The maker builds the stick.
    const QString maker = path("maker");
    useRoot(maker);
    makerRoot(maker);
    if (HasFatalFailure())
        return;
    User user(starter);
    {
        brevokinstallform builder(maker + "/ximbrel/installer");
        builder.endprogram = [] {};
        builder.Form_Load();
        ASSERT_FALSE(builder.usbstickframe->isHidden());
        builder.Drivelist->setCurrentIndex(1);
        builder.mapcombo->setCurrentIndex(builder.mapcombo->findText("monitor8_63"));
        builder.mapcombo_Click();
        builder.MakeUSBbutton->click();
        ASSERT_TRUE(lines(builder.usbcontenttextbox).contains("---- USB stick READY ---- "));
    }
    ASSERT_TRUE(installer::Manifest::read(stickRoot + "/SHA256SUMS"));

    // A customer's computer with a session bus that started before any services folder existed.
    const QString customer = path("customer");
    useRoot(customer);
    QDir().mkpath(customer + "/Desktop");
    qputenv("XDG_DATA_HOME", (customer + "/share").toUtf8());
    const QString services = customer + "/share/dbus-1/services";
    ASSERT_TRUE(bus.start(services)) << bus.errorString().toStdString();
    bus.exportAddress();
    ASSERT_FALSE(activates());

    brevokinstallform form(stickRoot);
    form.endprogram = [] {};
    form.Form_Load();
    ASSERT_FALSE(form.installfromusbframe->isHidden());
    form.installfromusbbutton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.installpumpframe->isHidden(); }, 20000));
    form.installpumpbutton->click();
    ASSERT_EQ(starter.started, QStringList{customer + "/BrevokSetup/monitor8_63/setup.exe"});
    ASSERT_TRUE(starter.allSucceeded());
    EXPECT_TRUE(user.seen.contains("Pump shortcut copied to desktop")) << user.seen.join("|").toStdString();

    const QString driver = customer + "/Windows/SysWOW64/hadrel";
    const QString program = customer + "/Program Files (x86)/BrevokKaliver";
    EXPECT_TRUE(QFileInfo(driver).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(program + "/kaliver"));
    EXPECT_TRUE(QFileInfo::exists(program + "/ST6UNST.LOG"));
    // Every file the monitor looks up beside itself came along, as the build has it.
    for (const QString &name : QString(KALIVER_BESIDE).split(',', Qt::SkipEmptyParts)) {
        EXPECT_EQ(read(program + "/" + name), read(QString(KALIVER_FOLDER) + "/" + name)) << name.toStdString();
        EXPECT_EQ(QFileInfo(program + "/" + name).isExecutable(), QFileInfo(QString(KALIVER_FOLDER) + "/" + name).isExecutable())
            << name.toStdString();
    }
    const auto made = installer::RemovalLog::parse(read(program + "/ST6UNST.LOG"), nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(QFileInfo(customer + "/Desktop/Brevok_Pump.desktop").permissions() & QFile::ExeOwner);
    EXPECT_EQ(read(customer + "/Desktop/Brevok_Pump.desktop"),
              read(customer + "/applications/BrevokKaliver/BrevokKaliver.desktop"));
    ASSERT_TRUE(activates());
    EXPECT_EQ(driverExe, driver);
    EXPECT_FALSE(form.uninstallpumpframe->isHidden());

    // The removal program takes it all away; the user answers while it still runs.
    starter.holdNext = true;
    form.uninstallpumpbutton->click();
    ASSERT_EQ(starter.started.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starter.allEnded(); }, 30000));
    EXPECT_TRUE(starter.allSucceeded());
    form.Form_Load();   // the window was rebuilt at the answer, before the removal had ended
    EXPECT_FALSE(QFileInfo::exists(driver));
    EXPECT_FALSE(QFileInfo::exists(program + "/kaliver"));
    EXPECT_FALSE(QFileInfo::exists(services + "/com.brevok.Hadrel.service"));
    EXPECT_FALSE(QFileInfo::exists(customer + "/applications/BrevokKaliver"));
    // Nothing the install made stays: not the shortcut, not a folder (the removal program, which
    // serves every package, keeps the Windows folder).
    EXPECT_FALSE(QFileInfo::exists(customer + "/Desktop/Brevok_Pump.desktop"));
    for (const QString &folder : made->folders) {
        if (folder == customer + "/Windows") {
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"st6unst"});
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
        }
    }
    EXPECT_TRUE(made->folders.contains(program));
    EXPECT_FALSE(activates());
    EXPECT_FALSE(form.UninstallFailed);
    EXPECT_TRUE(form.uninstallpumpframe->isHidden());
    EXPECT_FALSE(form.installpumpframe->isHidden());

    // Installed again, the log lost: the uninstall aborts and the unregistration removes the driver.
    form.installpumpbutton->click();
    ASSERT_TRUE(QFileInfo::exists(driver));
    ASSERT_TRUE(QFileInfo::exists(services + "/com.brevok.Hadrel.service"));
    for (const QString &log : QDir(program).entryList({"ST6UNS*"}, QDir::Files))
        QFile::remove(program + "/" + log);
    form.uninstallpumpbutton->click();
    EXPECT_TRUE(user.seen.contains(" NO uninstall file BrevokKaliver\\ST6UNST.LOG is found, ABORT"));
    ASSERT_FALSE(form.unregdriverbutton->isHidden());
    form.unregdriverbutton->click();
    EXPECT_TRUE(user.seen.contains("unreg succeeded ?"));
    EXPECT_TRUE(lines(form.console->Text1).contains("exit status 0"));
    EXPECT_FALSE(QFileInfo::exists(services + "/com.brevok.Hadrel.service"));
    EXPECT_FALSE(QFileInfo::exists(driver));
    EXPECT_FALSE(activates());
    EXPECT_TRUE(form.uninstallpumpframe->isHidden());
}

} // namespace
