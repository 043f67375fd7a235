// The mode views, the remote-control page, the workstation boxes and the password page of the
// calibration window, driven through its controls on the fake driver; boxes through the
// dialog service.
#include "windowfixture.h"
#include "tabchoice.h"

#include "modeviews.h"
#include "workstations.h"

#include "frmpump.h"
#include "pswform.h"
#include "registration.h"
#include "userpassword.h"

#include "paths.h"
#include "qtprint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using calibrationtest::CalibrationWindowTest;
// Twips to the pixels they take.
constexpr int px(int t)
{
    return mainwindow::twips(t);
}

// The program folder with the shipped descriptions is the current folder, as at the start.
class ModePage : public CalibrationWindowTest {
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its folder; the assertion stops the test before the
        // copy and the folder change use an invalid path.
        ASSERT_TRUE(programdir.isValid());
        // Kept so TearDown can leave the temporary folder, which is deleted with the fixture;
        // later tests would otherwise run in a folder that no longer exists.
        previous = QDir::currentPath();
        // The shipped descriptions are copied under the name the window looks for, so a test can
        // rename this copy without touching the source file.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SYSTEMSPECS), programdir.filePath(QStringLiteral("KV_systemspecs.sys"))));
        QDir::setCurrent(programdir.path());
        w = window();
        // Page 1 of the window's strip is the mode page; picktab counts pages from 1.
        picktab(w, 1);
    }
    void TearDown() override { QDir::setCurrent(previous); }
    QString text() const { return w->modestext->toPlainText(); }
    void tab(int index)
    {
        w->modetabstrip->setCurrentIndex(index - 1);
        w->modetabstrip_Click();
    }
    // isHidden rather than isVisible: the window is not shown in most of these tests, and
    // isVisible is false for every child of a hidden window.
    bool visible(QWidget *c) const { return !c->isHidden(); }

    QTemporaryDir programdir;
    QString previous;
    calibration::calibrateform *w = nullptr;
};

TEST_F(ModePage, EveryTabOfTheShippedFile)
{
    w->viewmodesbutton->click();
    EXPECT_TRUE(visible(w->modetabstrip));
    EXPECT_TRUE(visible(w->modestext));
    // Positions are in twips converted by px, so they scale as the window does; the text box is
    // 6150 by 4150 twips (5000 - 850).
    EXPECT_EQ(w->modetabstrip->pos(), QPoint(px(3200), px(400)));
    EXPECT_EQ(w->modestext->geometry(), QRect(px(3200), px(700), px(6150), px(5000 - 850)));
    EXPECT_EQ(w->modetabstrip->count(), 16);
    // Tabs are counted from 1 here and from 0 by QTabBar, hence i - 1; each section must begin
    // with a newline, then "Switch position", its own caption and a space.
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(w->modetabstrip->tabText(i - 1), calibration::modetabcaption(i));
        tab(i);
        EXPECT_TRUE(text().startsWith(QStringLiteral("\nSwitch position ") + calibration::modetabcaption(i) + QLatin1Char(' ')))
            << i << qPrintable(text());
    }
    // No dialog: every one of the 16 sections was found in the shipped file.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(ModePage, ViewsAndTheDCButton)
{
    w->Dconnectorbutton->click();
    EXPECT_FALSE(visible(w->modetabstrip));
    EXPECT_TRUE(visible(w->DCbutton));
    // Below the page's buttons, over nothing else.
    EXPECT_EQ(w->DCbutton->geometry(), QRect(px(200), px(4530), px(900), px(330)));
    EXPECT_TRUE(text().startsWith(QStringLiteral("\nPinconnect"))) << qPrintable(text());
    w->DCbutton->click();
    EXPECT_TRUE(visible(w->DCpicture));
    EXPECT_FALSE(visible(w->modestext));
    EXPECT_EQ(w->DCpicture->pos(), QPoint(px(3500), px(500)));
    EXPECT_EQ(w->DCpicture->pixmap().size(), QSize(371, 305));
    w->showprintbutton->click();
    EXPECT_FALSE(visible(w->DCbutton));
    EXPECT_FALSE(visible(w->DCpicture));
    EXPECT_TRUE(visible(w->printpicture));
    EXPECT_EQ(w->printpicture->pos(), QPoint(px(3500), px(450)));
    EXPECT_EQ(w->printpicture->pixmap().size(), QSize(361, 291));
    // "DC" only through the connector view; a page change hides it again.
    w->Dconnectorbutton->click();
    EXPECT_TRUE(visible(w->DCbutton));
    picktab(w, 2);
    picktab(w, 1);
    EXPECT_FALSE(visible(w->DCbutton));
    EXPECT_FALSE(visible(w->modestext));
    w->viewmodesbutton->click();
    EXPECT_FALSE(visible(w->DCbutton));
}

