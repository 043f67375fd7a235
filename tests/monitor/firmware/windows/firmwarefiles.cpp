/*
 * Builds the files a firmware upgrade test needs and a dialog service that answers the program's
 * boxes from a script. The image builders fill byte memories and hand them to emitIntelHex, and
 * `package` joins the resulting texts behind a fixed header. ScriptedDialogs records every box's
 * text, then answers it in one of three ways: it holds it open in a nested event loop, gives the
 * longest matching key's queued answer, or falls back to a per-button default.
 */
#include "firmwarefiles.h"

#include "intelhex.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTimer>
#include <QtEndian>

namespace fwtest {

QByteArray flashimage(int pages, quint32 seed, QByteArray *bytes)
{
    // The same seed always gives the same bytes, so a test can rebuild the expected flash. For
    // example, pages 16 fills 0x000..0x7ff and leaves the rest erased and unmarked.
    QRandomGenerator random(seed);
    QByteArray memory(0x8000, '\xff');
    QByteArray written(0x8000, '\0');
    for (int i = 0; i < pages * 128; ++i) {
        memory[i] = char(random.bounded(256));
        written[i] = 1;
    }
    // Word 0 is a jump, never erased: the bootloader starts this application.
    memory[0] = '\x0c';
    memory[1] = '\x94';
    if (bytes)
        *bytes = memory;
    return firmware::emitIntelHex(memory, written);
}

QByteArray eepromimage(const QByteArray &pumpEeprom, QByteArray *bytes)
{
    QByteArray memory = pumpEeprom;
    // XOR with 0x5a changes every calibration byte, so a byte that was carried over can be told
    // apart from a byte taken from the image.
    for (const auto &[address, count] : CalibrationRanges) {
        for (int i = address; i < address + count; ++i)
            memory[i] = char(quint8(memory.at(i)) ^ 0x5a);
    }
    // The defaults block runs 0x11, 0x22, … 0xff; the sixteenth value, 0x110, is truncated to
    // 0x10. pumpEeprom must reach at least 0x310 bytes.
    for (int i = 0; i < 16; ++i)
        memory[0x300 + i] = char(0x11 * (i + 1));
    if (bytes)
        *bytes = memory;
    return firmware::emitIntelHex(memory);
}

QByteArray carriedover(const QByteArray &image, const QByteArray &pumpEeprom)
{
    QByteArray memory = image;
    // Only the listed ranges come from the pump; every other byte stays as the image has it.
    for (const auto &[address, count] : CalibrationRanges)
        memory.replace(address, count, pumpEeprom.mid(address, count));
    return memory;
}

QByteArray calibrationlist(const QByteArray &tag)
{
    return "; calibration of version " + tag + "\r\n"
           "re 80 8;sernr\r\n"
           "re 1c0 10;sensor calibration\r\n"
           "re 1df 1;dewar height\r\n";
}

QByteArray package(const QByteArray &flash, const QByteArray &eeprom, const QByteArray &list)
{
    // The last three entries are one-byte hex files, holding the fuses and the lock bits.
    const QList<QByteArray> entries = {flash, eeprom, list, ":01000000C03F\r\n:00000001FF\r\n",
                                       ":01000000FF00\r\n:00000001FF\r\n", ":01000000EF10\r\n:00000001FF\r\n"};
    QByteArray header(240, ' ');
    QByteArray data;
    for (int slot = 0; slot < int(entries.size()); ++slot) {
        // Each slot is 40 header bytes, with its offset at +30 and its length at +34, both
        // little-endian. Offsets start at 241, so with a 1000-byte flash text the EEPROM slot
        // reads 1241.
        qToLittleEndian<qint32>(241 + int(data.size()), header.data() + slot * 40 + 30);
        qToLittleEndian<qint32>(int(entries.at(slot).size()), header.data() + slot * 40 + 34);
        data += entries.at(slot);
    }
    return header + data;
}

QString unwrapped(const QString &prompt)
{
    return QString(prompt).replace(QStringLiteral("\r\n    "), QStringLiteral(" "));
}

void writefile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folder first, so that a path into a folder that does not exist yet still
    // opens. A failed open writes nothing and reports nothing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

QByteArray readfile(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as "<missing>" rather than empty, so a comparison that fails shows
    // why.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

namespace {

// With BREVOK_SCREENSHOT_DIR set: the box as the program shows it, and the windows standing
// behind it, saved as PNGs numbered in the order the boxes came.
void shoot(const QString &text, const QString &title, platform::Buttons buttons)
{
    const QString dir = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
    if (dir.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The counter is per function, so boxes and input boxes are numbered separately.
    static int shots = 0;
    const QString stem = dir + QStringLiteral("/box%1").arg(++shots, 3, 10, QLatin1Char('0'));
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->objectName().isEmpty() && !qobject_cast<QMessageBox *>(w))
            w->grab().save(stem + QStringLiteral("-") + w->objectName() + QStringLiteral(".png"));
    }
    // The timer fires inside the box's own event loop, once the box stands. Closing it there
    // returns control to the code below, and its answer is discarded: the script decides.
    QTimer::singleShot(0, [stem] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box->grab().save(stem + QStringLiteral(".png"));
            box->done(0);
        }
    });
    platform::QtDialogs().message(text, title, buttons, platform::Icon::None);
}

