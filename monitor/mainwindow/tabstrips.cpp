/*
 * Adds keyboard handling and page-following to tab strips. steptab is the single routine that
 * moves the current tab; Ctrl+Tab, the Ctrl+PgUp/PgDown shortcuts and the Up/Down filter for
 * vertical strips all use it, so every key skips hidden and disabled tabs in the same way.
 * followcurrenttab runs the window's click for every change of tab. If the click leaves another
 * page shown, the strip is moved back without running click a second time.
 */
#include "tabstrips.h"

#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>

namespace mainwindow {

namespace {

// The next (step 1) or previous (-1) enabled tab becomes current, round the ends.
void steptab(QTabBar *strip, int step)
{
    const int count = strip->count();
    int index = strip->currentIndex();
    // Makes at most count-1 steps, so each other tab is checked once. With 4 tabs, current 0 and
    // step -1, the first candidate is (0-1+4)%4 = 3. If no tab qualifies, the current tab stays.
    for (int pass = 1; pass < count; ++pass) {
        index = (index + step + count) % count;
        if (strip->isTabEnabled(index) && strip->isTabVisible(index)) {
            strip->setCurrentIndex(index);
            break;
        }
    }
}

bool vertical(const QTabBar *strip)
{
    switch (strip->shape()) {
    case QTabBar::RoundedWest:
    case QTabBar::RoundedEast:
    case QTabBar::TriangularWest:
    case QTabBar::TriangularEast:
        return true;
    default:
        return false;
    }
}

// Up and Down on a strip whose tabs stand one above the other.
class UpDownKeys : public QObject {
public:
    explicit UpDownKeys(QTabBar *strip) : QObject(strip) { strip->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *strip = static_cast<QTabBar *>(parent());
        if (watched != strip || event->type() != QEvent::KeyPress || !vertical(strip))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Only a keypad flag is allowed, so the arrow keys of the number pad work but Shift+Up and
        // similar combinations pass through.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)
            return false;
        // The key is accepted even on a strip with a single tab, so the strip's own arrow handling
        // never runs on a vertical strip.
        if (strip->count() > 1)
            steptab(strip, key->key() == Qt::Key_Down ? 1 : -1);
        key->accept();
        return true;
    }
};

} // namespace

void followcurrenttab(QTabBar *strip, std::function<int()> shown, std::function<void()> click)
{
    // click may delete the strip; the guarded pointer turns null in that case and the restore step
    // is skipped.
    const QPointer<QTabBar> bar(strip);
    const auto run = [bar, shown, click] {
        click();
        if (!bar)
            return;
        // Refused: back to the tab of the page on the screen, without running click again.
        const int page = shown();
        if (page >= 0 && page < bar->count() && page != bar->currentIndex()) {
            // Blocks currentChanged while the strip is moved back, so the restore does not start
            // another run of click.
            const QSignalBlocker quiet(bar.data());
            bar->setCurrentIndex(page);
        }
    };
    // The strip reports -1 when it has no tabs left; that case is ignored.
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
    // Shift+Tab usually arrives as Backtab, so both keys are tested, together with the Shift flag.
    if (!tab || !(event->modifiers() & Qt::ControlModifier) || strip->count() < 2)
        return false;
    event->accept();
    steptab(strip, (event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)) ? -1 : 1);
    return true;
}

void stripkeys(QTabBar *strip, QWidget *window)
{
    const QPointer<QTabBar> bar(strip);
    const auto page = [window, bar](int key, int step) {
        auto *shortcut = new QShortcut(QKeySequence(int(Qt::ControlModifier) | key), window);
        // Window context lets the shortcut fire whichever child has the focus; the guarded pointer
        // keeps a deleted strip from being stepped.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [bar, step] {
            if (bar && bar->count() > 1)
                steptab(bar, step);
        });
    };
    page(Qt::Key_PageDown, 1);
    page(Qt::Key_PageUp, -1);
    new UpDownKeys(strip);
}

} // namespace mainwindow
