#pragma once
// busyform: the busy box, a small borderless window with a progress bar that the start-up, the
// parameter fetch, the port test and the firmware functions show while they work. Its timer
// fills the bar one step a tick and then leaves it one step short of full; callers restart it
// by calling Form_Load again and slow it down with a longer timer interval.

#include "forms.h"

#include <QTimer>

class QGroupBox;
class QLabel;
class QProgressBar;

namespace core {

class busyform : public Form {
    Q_OBJECT
public:
    static constexpr int Steps = 100;        // the bar's maximum
    static constexpr int TickMs = 20;

    explicit busyform(QWidget *parent = nullptr);

    // (Re)starts the box: count from the first step, shown and focused, 20 ms ticks.
    void Form_Load() override;
    // One tick of Timer1.
    void Timer1_Timer();
    // Places the box (twips, 15 to a pixel).
    void setLeftTop(int leftTwips, int topTwips);
    int counter() const { return m_counter; }

    QGroupBox *Frame1;
    QLabel *Label1;
    QProgressBar *ProgressBar1;
    QTimer *Timer1;

protected:
    void Form_Unload() override;

private:
    int m_counter = 0;
};

// Loads the box, or restarts it when it is loaded.
busyform *busyformshow();
// Sets the box's text; an unloaded box is loaded and shown first.
busyform *busyformlabel(const QString &text);
// Unloads the box when it is loaded.
void busyformunload();

} // namespace core