// With BREVOK_SCREENSHOT_DIR set: an input box as the program shows it, saved as the boxes are.
void shootinput(const QString &prompt, const QString &title)
{
    const QString dir = qEnvironmentVariable("BREVOK_SCREENSHOT_DIR");
    if (dir.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    static int shots = 0;
    const QString stem = dir + QStringLiteral("/input%1").arg(++shots, 3, 10, QLatin1Char('0'));
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->objectName().isEmpty() && !qobject_cast<QInputDialog *>(w))
            w->grab().save(stem + QStringLiteral("-") + w->objectName() + QStringLiteral(".png"));
    }
    QTimer::singleShot(0, [stem] {
        if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            box->grab().save(stem + QStringLiteral(".png"));
            box->reject();
        }
    });
    platform::QtDialogs().input(prompt, title, QString());
}

} // namespace

// Lives on message's stack for as long as its loop runs; m_open keeps only a pointer to it.
struct ScriptedDialogs::Open {
    QString text;
    platform::Answer answer = platform::Answer::Ok;
    QEventLoop loop;
};

bool ScriptedDialogs::closeBox(platform::Answer answer)
{
    if (m_open.isEmpty())
        return false;
    // Boxes held inside a held box stack up, so the last one is the innermost.
    Open *open = m_open.last();
    open->answer = answer;
    open->loop.quit();
    return true;
}

platform::Answer ScriptedDialogs::message(const QString &text, const QString &title, platform::Buttons buttons,
                                          platform::Icon)
{
    shoot(text, title, buttons);
    shown << text;
    if (onshow)
        onshow(text);
    // Held keys are checked before scripted answers. While exec runs, events pass, so further
    // boxes, and held ones too, can open inside this one.
    for (const QString &key : std::as_const(m_hold)) {
        if (!text.contains(key))
            continue;
        Open open;
        open.text = text;
        m_open << &open;
        QTimer::singleShot(0, &open.loop, [this, &open] {
            if (whileopen)
                whileopen(open.text);
        });
        open.loop.exec();
        m_open.removeOne(&open);
        return open.answer;
    }
    // The longest key the text holds: "error in programming" and "restart programming ?" both
    // stand in the closing question.
    auto chosen = m_script.end();
    for (auto it = m_script.begin(); it != m_script.end(); ++it) {
        // Keys with an empty answer list never match.
        if (text.contains(it.key()) && !it->isEmpty() && (chosen == m_script.end() || it.key().size() > chosen.key().size()))
            chosen = it;
    }
    if (chosen != m_script.end())
        return chosen->size() > 1 ? chosen->takeFirst() : chosen->first();
    switch (buttons) {
    case platform::Buttons::YesNo:
    case platform::Buttons::YesNoCancel:
        return platform::Answer::Yes;
    case platform::Buttons::RetryCancel:
        return platform::Answer::Retry;
    case platform::Buttons::AbortRetryIgnore:
        return platform::Answer::Abort;
    default:
        return platform::Answer::Ok;
    }
}

std::optional<QString> ScriptedDialogs::input(const QString &prompt, const QString &title, const QString &)
{
    shootinput(prompt, title);
    // The prompt is unwrapped before it is recorded, so tests match it as one line.
    shown << unwrapped(prompt);
    if (onshow)
        onshow(unwrapped(prompt));
    // When the queue is empty the box counts as cancelled.
    return m_inputs.isEmpty() ? std::nullopt : m_inputs.takeFirst();
}

void ScriptedDialogs::notice(const QString &text, const QString &title, platform::Icon)
{
    shoot(text, title, platform::Buttons::Ok);
    notices << text;
}

int ScriptedDialogs::count(const QString &key) const
{
    // Counts boxes, not occurrences: a text that holds the key twice counts once.
    int n = 0;
    for (const QString &s : shown)
        n += s.contains(key) ? 1 : 0;
    return n;
}

} // namespace fwtest
