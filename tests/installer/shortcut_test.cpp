/*
 * Tests how the installer window copies a program's start-menu entry onto the desktop as a
 * shortcut, and how its environment window lists variables and folders. Each test writes files
 * under the fixture's root with write and path, then opens the window with start. It then calls
 * the window's methods or clicks its buttons. Finally it checks the boxes recorded in boxes, the
 * files left behind and the labels' texts. Shortcuts adds a window opened from a BrevokSetup
 * folder, and the paths of a program's start-menu entry for the user and for all users.
 */
#include "envriomentform.h"
#include "formfixture.h"

namespace {

class Shortcuts : public InstallerWindow {
public:
    // The comma expression creates the BrevokSetup folder before its path is handed to start, so
    // the window always opens from a folder that exists.
    brevokinstallform &window() { return start((QDir().mkpath(path("BrevokSetup")), path("BrevokSetup"))); }
    // For "BrevokKaliver" this gives path("applications/BrevokKaliver/BrevokKaliver.desktop"): a
    // folder and a file, both named after the program.
    QString userEntry(const QString &name) const { return path("applications/" + name + "/" + name + ".desktop"); }
    QString allEntry(const QString &name) const
    {
        return path("ProgramData/applications/" + name + "/" + name + ".desktop");
    }
};

// The desktop file's bytes show which entry was copied: the user's entry wins when both exist. An
// existing desktop shortcut is left as it is, with no box. A missing Desktop folder shows no box
// and sets the error label instead.
TEST_F(Shortcuts, CopiesTheStartMenuEntryByteForByteOntoTheDesktopOnce)
{
    struct Case {
        const char *name;
        bool user, all, desktopExists, desktopFolder;
        QStringList shown;
        QByteArray onDesktop;   // empty: nothing there
        QString error;
    };
    const Case cases[] = {
        {"in both start menus: the user's", true, true, false, true, {"Pump shortcut copied to desktop"}, "user", ""},
        {"only for all users", false, true, false, true, {"Pump shortcut copied to desktop"}, "all", ""},
        {"in neither", false, false, false, true, {"can not find PUMP shortcut "}, "", ""},
        {"already on the desktop", true, false, true, true, {}, "old", ""},
        {"no desktop folder", true, false, false, false, {}, "", "error in copy shortcut to desktop"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty root and an empty box record, so files and boxes from
        // earlier cases cannot pass or fail this one.
        QDir(root()).removeRecursively();
        boxes.clear();
        if (c.user)
            write(userEntry("BrevokKaliver"), "user");
        if (c.all)
            write(allEntry("BrevokKaliver"), "all");
        if (c.desktopFolder)
            QDir().mkpath(path("Desktop"));
        if (c.desktopExists)
            write(path("Desktop/Brevok_Pump.desktop"), "old");
        // The window is opened only after the files are written, so its start-up sees them.
        brevokinstallform &f = window();
        f.copypumpshortcut();
        EXPECT_EQ(boxes.shownTexts(), c.shown);
        for (const auto &s : boxes.shown())
            EXPECT_EQ(s.title, QString("BrevokInstall"));
        EXPECT_EQ(read(path("Desktop/Brevok_Pump.desktop")), c.onDesktop);
        // The owner's execute bit is checked only on a copy this case made, not on the "old" file
        // the test wrote itself.
        if (!c.onDesktop.isEmpty() && !c.desktopExists) {
            EXPECT_TRUE(QFileInfo(path("Desktop/Brevok_Pump.desktop")).permissions() & QFile::ExeOwner);
        }
        EXPECT_EQ(f.errorlabel->text(), c.error);
    }
}

TEST_F(Shortcuts, TheInjectorShortcutComesFromItsOwnEntryAndIsCopiedAgainOnceDeleted)
{
    write(userEntry("BrevokJ70monitor"), "j70");
    QDir().mkpath(path("Desktop"));
    brevokinstallform &f = window();
    // The button makes the first copy. After the desktop file is removed, copyinjshortcut copies
    // it again, which gives two identical boxes.
    f.Command2->click();
    f.envrioment->copyinjecshortcutbutton->click();
    QFile::remove(path("Desktop/Brevok_Injector.desktop"));
    f.copyinjshortcut();
    EXPECT_EQ(boxes.shownTexts(),
              QStringList({"Injector shortcut copied to desktop", "Injector shortcut copied to desktop"}));
    EXPECT_EQ(read(path("Desktop/Brevok_Injector.desktop")), QByteArray("j70"));
    // Only the injector's entry was written, so the pump's button finds no BrevokKaliver entry.
    f.envrioment->copypumpshortcutbutton->click();
    EXPECT_EQ(boxes.shownTexts().last(), QString("can not find PUMP shortcut "));
}

TEST_F(Shortcuts, TheEnvironmentWindowListsTheFoldersAndHidesSecrets)
{
    qputenv("BREVOK_TEST_API_KEY", "abc123");
    qputenv("BREVOK_TEST_Password", "hunter2");
    qputenv("BREVOK_TEST_PLAIN", "visible");
    write(userEntry("BrevokKaliver"), "x");
    write(path("applications/BrevokJ70monitor/B.desktop"), "x");
    write(allEntry("BrevokKaliver"), "x");
    write(path("Desktop/Brevok_Pump.desktop"), "x");
    QDir().mkpath(path("Desktop/folder"));
    brevokinstallform &f = window();
    envriomentform &e = *f.envrioment;

    const QStringList env = lines(e.envriomentListbox);
    EXPECT_LE(env.size(), 100);
    for (const QString &l : env)
        EXPECT_TRUE(l.startsWith("--"));
    const QString all = env.join('\n');
    // The list holds at most 100 lines, so only when it is shorter are the three test variables
    // sure to be among them.
    if (env.size() < 100) {
        EXPECT_TRUE(all.contains("--BREVOK_TEST_API_KEY=****"));
        EXPECT_TRUE(all.contains("--BREVOK_TEST_Password=****"));
        EXPECT_TRUE(all.contains("--BREVOK_TEST_PLAIN=visible"));
    }
    // Whether or not they are listed, the values of the secret-named variables must never appear.
    EXPECT_FALSE(all.contains("abc123"));
    EXPECT_FALSE(all.contains("hunter2"));
    struct Shown { const char *entry, *shown; };
    // Names such as TOKEN, AUTHOR, COOKIE, secret or CREDENTIALS get **** even with an empty
    // value. PATH keeps its value, and "X=A=B" is shown unchanged.
    for (const Shown &s : {Shown{"GITHUB_TOKEN=x", "GITHUB_TOKEN=****"}, Shown{"AUTHOR=x", "AUTHOR=****"},
                           Shown{"SESSION_COOKIE=", "SESSION_COOKIE=****"}, Shown{"aws_secret=y", "aws_secret=****"},
                           Shown{"GOOGLE_CREDENTIALS=/f", "GOOGLE_CREDENTIALS=****"}, Shown{"PATH=/bin", "PATH=/bin"},
                           Shown{"X=A=B", "X=A=B"}})
        EXPECT_EQ(envriomentform::shown(s.entry), QString(s.shown));
    // These variables are removed again so later tests see the environment as before.
    qunsetenv("BREVOK_TEST_API_KEY");
    qunsetenv("BREVOK_TEST_Password");
    qunsetenv("BREVOK_TEST_PLAIN");

    EXPECT_EQ(e.appdatalabel->toolTip(), path("applications") + "/");
    EXPECT_EQ(e.alluserslabel->toolTip(), path("ProgramData/applications") + "/");
    EXPECT_EQ(e.desktoplabel->toolTip(), root() + "/Desktop/");
    // Command1 lists the user's entries from every program folder, BrevokKaliver.desktop and then
    // B.desktop. Command3 lists the all-users entries. dirdesktopbutton lists only the desktop's
    // files, not its subfolder.
    e.Command1->click();
    EXPECT_EQ(lines(e.Text1), QStringList({"BrevokKaliver.desktop", "B.desktop"}));
    e.Command3->click();
    EXPECT_EQ(lines(e.Text1), QStringList({"BrevokKaliver.desktop"}));
    e.dirdesktopbutton->click();
    EXPECT_EQ(lines(e.Text1), QStringList({"Brevok_Pump.desktop"}));
    e.Command2->click();
    EXPECT_TRUE(e.Text1->toPlainText().isEmpty());
    // With the folder gone, the listing comes out empty rather than failing.
    QDir(path("applications")).removeRecursively();
    e.Command1->click();
    EXPECT_TRUE(e.Text1->toPlainText().isEmpty());

    // More than a hundred strings: the first hundred show.
    for (int i = 0; i < 110; ++i)
        qputenv(QByteArray("BREVOK_PAD_") + QByteArray::number(i), "x");
    // Form_Load builds the list again, now with more than 110 variables, and keeps the first 100.
    f.Form_Load();
    EXPECT_EQ(lines(e.envriomentListbox).size(), 100);
    for (int i = 0; i < 110; ++i)
        qunsetenv(QByteArray("BREVOK_PAD_") + QByteArray::number(i));

    // The narrow button widens and shows the window; a second click hides it.
    EXPECT_EQ(f.envriobutton->width(), 9);
    f.envriobutton->click();
    EXPECT_EQ(f.envriobutton->width(), 41);
    EXPECT_TRUE(e.isVisible());
    EXPECT_EQ(e.pos(), QPoint(666, 133));
    f.envriobutton->click();
    EXPECT_FALSE(e.isVisible());
}

} // namespace
