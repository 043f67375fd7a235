#pragma once
// The ways a user makes a tab of a strip current, each as the user's input arrives: arrow keys
// on the strip, Ctrl+Tab from a control of the window, the accessibility interface's press of
// the tab (what a screen reader's selection does), a mouse click.

#include <QAccessible>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace coretest {

enum class TabChoice { Next, Previous, CtrlTab, CtrlShiftTab, Accessible, Mouse };

inline const char *name(TabChoice how)
{
    switch (how) {
    case TabChoice::Next: return "arrow to the next tab";
    case TabChoice::Previous: return "arrow to the previous tab";
    case TabChoice::CtrlTab: return "Ctrl+Tab";
    case TabChoice::CtrlShiftTab: return "Ctrl+Shift+Tab";
    case TabChoice::Accessible: return "accessibility press";
    case TabChoice::Mouse: return "mouse click";
    }
    return "?";
}

// tab (from 0) is the tab pressed or clicked; the keys go to the strip, Ctrl+Tab to from.
inline void choosetab(QTabBar *strip, TabChoice how, int tab = -1, QWidget *from = nullptr)
{
    switch (how) {
    case TabChoice::Next:
        QTest::keyClick(strip, Qt::Key_Right);
        break;
    case TabChoice::Previous:
        QTest::keyClick(strip, Qt::Key_Left);
        break;
    case TabChoice::CtrlTab:
        QTest::keyClick(from ? from : strip, Qt::Key_Tab, Qt::ControlModifier);
        break;
    case TabChoice::CtrlShiftTab:
        // The key as the window system reports it: Backtab with Shift held.
        QTest::keyClick(from ? from : strip, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        break;
    case TabChoice::Accessible: {
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(strip);
        ASSERT_TRUE(bar);
        QAccessibleInterface *button = bar->child(tab);
        ASSERT_TRUE(button && button->role() == QAccessible::PageTab && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        break;
    }
    case TabChoice::Mouse:
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(tab).center());
        break;
    }
}

} // namespace coretest
