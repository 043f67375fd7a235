// startupshots OUTDIR: the start-up's windows in the states a user meets, saved as PNGs: the port
// test window as the start-up log, running its test, widened for a slow port, and the error window.
// Run as a test with its screen check, and a program to look at them (under Xvfb, or offscreen).
// Each picture's screen check is printed; the exit status is 1 when any found something.
#include "commporttestform.h"
#include "errorform.h"
#include "frmpump.h"
#include "mainwindowregistration.h"
#include "screencheck.h"
#include "windowplace.h"

#include "registration.h"
#include "sharedstate.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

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

    // The decoder's error window.
    mainwindow::logdecodererror(13, QStringLiteral("rm 13b 4"), QStringLiteral("0g 00 1e 00"));
    mainwindow::logdecodererror(9, QStringLiteral("rm 303 6"), QStringLiteral("78 76"));
    auto *errors = state.state().forms.touchAs<mainwindow::Errorform>(QStringLiteral("Errorform"));
    save(errors, "errorform");
    return findings == 0 ? 0 : 1;
}
