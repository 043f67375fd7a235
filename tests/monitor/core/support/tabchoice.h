#pragma once
// The ways a user makes a tab of a strip current, each as the user's input arrives: arrow keys
// on the strip (Up and Down on a strip whose tabs stand one above the other), Ctrl+Tab and
// Ctrl+PgDown from a control of the window, the accessibility interface's press of the tab
// (what a screen reader's selection does), a mouse click.

#include <QAccessible>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace coretest {

enum class TabChoice { Next, Previous, Down, Up, CtrlTab, CtrlShiftTab, CtrlPageDown, CtrlPageUp, Accessible, Mouse };

inline const char *name(TabChoice how)
{
    switch (how) {
    case TabChoice::Next: return "arrow to the next tab";
    case TabChoice::Previous: return "arrow to the previous tab";
    case TabChoice::Down: return "arrow down";
    case TabChoice::Up: return "arrow up";
    case TabChoice::CtrlTab: return "Ctrl+Tab";
    case TabChoice::CtrlShiftTab: return "Ctrl+Shift+Tab";
    case TabChoice::CtrlPageDown: return "Ctrl+PgDown";
    case TabChoice::CtrlPageUp: return "Ctrl+PgUp";
    case TabChoice::Accessible: return "accessibility press";
    case TabChoice::Mouse: return "mouse click";
    }
    return "?";
}

// tab (from 0) is the tab pressed or clicked; the keys go to the strip, Ctrl+Tab and Ctrl+PgDown
// to from.
inline void choosetab(QTabBar *strip, TabChoice how, int tab = -1, QWidget *from = nullptr)
{
    switch (how) {
    case TabChoice::Next:
        QTest::keyClick(strip, Qt::Key_Right);
        break;
    case TabChoice::Previous:
        QTest::keyClick(strip, Qt::Key_Left);
        break;
    case TabChoice::Down:
        QTest::keyClick(strip, Qt::Key_Down);
        break;
    case TabChoice::Up:
        QTest::keyClick(strip, Qt::Key_Up);
        break;
    case TabChoice::CtrlPageDown:
        QTest::keyClick(from ? from : strip, Qt::Key_PageDown, Qt::ControlModifier);
        break;
    case TabChoice::CtrlPageUp:
        QTest::keyClick(from ? from : strip, Qt::Key_PageUp, Qt::ControlModifier);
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
