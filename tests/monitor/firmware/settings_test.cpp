/*
 * Checks that the firmware settings read from kaliver.ini below BREVOK_ROOT give the
 * bootloaderdefaults values and the avrdude defaults when nothing is set, take well-formed values,
 * and otherwise keep the defaults with a warning that never repeats the rejected text. The test
 * points BREVOK_ROOT at a temporary folder and routes Qt messages into a list while the cases run.
 */
#include "bootloaderdefaults.h"
#include "firmwaresettings.h"

#include "qtprint.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Filled by keepWarnings and cleared before each case, so it holds only that case's messages.
QStringList warnings;

void keepWarnings(QtMsgType, const QMessageLogContext &, const QString &text)
{
    warnings << text;
}

TEST(FirmwareSettings, TheAgreedValuesComeFromTheSettingsAndStayOutOfTheLog)
{
    QTemporaryDir root;
    qputenv("BREVOK_ROOT", root.path().toUtf8());
    namespace s = firmware::settings;
    EXPECT_TRUE(s::settingsFile().endsWith("/BrevokLN2pump/kaliver.ini"));
    EXPECT_EQ(s::bootloaderEntryValue(), bootloaderdefaults::EntryValue);
    EXPECT_EQ(s::bootloaderUnlock(), QByteArray(bootloaderdefaults::Unlock));
    EXPECT_EQ(s::avrdudeProgram(), QStringLiteral("avrdude"));
    EXPECT_EQ(s::avrdudeTimeoutSeconds(), 180);

    struct Case { const char *entry; const char *unlock; int entryValue; QByteArray unlockText; bool warned; };
    // The hexadecimal entry value is read case-insensitively ("A7" gives 0xa7); the UTF-8 "ééé"
    // comes back as three 0xE9 bytes.
    const Case cases[] = {
        {"a7", "Q#9", 0xa7, "Q#9", false},
        {"A7", "abc", 0xa7, "abc", false},
        {"00", "ab", bootloaderdefaults::EntryValue, bootloaderdefaults::Unlock, true},   // 0 would reset the pump
        {"1a7", "abcd", bootloaderdefaults::EntryValue, bootloaderdefaults::Unlock, true},
        {"zz", "\xc3\xa9\xc3\xa9\xc3\xa9", bootloaderdefaults::EntryValue, "\xe9\xe9\xe9", true},
    };
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    for (const Case &c : cases) {
        {
            // The inner block destroys the QSettings, writing the file before the getters read it.
            QSettings ini(s::settingsFile(), QSettings::IniFormat);
            ini.setValue("bootloader/entryValue", QString::fromLatin1(c.entry));
            ini.setValue("bootloader/unlock", QString::fromUtf8(c.unlock));
        }
        warnings.clear();
        EXPECT_EQ(s::bootloaderEntryValue(), c.entryValue) << c.entry;
        EXPECT_EQ(s::bootloaderUnlock(), c.unlockText) << c.unlock;
        EXPECT_EQ(!warnings.isEmpty(), c.warned) << c.entry;
        for (const QString &w : warnings) {
            // Only the text after the file's path is checked, since the path itself may hold the
            // rejected strings.
            const QString text = w.section(QStringLiteral("kaliver.ini: "), 1);   // after the file's path
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.contains(QLatin1String(c.entry))) << w.toStdString();
            EXPECT_FALSE(text.contains(QString::fromUtf8(c.unlock))) << w.toStdString();
        }
    }
    qInstallMessageHandler(previous);
    {
        QSettings ini(s::settingsFile(), QSettings::IniFormat);
        ini.setValue("avrdude/program", "/usr/local/bin/avrdude-7");
        // A timeout of 0 is not taken: the getter still gives 180.
        ini.setValue("avrdude/timeout", "0");
    }
    EXPECT_EQ(s::avrdudeProgram(), QStringLiteral("/usr/local/bin/avrdude-7"));
    EXPECT_EQ(s::avrdudeTimeoutSeconds(), 180);
    // BREVOK_ROOT is unset before the temporary folder goes.
    qunsetenv("BREVOK_ROOT");
}

} // namespace
