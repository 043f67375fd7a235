#include "firmwarestate.h"

#include "sharedstate.h"

#include "paths.h"

#include <QDir>
#include <memory>

namespace firmware {

namespace {

std::unique_ptr<FirmwareState> &state()
{
    static std::unique_ptr<FirmwareState> s;
    return s;
}

} // namespace

FirmwareState &firmwarestate()
{
    if (!state())
        state() = std::make_unique<FirmwareState>();
    return *state();
}

void resetfirmwarestate()
{
    state() = std::make_unique<FirmwareState>();
}

QString firmwarefolder()
{
    QString folder = core::shared().paths.avrdudedir;
    if (folder.isEmpty())
        folder = QDir(platform::dataFolder()).filePath(QStringLiteral("avrdude"));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString firmwarefile(const QString &name)
{
    return name.isEmpty() ? QString() : QDir(firmwarefolder()).filePath(name);
}

} // namespace firmware
