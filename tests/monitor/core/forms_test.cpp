// The window registry, the window lists, the control-event guards and the start-up paths.
#include "corefixture.h"
#include "gating.h"
#include "startpaths.h"

#include "paths.h"
#include "qtprint.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

using coretest::CoreTest;

// A stand-in window that notes its loads, unloads and visibility changes in a shared log.
class StandIn : public core::Form {
public:
    explicit StandIn(QStringList &log) : m_log(log) {}
    void setVisible(bool visible) override
    {
        m_log << objectName() + (visible ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
        core::Form::setVisible(visible);
    }
    // A handler of the window that unloads it and then goes on with its own members.
    void closebutton_Click()
    {
        core::shared().forms.unload(objectName());
        afterUnload = caption;
    }
    int loads = 0, unloads = 0;
    QString caption;
    QString afterUnload = QStringLiteral("not run");

protected:
    void Form_Load() override
    {
        ++loads;
        caption = QStringLiteral("loaded");
        m_log << objectName() + QStringLiteral(" load");
    }
    void Form_Unload() override
    {
        ++unloads;
        caption.clear();
    }

private:
    QStringList &m_log;
};

class Forms : public CoreTest {
protected:
    void add(const QString &name)
    {
        state().forms.registerWindow(name, [this] { return new StandIn(log); });
    }
    StandIn *window(const QString &name) { return static_cast<StandIn *>(state().forms.loaded(name)); }
    // Only the entries of one kind (" load", " shown", " hidden").
    QStringList entries(const QString &kind) const
    {
        QStringList out;
        for (const QString &e : log) {
            if (e.endsWith(kind))
                out << e.chopped(kind.size());
        }
        return out;
    }