TEST_F(ModePage, MissingFileKeepsTheTextAndItsTab)
{
    using coretest::TabChoice;
    w->show();
    w->viewmodesbutton->click();
    // Index 5, switch position 5, which the refused choices below must keep.
    tab(6);
    const QString shown = text();
    ASSERT_FALSE(shown.isEmpty());
    const QString file = QDir::current().filePath(QStringLiteral("KV_systemspecs.sys"));
    // Renamed rather than deleted, so the same copy can be put back for the second half.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
    // However another tab is chosen, its section cannot be read: one box for the change, the
    // text and the strip stay on switch position 5.
    qsizetype boxes = 0;
    for (TabChoice how : {TabChoice::Next, TabChoice::Accessible, TabChoice::Mouse}) {
        SCOPED_TRACE(coretest::name(how));
        // Index 10 is tried by each means; QStringList(n, text) holds n copies of the message, so
        // each attempt must add exactly one box.
        coretest::choosetab(w->modetabstrip, how, 10);
        EXPECT_EQ(dialogs.shownTexts(), QStringList(++boxes, QStringLiteral("KV_systemspecs.sys file not found")));
        EXPECT_EQ(w->modetabstrip->currentIndex(), 5);
        EXPECT_EQ(text(), shown);
    }
    EXPECT_EQ(dialogs.shown().value(0).title, QStringLiteral("Kaliver"));

    // With the file back the arrow key shows the next position.
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    // From index 5 the arrow gives 6, its section now read from the restored file.
    coretest::choosetab(w->modetabstrip, TabChoice::Next);
    EXPECT_EQ(w->modetabstrip->currentIndex(), 6);
    EXPECT_TRUE(text().startsWith(QStringLiteral("\nSwitch position 6 "))) << qPrintable(text());
    // Ctrl+Tab from the mode strip steps the window's pages.
    coretest::choosetab(w->TabStrip, TabChoice::CtrlTab, -1, w->modetabstrip);
    EXPECT_EQ(w->TabStrip->currentIndex(), 1);
    EXPECT_TRUE(w->modeframe->isHidden());
    EXPECT_EQ(dialogs.shownTexts().size(), boxes);
}

using RemotePage = CalibrationWindowTest;

TEST_F(RemotePage, ButtonsSendTheirBoxes)
{
    calibration::calibrateform *w = window();
    // Set before picktab so page 6 is laid out for working mode 14, one of the RS232 modes.
    state().frmPump.PUMPINGMOODE = 14;
    picktab(w, 6);
    // An empty control box is sent as 0, and the box is filled with that 0.
    w->ContrSet->clear();
    w->SetContr->click();
    EXPECT_EQ(w->ContrSet->text(), QStringLiteral("0"));
    w->FlowSet->setText(QStringLiteral("40"));
    w->SetFlow->click();
    w->TempSet->setText(QStringLiteral("21.5"));
    w->SetTemp->click();
    // The first number names the value (2 control, 1 flow, 0 temperature); "21.5" goes out rounded
    // to 22.
    EXPECT_EQ(driver.calls.filter(QStringLiteral("RS232Set")),
              (QStringList{QStringLiteral("RS232Set 2 0"), QStringLiteral("RS232Set 1 40"), QStringLiteral("RS232Set 0 22")}));
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // No number, or one beyond 16 bits: the handler's refusal, nothing sent.
    driver.clear();
    w->TempSet->setText(QStringLiteral("warm"));
    w->SetTemp->click();
    // 99999 is beyond the 32767 a signed 16-bit value holds, so it is refused like text.
    w->FlowSet->setText(QStringLiteral("99999"));
    w->SetFlow->click();
    EXPECT_EQ(dialogs.shownTexts(), (QStringList{QStringLiteral("wrong value sent for temperature set !!!"),
                                                 QStringLiteral("wrong value sent for flow set !!!")}));
    // The refused entry stays in the box to be corrected.
    EXPECT_EQ(w->TempSet->text(), QStringLiteral("warm"));
    EXPECT_TRUE(driver.calls.filter(QStringLiteral("RS232Set")).isEmpty());

    w->ponbutton->click();
    w->pofbutton->click();
    EXPECT_EQ(driver.writes(), (QStringList{QStringLiteral("pon"), QStringLiteral("pof")}));
}

