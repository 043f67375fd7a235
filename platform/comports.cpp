#include "comports.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <cstdio>

namespace platform {

QString portsFolder()
{
    return QDir(dataFolder()).filePath(QStringLiteral("ports"));
}

static QString entryPath(int comNumber)
{
    return QDir(portsFolder()).filePath(QStringLiteral("COM%1").arg(comNumber));
}

QStringList systemSerialDevices()
{
    QStringList devices;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        devices << info.systemLocation();
    std::sort(devices.begin(), devices.end());
    devices.removeDuplicates();
    return devices;
}

QString comPortDevice(int comNumber)
{
    if (comNumber < 1)
        return QString();
    const QFileInfo entry(entryPath(comNumber));
    if (entry.isSymLink())
        return entry.symLinkTarget();
    if (entry.isFile()) {
        QFile f(entry.filePath());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
        const QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
        return line;
    }
    const QStringList devices = systemSerialDevices();
    return comNumber <= devices.size() ? devices.at(comNumber - 1) : QString();
}

bool registerComPort(int comNumber, const QString &devicePath)
{
    if (comNumber < 1 || devicePath.isEmpty())
        return false;
    if (!QDir().mkpath(portsFolder()))
        return false;
    const QString path = entryPath(comNumber);
    // Replace atomically, so that a reader never finds the entry missing.
    const QString tmp = path + QStringLiteral(".new");
    QFile::remove(tmp);
    if (!QFile::link(devicePath, tmp))
        return false;
    return ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
}

bool unregisterComPort(int comNumber)
{
    const QString path = entryPath(comNumber);
    return QFile::remove(path) || !QFileInfo(path).isSymLink();
}

} // namespace platform