    QStringList log;
};

TEST_F(Forms, TouchLoadsHiddenAndUnloadResetsWithoutDestroying)
{
    add(QStringLiteral("calibrateform"));
    EXPECT_EQ(state().forms.touch(QStringLiteral("nosuchform")), nullptr);
    EXPECT_EQ(state().forms.loaded(QStringLiteral("calibrateform")), nullptr);

    core::Form *f = state().forms.touch(QStringLiteral("calibrateform"));
    ASSERT_TRUE(f);
    auto *w = static_cast<StandIn *>(f);
    EXPECT_EQ(f->objectName(), QStringLiteral("calibrateform"));
    EXPECT_TRUE(f->isHidden());
    EXPECT_EQ(w->loads, 1);
    EXPECT_EQ(state().forms.touch(QStringLiteral("calibrateform")), f);
    EXPECT_EQ(w->loads, 1);
    EXPECT_FALSE(state().forms.isVisible(QStringLiteral("calibrateform")));
    f->show();
    EXPECT_TRUE(state().forms.isVisible(QStringLiteral("calibrateform")));

    // Unloaded from its own handler: hidden and reset, the object lives on.
    w->closebutton_Click();
    EXPECT_TRUE(w->afterUnload.isEmpty());
    EXPECT_TRUE(f->isHidden());
    EXPECT_EQ(w->unloads, 1);
    EXPECT_TRUE(w->caption.isEmpty());
    EXPECT_FALSE(state().forms.isLoaded(QStringLiteral("calibrateform")));
    EXPECT_EQ(state().forms.touch(QStringLiteral("calibrateform")), f);
    EXPECT_EQ(w->loads, 2);
    EXPECT_EQ(w->caption, QStringLiteral("loaded"));
    EXPECT_EQ(state().forms.loadedNames(), QStringList{QStringLiteral("calibrateform")});
}

TEST_F(Forms, EnableListLoadsInOrderAndSkipsUnregistered)
{
    for (const QString &name : core::enableformslist()) {
        if (name != QLatin1String("service") && name != QLatin1String("bootloadform"))
            add(name);
    }
    state().forms.touch(QStringLiteral("PIDform"));   // already loaded: not loaded again
    log.clear();
    core::disableforms();
    QStringList expected = core::enableformslist();
    expected.removeAll(QStringLiteral("service"));
    expected.removeAll(QStringLiteral("bootloadform"));
    QStringList loadOrder = expected;
    loadOrder.removeAll(QStringLiteral("PIDform"));
    EXPECT_EQ(entries(QStringLiteral(" load")), loadOrder);
    for (const QString &name : expected)
        EXPECT_FALSE(window(name)->isEnabled()) << name.toStdString();
    core::enableforms();
    for (const QString &name : expected)
        EXPECT_TRUE(window(name)->isEnabled()) << name.toStdString();
}

TEST_F(Forms, HideAndRestore)
{
    const QStringList hideList = {"calibrateform", "facsetform", "GraphicsForm2", "PIDform", "service",
                                  "updatefirmwareform", "opvoerform", "firmwareupdateform", "commporttestform",
                                  "bootloadform"};
    for (const QString &name : hideList)
        add(name);
    add(QStringLiteral("frmPump"));
    for (const QString &name : hideList)
        state().forms.touch(name)->show();
    log.clear();

    // Restore without an earlier hide: every entry is still false.
    core::restoreforms();
    for (const QString &name : hideList)
        EXPECT_TRUE(window(name)->isHidden()) << name.toStdString();
    EXPECT_FALSE(window(QStringLiteral("frmPump"))->isHidden());
    // The main window comes back right after the fifth entry.
    const QStringList visibilityOrder = [&] {
        QStringList o;
        for (const QString &e : log) {
            if (!e.endsWith(QLatin1String(" load")))
                o << e.section(QLatin1Char(' '), 0, 0);
        }
        return o;
    }();
    EXPECT_EQ(visibilityOrder.indexOf(QStringLiteral("frmPump")), 5);

    // Hide then restore: each as it was, index 6 untouched.
    window(QStringLiteral("facsetform"))->show();
    window(QStringLiteral("opvoerform"))->show();
    state().paths.savedformvisible[6] = true;
    core::hideforms();
    for (const QString &name : hideList)
        EXPECT_TRUE(window(name)->isHidden()) << name.toStdString();
    const auto &saved = state().paths.savedformvisible;
    EXPECT_TRUE(saved[2]);
    EXPECT_TRUE(saved[8]);
    EXPECT_FALSE(saved[1]);
    EXPECT_TRUE(saved[6]);
    window(QStringLiteral("frmPump"))->hide();
    core::restoreforms();
    EXPECT_FALSE(window(QStringLiteral("facsetform"))->isHidden());
    EXPECT_FALSE(window(QStringLiteral("opvoerform"))->isHidden());
    EXPECT_TRUE(window(QStringLiteral("calibrateform"))->isHidden());
    EXPECT_FALSE(window(QStringLiteral("frmPump"))->isHidden());
}

// A window of two boxes that Esc puts away; its unload clears them, as a design state does.
class TypedWindow : public core::Form {
public:
    TypedWindow()
    {
        setescapecloses(true);
        for (QLineEdit **b : {&value, &other}) {
            *b = new QLineEdit(this);
            (*b)->setObjectName(b == &value ? QStringLiteral("valuebox") : QStringLiteral("otherbox"));
        }
        other->move(0, 30);
    }
    QLineEdit *value = nullptr, *other = nullptr;
    bool unloadsasitcloses = false;

protected:
    void Form_Unload() override
    {
        value->clear();
        other->clear();
    }
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        hide();
        if (unloadsasitcloses)
            core::shared().forms.unload(objectName());
    }
};

// The typed window registered in state and loaded (hidden); null when it would not load.
TypedWindow *loadtypedwindow(core::SharedState &state)
{
    state.forms.registerWindow(QStringLiteral("typedwindow"), [] { return new TypedWindow; });
    return static_cast<TypedWindow *>(state.forms.touch(QStringLiteral("typedwindow")));
}

