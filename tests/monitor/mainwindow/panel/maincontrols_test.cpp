// The table of the main window's controls that other windows reach: every entry is a control
// of the panel's design, and a name the panel lacks fails aloud instead of reading a blank.
#include "maincontrols.h"
#include "paneldesign.h"
#include "panelmodel.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

using panel::MainControl;

QStringList logged;

void capture(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg)
        logged << message;
}

TEST(MainControls, EveryEntryIsAControlOfThePanel)
{
    EXPECT_EQ(panel::missingcontrols(panel::designpanel()), QStringList());
    for (std::size_t i = 0; i < panel::mainControlNames.size(); ++i) {
        MainControl c{};
        ASSERT_TRUE(panel::maincontrol(QLatin1String(panel::mainControlNames[i]), c)) << panel::mainControlNames[i];
        EXPECT_EQ(std::size_t(c), i);
        EXPECT_EQ(panel::controlname(c), QLatin1String(panel::mainControlNames[i]));
    }
    MainControl c{};
    EXPECT_FALSE(panel::maincontrol(QStringLiteral("Frame3"), c));   // not another window's to reach
}

TEST(MainControls, ANameThePanelLacksFailsAloud)
{
    panel::PanelModel m;
    panel::Control temp;
    temp.name = QStringLiteral("txtTemp");
    temp.text = QStringLiteral("-175");
    m.add(temp);
    panel::MainControls controls(m);
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    EXPECT_EQ(controls.text(MainControl::txtTemp), QStringLiteral("-175"));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(controls.text(MainControl::levellabel), QString());
    controls.setText(MainControl::levellabel, QStringLiteral("12 cm"));
    controls.setVisible(MainControl::notreadylabel, true);
    EXPECT_EQ(controls.value(MainControl::BarPA6), 0);
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged.size(), 4) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logged.value(0).contains(QStringLiteral("levellabel"))) << logged.value(0).toStdString();
    // Nothing was made up for it.
    EXPECT_FALSE(m.has(QStringLiteral("levellabel")));
    EXPECT_EQ(m.controls().size(), 1u);
}

} // namespace
