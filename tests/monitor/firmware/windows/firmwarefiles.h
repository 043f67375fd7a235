#pragma once
// Files of a firmware upgrade for the window tests: a flash image, the new version's EEPROM
// image made from a pump's EEPROM, a calibration list and a package carrying them, and boxes
// answered by their text.

#include "dialogs.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace fwtest {

// The ranges the test list carries over, as the read lines name them.
inline const QList<std::pair<int, int>> CalibrationRanges = {{0x80, 8}, {0x1c0, 16}, {0x1df, 1}};

// A flash image of `pages` 128-byte pages of seeded bytes in 16-byte records; *bytes gets the
// memory (0xff past the image).
QByteArray flashimage(int pages, quint32 seed, QByteArray *bytes = nullptr);
// The new version's EEPROM image: the pump's EEPROM with other values in the calibration
// ranges and in a block of new defaults at 0x300. *bytes gets the memory.
QByteArray eepromimage(const QByteArray &pumpEeprom, QByteArray *bytes = nullptr);
// The memory the pump should hold after the upgrade with its calibration carried over.
QByteArray carriedover(const QByteArray &image, const QByteArray &pumpEeprom);
// A calibration list of the test's ranges; tag goes into its first comment.
QByteArray calibrationlist(const QByteArray &tag);
// A package of six entries: flash, EEPROM, list, high fuse, low fuse, lock bits.
QByteArray package(const QByteArray &flash, const QByteArray &eeprom, const QByteArray &list);

// An input box's prompt as one text: the firmware windows break its long lines, each
// continuation indented by four blanks.
QString unwrapped(const QString &prompt);

void writefile(const QString &path, const QByteArray &bytes);
QByteArray readfile(const QString &path);

// Boxes answered by their text: a box whose text holds a key (the longest such key) gets that
// key's answers in turn, the last one for every later box; any other box its first button.
// Input boxes take the queued texts (cancelled when none is left). With BREVOK_SCREENSHOT_DIR
// set, each box is shown as the program shows it and saved there, numbered, with the windows
// that stand behind it.
//
// A box whose text holds a key given to holdopen stays open as a real modal box does, events
// passing, until the test closes it (closeBox): whileopen runs once the box stands.
class ScriptedDialogs : public platform::DialogService {
public:
    void answer(const QString &key, const QList<platform::Answer> &answers) { m_script[key] = answers; }
    void queueInput(const std::optional<QString> &text) { m_inputs << text; }
    void holdopen(const QString &key) { m_hold << key; }
    int openBoxes() const { return int(m_open.size()); }
    // Closes the innermost open box with this answer; false when none is open.
    bool closeBox(platform::Answer answer);
    std::function<void(const QString &text)> whileopen;

    platform::Answer message(const QString &text, const QString &title, platform::Buttons buttons,
                             platform::Icon icon) override;
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override;
    // A box that does not wait: noted (and shot), nothing else.
    void notice(const QString &text, const QString &title, platform::Icon icon) override;

    QStringList shown;   // every box's text, input boxes' prompts too (unwrapped), in order
    QStringList notices; // the texts of the boxes that do not wait, in order
    std::function<void(const QString &text)> onshow;   // called as each box shows
    // Boxes shown whose text holds key.
    int count(const QString &key) const;

private:
    struct Open;
    QHash<QString, QList<platform::Answer>> m_script;
    QList<std::optional<QString>> m_inputs;
    QStringList m_hold;
    QList<Open *> m_open;
};

} // namespace fwtest