// The typed window loaded in state, shown and active, with typed in its value box; null when it
// did not load or become active.
TypedWindow *showntyped(core::SharedState &state, const QString &typed)
{
    TypedWindow *w = loadtypedwindow(state);
    if (!w)
        return nullptr;
    w->show();
    if (!QTest::qWaitForWindowActive(w))
        return nullptr;
    w->value->setFocus();
    QTest::keyClicks(w->value, typed);
    return w;
}

// The gate showing or hiding the typed window's value box for the pump.
bool gatevaluebox(bool shown)
{
    return core::applycontrolaction({QStringLiteral("typedwindow"), QStringLiteral("valuebox"), core::ControlAction::Visible, shown ? 1 : 0});
}

// What was typed into a window's boxes comes back with the window after Esc put it away, over
// what the pump's replies or an unload put there meanwhile, the keys in the box that had them;
// for another pump shown meanwhile it is not kept, and a box not offered at the next show does
// not get it: the user is told in a box what was not given back.
TEST_F(Forms, WhatWasTypedComesBackWithTheWindowAfterEsc)
{
    struct Case {
        const char *what;
        bool unloads, otherpump, disabled;
        const char *value, *other;   // the boxes once the window is back
        const char *told;            // the box that tells what was not given back, "" none
    };
    const Case cases[] = {
        {"the pump's values put in meanwhile", false, false, false, "123", "9", ""},
        {"unloaded as it closes", true, false, false, "123", "9", ""},
        {"another pump shown meanwhile", false, true, false, "76", "5", ""},
        {"its box not offered at the next show", false, false, true, "76", "9",
         "What was typed before Esc put the window away is not given back, not written: its box is not offered now:\r\n"
         "typedwindow: \"123\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        core::ScopedSharedState fresh;
        TypedWindow *w = loadtypedwindow(fresh.state());
        ASSERT_TRUE(w);
        w->unloadsasitcloses = c.unloads;
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->other->setFocus();
        QTest::keyClicks(w->other, QStringLiteral("9"));
        w->value->setFocus();
        QTest::keyClicks(w->value, QStringLiteral("123"));
        QTest::keyClick(w->value, Qt::Key_Left);

        QTest::keyClick(w->value, Qt::Key_Escape);
        ASSERT_TRUE(w->isHidden());
        // The user works in another window meanwhile.
        QWidget elsewhere;
        elsewhere.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        if (w->isLoaded()) {
            w->value->setText(QStringLiteral("76"));
            w->other->setText(QStringLiteral("5"));
        }
        if (c.otherpump)
            core::droptyping();
        w->value->setEnabled(!c.disabled);

        ASSERT_TRUE(fresh.state().forms.touch(QStringLiteral("typedwindow")));
        w->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == w; }, 10000));
        EXPECT_EQ(w->value->text(), QLatin1String(c.value));
        EXPECT_EQ(w->other->text(), QLatin1String(c.other));
        const bool given = !c.otherpump && !c.disabled;
        EXPECT_EQ(w->value->isModified(), given);
        if (given) {
            EXPECT_EQ(QApplication::focusWidget(), w->value);
            EXPECT_EQ(w->value->cursorPosition(), 2);
        }
        const QStringList told = *c.told ? QStringList{QString::fromUtf8(c.told)} : QStringList();
        if (!told.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs.shownTexts().isEmpty(); }, 5000));
        }
        EXPECT_EQ(dialogs.shownTexts(), told);
        w->hide();
    }
}

