/*
 * Reads the shutdown code from the INI file in the data folder. It falls back to the default when
 * the key is missing, is not a whole number after trimming, or lies outside the qint16 range that
 * a remote register value can hold. The warning names only the file.
 */
#include "driversettings.h"

#include "paths.h"

#include <QDir>
#include <QSettings>
#include <QtGlobal>

namespace driversettings {

QString settingsFile()
{
    return QDir(platform::dataFolder()).filePath(QStringLiteral("hadrel.ini"));
}

int shutdowncode()
{
    const QSettings settings(settingsFile(), QSettings::IniFormat);
    const QVariant stored = settings.value(QStringLiteral("shutdowncode"));
    if (!stored.isValid())
        return DefaultShutdownCode;
    bool ok = false;
    const int code = stored.toString().trimmed().toInt(&ok);
    if (!ok || code < -32768 || code > 32767) {
        qWarning("%s: shutdowncode is not a whole number from -32768 to 32767; using the default",
                 qPrintable(QDir::toNativeSeparators(settingsFile())));
        return DefaultShutdownCode;
    }
    return code;
}

} // namespace driversettings
