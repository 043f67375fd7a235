/*
 * Reads the firmware settings from kaliver.ini. Each call opens the file again, so an edit is seen
 * on the next read. A missing key gives the built-in default silently. A key that is present but
 * unusable gives the default too, with a warning that names only the file and the key, never the
 * value.
 */
#include "firmwaresettings.h"

#include "bootloaderdefaults.h"
#include "paths.h"

#include <QDir>
#include <QSettings>

namespace firmware::settings {

namespace {

// Used both when the timeout key is missing and when it is unusable.
constexpr int DefaultTimeoutSeconds = 180;

QVariant stored(const QString &key)
{
    const QSettings s(settingsFile(), QSettings::IniFormat);
    return s.value(key);
}

void unusable(const char *key, const char *wanted)
{
    qWarning("%s: %s is not %s; using the built-in default",
             qPrintable(QDir::toNativeSeparators(settingsFile())), key, wanted);
}

} // namespace

QString settingsFile()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("kaliver.ini"));
}

int bootloaderEntryValue()
{
    const QVariant v = stored(QStringLiteral("bootloader/entryValue"));
    if (!v.isValid())
        return bootloaderdefaults::EntryValue;
    const QString text = v.toString().trimmed();
    bool ok = false;
    // Parsed in base 16 after trimming, so " 5b " gives 91. The two-character rule rejects longer
    // forms such as "0x5b", and "00" is refused because its value is zero.
    const int value = text.toInt(&ok, 16);
    if (!ok || text.size() != 2 || value == 0) {
        unusable("bootloader/entryValue", "two hexadecimal digits, not zero");
        return bootloaderdefaults::EntryValue;
    }
    return value;
}

QByteArray bootloaderUnlock()
{
    const QVariant v = stored(QStringLiteral("bootloader/unlock"));
    if (!v.isValid())
        return QByteArray(bootloaderdefaults::Unlock);
    const QString text = v.toString();
    // The text is not trimmed, and it must survive a round trip through Latin-1 unchanged, so a
    // character outside Latin-1 makes it unusable.
    if (text.size() != 3 || text.toLatin1().size() != 3 || text != QString::fromLatin1(text.toLatin1())) {
        unusable("bootloader/unlock", "three characters");
        return QByteArray(bootloaderdefaults::Unlock);
    }
    return text.toLatin1();
}

QString avrdudeProgram()
{
    const QString program = stored(QStringLiteral("avrdude/program")).toString().trimmed();
    // A missing or blank entry gives "avrdude" with no warning.
    return program.isEmpty() ? QStringLiteral("avrdude") : program;
}

int avrdudeTimeoutSeconds()
{
    const QVariant v = stored(QStringLiteral("avrdude/timeout"));
    if (!v.isValid())
        return DefaultTimeoutSeconds;
    bool ok = false;
    const int seconds = v.toString().trimmed().toInt(&ok);
    // Decimal only; "0", "-5" or "abc" fall back to 180 seconds.
    if (!ok || seconds < 1) {
        unusable("avrdude/timeout", "a number of seconds from 1 on");
        return DefaultTimeoutSeconds;
    }
    return seconds;
}

} // namespace firmware::settings
