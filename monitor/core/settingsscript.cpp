#include "settingsscript.h"

#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include "paths.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

namespace core {

namespace {

constexpr float LinePause = 0.5f;

// A head the pump understands: a read or write of RAM or EEPROM at a hexadecimal address.
bool validhead(const QString &head)
{
    static const QRegularExpression pattern(QStringLiteral("^(rm|re|wm|we) [0-9a-f]+ $"));
    return pattern.match(head).hasMatch();
}

} // namespace

SettingsLine settingsline(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')))
        return {};
    const qsizetype semicolon = trimmed.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return {};
    const QString command = trimmed.left(semicolon).toLower();
    if (command.size() <= 6)
        return {};
    // The head ends at the first blank from the fourth character on; one at the fourth or fifth
    // leaves no room for an address.
    const qsizetype blank = command.indexOf(QLatin1Char(' '), 3);
    const SettingsLine malformed{SettingsLine::Error, command};
    if (blank < 0 || blank <= 4)
        return malformed;
    const QString head = command.left(blank + 1);
    if (!validhead(head))
        return malformed;
    const Expected<qint16> value = roundtoint16(valoftext(command.mid(blank + 1)));
    if (!value.ok())
        return malformed;
    // Negative values as their four hexadecimal digits of two's complement.
    return {SettingsLine::Command, head + QString::number(quint16(value.value()), 16)};
}

QString settingsfilepath(qint16 n)
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("settings%1.sys").arg(n));
}

void runsettingsfile(qint16 n, QAbstractButton *button)
{
    ServicesState &s = shared().services;
    if (s.settingsrunning)
        return;
    QFile file(settingsfilepath(n));
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcCore).noquote() << "settings script not run:" << file.fileName() << file.errorString();
        return;
    }
    const QByteArray content = file.readAll();
    file.close();

    s.settingsrunning = true;
    struct Running {
        ~Running() { shared().services.settingsrunning = false; }
    } running;
    // The button may go away with its window while the script waits.
    QPointer<QAbstractButton> b = button;
    const QString saved = b ? b->text() : QString();
    if (b)
        b->setText(QStringLiteral("|"));

    const QStringList lines = QString::fromLocal8Bit(content).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const SettingsLine parsed = settingsline(line);
        if (parsed.kind == SettingsLine::Skip)
            continue;
        if (parsed.kind == SettingsLine::Error) {
            corebox(QStringLiteral("error in") + parsed.text + QStringLiteral(" ,  skip"));
            continue;
        }
        sendpumpcommand(parsed.text);
        if (b)
            b->setText(b->text() + QLatin1Char('|'));
        waitseconds(LinePause);
    }
    if (b)
        b->setText(saved);
}

} // namespace core