// Keys typed while the pump is forgotten and the gate hides the box they were typed into are held
// and given to the box, after its text, when the pump is known again: also when that moment
// finds the box's window put away a while (a port change hides the windows until it ends), the
// window bringing the box back with them. A box the gate keeps hidden for the pump gets none.
TEST_F(Forms, KeysHeldForAHiddenBoxReachItAlsoWhileItsWindowIsAway)
{
    struct Case {
        const char *what;
        bool away;      // the window put away as the typing is given back
        bool offered;   // the gate shows the box again
        const char *text;
    };
    const Case cases[] = {
        {"its window shown", false, true, "1234"},
        {"its window away a while", true, true, "1234"},
        {"the box not offered for this pump", false, false, "12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::ScopedSharedState fresh;
        TypedWindow *w = showntyped(fresh.state(), QStringLiteral("12"));
        ASSERT_TRUE(w);

        // The pump forgotten: the gate hides the box, and the keys go on into its window.
        auto typing = std::make_unique<core::KeptTyping>(true);
        ASSERT_TRUE(gatevaluebox(false));
        QTest::keyClicks(w, QStringLiteral("34"));
        EXPECT_EQ(w->value->text(), QStringLiteral("12"));

        if (c.away)
            w->hide();
        // The pump known again: the gate runs, and the typing is given back.
        ASSERT_TRUE(gatevaluebox(c.offered));
        typing.reset();
        if (c.away) {
            // Back as the port change ends, with the keys where they were.
            w->show();
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        }
        EXPECT_EQ(w->value->text(), QLatin1String(c.text));
        if (c.offered) {
            // The window's keys go to the box (typed as the window system hands them on).
            EXPECT_EQ(w->focusWidget(), w->value);
            QTest::keyClick(w->windowHandle(), Qt::Key_5);
            EXPECT_EQ(w->value->text(), QLatin1String(c.text) + QLatin1Char('5'));
        }
        w->hide();
    }
}

// Keys typed while the gate hides the box, through two port picks close together: each pick
// hides the windows a while and forgets the pump, and the typing kept is kept through the second
// pick while not yet given back (as the main window keeps it). When the box showed between the
// two, its typing given back, the second pick keeps it anew while its window is away. Every key
// reaches the box, in order, once it shows for the pump.
TEST_F(Forms, KeysHeldThroughTwoPortPicksAllReachTheBox)
{
    struct Case {
        const char *what;
        bool shownbetween;   // the box shows again between the picks, its typing given back
    };
    const Case cases[] = {
        {"the box hidden from the first pick to the end of the second", false},
        {"the box shown again between the picks, its typing given back", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::ScopedSharedState fresh;
        TypedWindow *w = showntyped(fresh.state(), QStringLiteral("12"));
        ASSERT_TRUE(w);

        std::unique_ptr<core::KeptTyping> kept;
        const auto forget = [&] {
            if (!kept || kept->given())
                kept = std::make_unique<core::KeptTyping>(true);
            return gatevaluebox(false);
        };
        // A pick: the windows go while the driver switches, the pump is forgotten, the windows
        // come back.
        const auto pick = [&] {
            w->hideawhile();
            EXPECT_TRUE(forget());
            w->show();
            w->activateWindow();
            return QTest::qWaitForWindowActive(w);
        };

        // The pump forgotten as the user types: the keys go on into the window.
        ASSERT_TRUE(forget());
        QTest::keyClicks(w, QStringLiteral("34"));
        ASSERT_TRUE(pick());
        if (c.shownbetween) {
            // Given back once the work that shows it is over.
            ASSERT_TRUE(gatevaluebox(true));
            ASSERT_TRUE(QTest::qWaitFor([&] { return kept->given(); }, 5000));
            ASSERT_EQ(w->value->text(), QStringLiteral("1234"));
        }
        ASSERT_TRUE(pick());
        QTest::keyClicks(w, QStringLiteral("56"));
        // The second pick's pump known: the box shows, with all that was typed.
        ASSERT_TRUE(gatevaluebox(true));
        kept.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->value->text() == QLatin1String("123456"); }, 5000))
            << qPrintable(w->value->text());
        QTest::keyClick(w->windowHandle(), Qt::Key_7);
        EXPECT_EQ(w->value->text(), QStringLiteral("1234567"));
        w->hide();
    }
}