class PasswordPage : public CalibrationWindowTest {
protected:
    void SetUp() override
    {
        core::registerCoreWindows(state().forms);
        // The function for code 1 only counts its runs, so a test sees whether the gate let it
        // through.
        core::setgatefunction(1, [this] { ++ran; });
        gate = state().forms.touchAs<core::pswform>(QStringLiteral("pswform"));
        state().forms.unload(QStringLiteral("pswform"));
        // The timer fires inside the gate's wait; it answers only when the gate is waiting and
        // then stops itself, so a call that needs no password leaves prompted false.
        QObject::connect(&answer, &QTimer::timeout, gate, [this] {
            if (!gate->waiting())
                return;
            answer.stop();
            prompted = true;
            gate->pswbox->setText(entry);
            QTest::keyClick(gate->pswbox, Qt::Key_Return);
        });
        answer.setInterval(1);
        time.run();
    }
    void TearDown() override { answer.stop(); }
    // The gate for code 1 with the entry typed into its prompt if it asks.
    void code1()
    {
        prompted = false;
        answer.start();
        // Started before the call because the call does not return until the gate is answered; the
        // timer types the entry from inside that wait.
        core::paswordcall(1);
        answer.stop();
    }

    core::pswform *gate = nullptr;
    QTimer answer;
    QString entry;
    bool prompted = false;
    int ran = 0;
};

TEST_F(PasswordPage, SixCharactersWithEnterThenTheGate)
{
    calibration::calibrateform *w = window();
    picktab(w, 8);
    EXPECT_EQ(w->pswbox->echoMode(), QLineEdit::Password);
    code1();
    // No password is set yet, so the gate runs its function without a prompt.
    EXPECT_FALSE(prompted);
    EXPECT_EQ(ran, 1);

    w->pswbox->setFocus();
    // Six characters are typed but the box keeps "qwer", and Enter saves those four.
    QTest::keyClicks(w->pswbox, QStringLiteral("qwerty"));
    QTest::keyClick(w->pswbox, Qt::Key_Return);
    EXPECT_EQ(w->pswbox->text(), QStringLiteral("qwer"));
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("qwer")));
    QFile f(core::userpasswordpath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file does not hold the password as plain text, and neither group nor others may read it.
    EXPECT_FALSE(f.readAll().contains("qwer"));
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});

    // Every page layout empties the box: the password is never shown.
    picktab(w, 1);
    // Leaving page 8 and coming back lays it out again, which empties the box.
    picktab(w, 8);
    EXPECT_EQ(w->pswbox->text(), QString());
    // Enter on the empty box keeps the password.
    w->pswenterbutton->click();
    EXPECT_TRUE(core::checkuserpassword(QStringLiteral("qwer")));

    entry = QStringLiteral("qwer");
    // With a password set the gate prompts; the right entry lets code 1 run.
    code1();
    EXPECT_TRUE(prompted);
    EXPECT_EQ(ran, 2);

    // Clearing removes the password, so the gate again runs without asking.
    w->clrpswbutton->click();
    EXPECT_FALSE(core::userpasswordset());
    code1();
    EXPECT_FALSE(prompted);
    EXPECT_EQ(ran, 3);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(PasswordPage, NotSavedSaysSo)
{
    calibration::calibrateform *w = window();
    picktab(w, 8);
    // With the data folder removed the password cannot be written; the window says so and no
    // password counts as set.
    ASSERT_TRUE(QDir(platform::dataFolder()).removeRecursively());
    w->pswbox->setText(QStringLiteral("1234"));
    w->pswenterbutton->click();
    EXPECT_EQ(dialogs.shownTexts(), QStringList{QStringLiteral("password NOT saved")});
    EXPECT_FALSE(core::userpasswordset());
}

} // namespace
