#include "tabstrips.h"

#include <QKeyEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTabBar>

namespace mainwindow {

void followcurrenttab(QTabBar *strip, std::function<int()> shown, std::function<void()> click)
{
    const QPointer<QTabBar> bar(strip);
    const auto run = [bar, shown, click] {
        click();
        if (!bar)
            return;
        // Refused: back to the tab of the page on the screen, without running click again.
        const int page = shown();
        if (page >= 0 && page < bar->count() && page != bar->currentIndex()) {
            const QSignalBlocker quiet(bar.data());
            bar->setCurrentIndex(page);
        }
    };
    QObject::connect(strip, &QTabBar::currentChanged, strip, [run](int index) {
        if (index >= 0)
            run();
    });
    // tabBarClicked comes before the press makes the tab current: only a click on the tab
    // that already is current is handled here.
    QObject::connect(strip, &QTabBar::tabBarClicked, strip, [bar, shown, run](int index) {
        if (index >= 0 && index == bar->currentIndex() && index != shown())
            run();
    });
}

bool ctrltab(QTabBar *strip, QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !(event->modifiers() & Qt::ControlModifier) || strip->count() < 2)
        return false;
    event->accept();
    const int step = (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) ? -1 : 1;
    const int count = strip->count();
    int index = strip->currentIndex();
    for (int pass = 1; pass < count; ++pass) {
        index = (index + step + count) % count;
        if (strip->isTabEnabled(index) && strip->isTabVisible(index)) {
            strip->setCurrentIndex(index);
            break;
        }
    }
    return true;
}

} // namespace mainwindow