// A user who selected text in the box and types over it as the monitor's own work begins: the
// typing kept through that work comes back with its selection, so that the key held meanwhile
// replaces what was selected, whether the work set another text into the box or the gate hid it
// (its window holding the keys) and showed it again.
TEST_F(Forms, KeysTypedOverASelectionReplaceItThroughWorkThatKeepsTheTyping)
{
    struct Case {
        const char *what;
        bool selectall;      // all of "123" selected, else "23" selected from the end backwards
        bool replaced;       // the work sets another text into the box
        bool hidden;         // the gate hides the box meanwhile, the key held for it
        const char *text;    // the box after the key 5
    };
    const Case cases[] = {
        {"all selected, the text replaced", true, true, false, "5"},
        {"all selected, the text left as it was", true, false, false, "5"},
        {"part selected backwards, the text replaced", false, true, false, "15"},
        {"all selected, the box hidden and its text replaced, the key held", true, true, true, "5"},
        {"part selected backwards, the box hidden, the key held", false, false, true, "15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        core::ScopedSharedState fresh;
        TypedWindow *w = showntyped(fresh.state(), QStringLiteral("123"));
        ASSERT_TRUE(w);
        if (c.selectall)
            w->value->selectAll();
        else
            w->value->setSelection(3, -2);

        auto typing = std::make_unique<core::KeptTyping>(c.hidden);
        if (c.hidden) {
            ASSERT_TRUE(gatevaluebox(false));
            QTest::keyClick(w, Qt::Key_5);
        }
        if (c.replaced)
            w->value->setText(QStringLiteral("76"));
        if (c.hidden) {
            ASSERT_TRUE(gatevaluebox(true));
        }
        typing.reset();
        if (!c.hidden)
            QTest::keyClick(w->value, Qt::Key_5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->value->text() == QLatin1String(c.text); }, 2000))
            << qPrintable(w->value->text());
        EXPECT_TRUE(w->value->isModified());
        EXPECT_EQ(QApplication::focusWidget(), w->value);
        w->hide();
    }
}

TEST_F(Forms, ControlEventGuardsArePlainFlags)
{
    core::blockcontrolevents();
    core::blockcontrolevents();
    EXPECT_TRUE(state().paths.argoneventsblocked);
    EXPECT_TRUE(state().paths.dosingeventsblocked);
    core::unblockcontrolevents();
    EXPECT_FALSE(state().paths.argoneventsblocked);
    EXPECT_FALSE(state().paths.dosingeventsblocked);
}

TEST_F(Forms, StartValuesOfTheSharedState)
{
    const core::SharedState &s = state();
    EXPECT_EQ(s.pump.mediumtype, 255);
    EXPECT_EQ(s.live.lengthfactor, 15);
    EXPECT_EQ(s.live.ram293value, 23);
    EXPECT_EQ(s.frmPump.PUMPINGMOODE, 255);
    EXPECT_EQ(s.pump.firmwareversion, 0);
    EXPECT_FLOAT_EQ(s.scheduler.maintickinterval, 1);
    EXPECT_EQ(s.display.mainbarmax, 517);
    EXPECT_EQ(s.display.barpa0max, 656);
    EXPECT_EQ(s.tools.ramromcommand, QStringLiteral("test"));
    EXPECT_FALSE(s.link.blockpumpcommands);
    EXPECT_FALSE(s.refresh.refreshenabled);
}

// The start-up paths in a root folder of their own.
class StartPaths : public CoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        savedRoot = qgetenv("BREVOK_ROOT");
        savedCurrent = QDir::currentPath();
        qputenv("BREVOK_ROOT", root.path().toUtf8());
        QDir(root.path()).mkpath(QStringLiteral("BrevokLN2pump"));
    }
    void TearDown() override
    {
        QDir::setCurrent(savedCurrent);
        qputenv("BREVOK_ROOT", savedRoot);
    }
    QString marker(const char *name) { return QDir(platform::dataFolder()).filePath(QString::fromLatin1(name)); }
    void touchFile(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir root;
    QByteArray savedRoot;
    QString savedCurrent;
};

