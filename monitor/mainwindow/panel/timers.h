#pragma once
// The user's timer and alarm settings on the main window: the refill (timer preset), repeat
// and long-pumping alarm boxes with their edit holds, the texts turned into minutes, the
// commands that write them, and the three writers that the password gate runs.

#include "panelmodel.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace panel {

// The refill preset text in minutes (seconds on the M24), as four or more lower-case
// hexadecimal digits; "00001" when the value cannot be converted.
QString Calc_Minutes(const QString &text, bool ISM23, bool ISM24);

// Minutes of a timer text "d - hh:mm" (days may have more digits); 1 for a text shorter than
// 9 characters or a result of 0 or less.
qint32 getminuten(const QString &tijddd);

// What the refill writer does with a text.
struct RefillWrite {
    enum Kind { Commands, SetTimer, Refused } kind = Refused;
    QStringList commands;      // M24: its four byte writes
    qint16 value = 0;          // minutes (SetTimer) or seconds (M24)
    QString message;           // Refused: why, with the range the pump takes
};
RefillWrite refillwrite(const QString &text, bool ISM23, bool ISM24);

// What the repeat-time writer does with the box's text: the text the box is rewritten to
// first (when it held no "-") and the four byte writes.
struct RepeatWrite {
    std::optional<QString> boxtext;
    qint32 minutes = 0;
    QStringList commands;
};
RepeatWrite repeatwrite(const QString &text);

// The long-pumping alarm's two writes (EEPROM, then RAM) for the box's text (" off" is 0).
QStringList longpumpwrite(const QString &text);

// Edit holds of the three boxes: the events that hold or release the box's refresh item, and
// the long-pump box's limits.
enum class EditEvent { GotFocus, KeyPress, Change, LostFocus };
void edithold(PanelModel &m, const QString &box, EditEvent event);

// The writers (the password gate's functions 5, 7 and 6). A writer whose box still shows its
// placeholder does nothing: the pump's value has not come back yet. Without a driver linked
// the user is told (also when the box shows its placeholder, which nothing will replace then)
// and the box keeps what was typed.
void doeschrijfrefilltime(PanelModel &m);
void doeschrijfrepeattime(PanelModel &m);
void doelongpump(PanelModel &m);

// The pressed button's caption grows "|" by "|" for about 0.9 s, then comes back.
void buttonanimation(PanelModel &m, const QString &button);

// What the user is typing into the three boxes (their refresh items held), kept through a
// start-up that nobody waits for and put back at its end: the user's keys and clicks held
// meanwhile then act on what was typed, not on the values the start-up read from the pump.
class KeptEdits {
public:
    explicit KeptEdits(PanelModel &m);
    ~KeptEdits();
    KeptEdits(const KeptEdits &) = delete;
    KeptEdits &operator=(const KeptEdits &) = delete;

private:
    PanelModel &m_panel;
    QList<QPair<QString, QString>> m_kept;   // box, text
};

} // namespace panel
