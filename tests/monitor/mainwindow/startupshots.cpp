// startupshots OUTDIR: the start-up's windows in the states a user meets, saved as PNGs: the port
// test window as the start-up log, running its test, widened for a slow port, the log of a chosen
// port that names another device now, the error window, and the boxes that tell what was typed
// and is not written (another pump shown, Esc's text for a box not offered).
// Run as a test with its screen check, and a program to look at them (under Xvfb, or offscreen).
// Each picture's screen check is printed; the exit status is 1 when any found something.
#include "commporttestform.h"
#include "errorform.h"
#include "frmpump.h"
#include "mainwindowregistration.h"
#include "screencheck.h"
#include "windowplace.h"

#include "dialogs.h"

#include "registration.h"
#include "sharedstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::keepwindowsonscreen();   // as the programs do
    if (argc < 2) {
        qWarning("usage: startupshots OUTDIR");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());
    core::ScopedSharedState state;
    core::registerCoreWindows(state.state().forms);
    mainwindow::registerMainWindows(state.state().forms);
    auto *log = state.state().forms.touchAs<mainwindow::commporttestform>(QStringLiteral("commporttestform"));
    int findings = 0;
    const auto save = [&](QWidget *w, const char *name) {
        w->show();
        QApplication::processEvents();
        findings += screencheck::shot(w, out.path(), QString::fromLatin1(name));
    };

    // The start-up's log after a good fetch.
    log->testbutton->hide();
    log->tiplabel->hide();
    log->continuecheck->hide();
    log->setWindowTitle(QStringLiteral("Brevok Kaliver"));
    log->Text1->setPlainText(QStringLiteral(
        "driver loaded, on COM:  1,   init.......\nLN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\n"
        "model  R62  serial 0042 \ngetting parameters \nversion = 863.12\nDewarheigth = 50\nWorkmode = 2\n"
        "Pumpmodel = C\n-----OK-------\nversion = 863\nFeedingheight = 35\nPresscalibrattion = 50\n"
        "Argonpump = 0\nHeightcm = H=76 cm.\n     all OK...."));
    save(log, "startuplog");

    // The test running: its tip and its continue box.
    log->setWindowTitle(QStringLiteral("test communication"));
    log->continuecheck->show();
    log->continuecheck->setChecked(true);
    log->tiplabel->show();
    log->Text1->setPlainText(QStringLiteral(
        "getting ID..... 2024-03-07  14:05:12\nLN2 ctrl BREVOK R00 series pump Version: V  8.63 (c)2019\n"
        "model  R62  serial 0042 \r\n\r\nReady\nintegrity and speedtest:   \nspeedtest 1......... = 2,05 seconds\n"
        "normal is about 2 seconds\nspeedtest 2......... = "));
    save(log, "porttest");

    // A slow port: the window widened for the hint.
    log->Text1->setPlainText(log->Text1->toPlainText().replace(QStringLiteral("2,05"), QStringLiteral("2,87")));
    log->resize(mainwindow::twips(mainwindow::commporttestform::WideWidthTwips), log->height());
    save(log, "porttest-slow");
    log->hide();

    // A driver started anew on another port: the chosen port asked for, and found to name another
    // device now.
    log->setWindowTitle(QStringLiteral("Brevok Kaliver"));
    log->testbutton->hide();
    log->tiplabel->hide();
    log->continuecheck->hide();
    log->Text1->setPlainText(QStringLiteral(
        "driver loaded, on COM:  1,   init.......\n     all OK....\n"
        "COM: 2 does not answer: the pump on COM: 1 (R62  serial 0042) is shown.\nCOM: 2 is asked for again until it "
        "answers.\n\nCOM: 2 names another device now (/dev/pts/4, opened anew since its pump answered on it): it is "
        "not asked\n"));
    log->resize(mainwindow::twips(mainwindow::commporttestform::NormalWidthTwips), log->height());
    save(log, "chosenport-otherdevice");
    log->hide();

    // The boxes, as the program shows them (its own message boxes), each taken as it opens.
    const auto box = [&](const QString &text, const char *name) {
        QTimer::singleShot(0, [&, name] {
            if (QWidget *open = QApplication::activeModalWidget()) {
                findings += screencheck::shot(open, out.path(), QString::fromLatin1(name));
                open->close();
            }
        });
        platform::dialogs().message(text, QStringLiteral("Kaliver"));
    };
    box(QStringLiteral("Another pump answers on COM: 1 and is shown. What was typed for the last pump is cleared, not "
                       "written:\r\nservice settings: \"58\"\r\nFill line height/length compensation: \"120\""),
        "box-typingcleared");
    box(QStringLiteral("COM: 2 answers again: its pump is shown. What was typed for the last pump is cleared, not "
                       "written:\r\nservice settings: \"58\""),
        "box-typingcleared-chosenport");
    box(QStringLiteral("What was typed before Esc put the window away is not given back, not written: its box is not "
                       "offered now:\r\nservice settings: \"58\""),
        "box-typingnotgivenback");
    box(QStringLiteral("Fill-line length not written: the model of the pump shown is not read yet. Write it again once "
                       "the pump has answered its identity."),
        "box-modelnotread");
    box(QStringLiteral("Feeding height for the new fill-line length not written: the pump shown changed while the length "
                       "was written. Write the height again on the pump whose length was written."),
        "box-heightrewrite-pumpchanged");
    box(QStringLiteral("Feeding height for the new fill-line length not written: the model of the pump shown is not read "
                       "yet. Write it again once the pump has answered its identity."),
        "box-heightrewrite-modelnotread");

    // The decoder's error window.
    mainwindow::logdecodererror(13, QStringLiteral("rm 13b 4"), QStringLiteral("0g 00 1e 00"));
    mainwindow::logdecodererror(9, QStringLiteral("rm 303 6"), QStringLiteral("78 76"));
    auto *errors = state.state().forms.touchAs<mainwindow::Errorform>(QStringLiteral("Errorform"));
    save(errors, "errorform");
    return findings == 0 ? 0 : 1;
}
