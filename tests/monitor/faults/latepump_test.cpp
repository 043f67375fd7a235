// A pump that answers late, as through a USB-serial converter or while it writes its EEPROM: the
// whole monitor on the real driver, "Set" of the long-pumping alarm clicked. Both writes reach
// the pump twice, and no box says they were not sent.
#include "faultrig.h"

#include "frmpump.h"
#include "panelmodel.h"
#include "panelview.h"
#include "sharedstate.h"

#include <QTest>

namespace faulttest {
namespace {

class LatePump : public FaultRig, public ::testing::WithParamInterface<int> {};

TEST_P(LatePump, ASetReachesThePumpAndNoBoxOpens)
{
    sim::PumpSim::Options options = defaults();
    options.replyDelayMs = GetParam();
    startmonitor(options);
    ASSERT_FALSE(HasFatalFailure());
    mainwindow::frmPump *w = main();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    closeboxes();
    panel::PanelModel &m = w->panelmodel();
    ASSERT_TRUE(waitunattended([&] {
        return m.visible(QStringLiteral("pumptoolongframe")) && state().pump.firmwareversion == 863
            && !m.text(QStringLiteral("longpumpbox")).contains(QLatin1Char('-'));
    }, 30000));
    pump().clearLog();
    m.setText(QStringLiteral("longpumpbox"), QStringLiteral("77"));
    QWidget *set = w->panelview()->widget(QStringLiteral("setlongpumpbutton"));
    clickmain(set->mapTo(w, set->rect().center()));
    const QString we = QStringLiteral("we 1c5 4d"), wm = QStringLiteral("wm 13c 4d");
    EXPECT_TRUE(waitunattended([&] {
        const QStringList lines = pump().receivedLines();
        return lines.count(we) == 2 && lines.count(wm) == 2;
    }, 20000)) << pump().receivedLines().filter(QStringLiteral("1c5")).join(u',').toStdString();
    EXPECT_TRUE(dialogs().shown().isEmpty()) << dialogs().shown().value(0).text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Late, LatePump, ::testing::Values(100, 450),
                         [](const ::testing::TestParamInfo<int> &i) { return QStringLiteral("Ms%1").arg(i.param).toStdString(); });

} // namespace
} // namespace faulttest