TEST_F(StartPaths, WorkstationFlagsByMarkersAndProductionFolder)
{
    struct Case {
        const char *what;
        bool orvek, brasko, ximbrel;
        bool braskolink = false; // braskocomputer.sys the user's own link to a file
    };
    const Case cases[] = {
        {"none", false, false, false},
        {"orvek", true, false, false},
        {"brasko", false, true, false},
        {"both", true, true, false},
        {"empty production folder", false, false, true},
        {"own link as brasko marker", true, false, false, true},
    };
    for (const Case &c : cases) {
        core::ScopedSharedState fresh;
        QFile::remove(marker("orvekcomputer.sys"));
        QFile::remove(marker("braskocomputer.sys"));
        QDir(root.path()).rmdir(QStringLiteral("ximbrel"));
        if (c.orvek)
            touchFile(marker("orvekcomputer.sys"));
        if (c.brasko)
            touchFile(marker("braskocomputer.sys"));
        if (c.braskolink) {
            ASSERT_TRUE(QFile::link(marker("orvekcomputer.sys"), marker("braskocomputer.sys")));
        }
        if (c.ximbrel)
            QDir(root.path()).mkdir(QStringLiteral("ximbrel"));
        core::initpaths();
        const core::PathsState &p = fresh.state().paths;
        EXPECT_EQ(p.orvekcomputer, c.orvek) << c.what;
        EXPECT_EQ(p.braskocomputer, c.brasko) << c.what;
        EXPECT_EQ(p.inhousecomputer, c.orvek || c.brasko) << c.what;
        EXPECT_EQ(p.productioncomputer, c.ximbrel) << c.what;
    }
}

TEST_F(StartPaths, FlagsAreNeverClearedHere)
{
    touchFile(marker("orvekcomputer.sys"));
    core::initpaths();
    QFile::remove(marker("orvekcomputer.sys"));
    core::initpaths();
    EXPECT_TRUE(state().paths.orvekcomputer);
    EXPECT_TRUE(state().paths.inhousecomputer);
}

TEST_F(StartPaths, FoldersAndTheProgramFolder)
{
    core::initpaths();
    const core::PathsState &p = state().paths;
    EXPECT_EQ(p.programfilesdir, root.path() + QStringLiteral("/Program Files/"));
    EXPECT_EQ(p.programfilesx86dir, root.path() + QStringLiteral("/Program Files (x86)/"));
    EXPECT_EQ(p.startdir, platform::programFolder());
    EXPECT_EQ(p.returndir, p.startdir);
    EXPECT_EQ(QDir::currentPath(), QDir(p.startdir).canonicalPath());
    // A later load goes back to the folder of the first, wherever the program is by then.
    QDir::setCurrent(root.path());
    core::initpaths();
    EXPECT_EQ(QDir::currentPath(), QDir(p.startdir).canonicalPath());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(StartPaths, AsRootMarkersOfAnotherUserDoNotCount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs the administrator";
    constexpr uid_t Nobody = 65534;
    touchFile(marker("orvekcomputer.sys"));
    QDir(root.path()).mkdir(QStringLiteral("ximbrel"));
    ASSERT_EQ(::chown(QFile::encodeName(marker("orvekcomputer.sys")).constData(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown(QFile::encodeName(root.filePath(QStringLiteral("ximbrel"))).constData(), Nobody, Nobody), 0);
    // A link to a marker, made by another user.
    ASSERT_TRUE(QFile::link(marker("orvekcomputer.sys"), marker("braskocomputer.sys")));
    ASSERT_EQ(::lchown(QFile::encodeName(marker("braskocomputer.sys")).constData(), Nobody, Nobody), 0);
    core::initpaths();
    EXPECT_FALSE(state().paths.orvekcomputer);
    EXPECT_FALSE(state().paths.braskocomputer);
    EXPECT_FALSE(state().paths.inhousecomputer);
    EXPECT_FALSE(state().paths.productioncomputer);
}

} // namespace
