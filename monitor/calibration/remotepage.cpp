/*
 * Handlers of the remote-control page. A set point goes to core::sendremotesetpoint, and any
 * failure logs its reason and shows the register's refusal box. The switch buttons pass their
 * command straight to sendpumpcommand. The data folder's path is shortened for display.
 * wireremotepage installs a shared service, so the remote command files can write their value into
 * the matching page box.
 */
#include "remotepage.h"

#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "remotefiles.h"
#include "sharedstate.h"

#include "driverenums.h"

#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>

namespace calibration {

QString shownfolder(const QString &folder, const QFontMetrics &fm, int width)
{
    QString shown = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    // A home of "/" is skipped because every path would start with it. The "/" appended in
    // startsWith keeps "/home/u2" from matching a home of "/home/u". Example: home "/home/u" and
    // folder "/home/u/data/" clean to "~/data".
    if (home != QLatin1String("/") && (shown == home || shown.startsWith(home + QLatin1Char('/'))))
        shown = QLatin1Char('~') + shown.mid(home.size());
    // Eliding in the middle keeps both the path's start and its last folder visible.
    return fm.elidedText(QDir::toNativeSeparators(shown), Qt::ElideMiddle, width);
}

QString refusalmessage(qint32 reg)
{
    switch (reg) {
    case rscTemprature:
        return QStringLiteral("wrong value sent for temperature set !!!");
    case rscFlow:
        return QStringLiteral("wrong value sent for flow set !!!");
    default:
        return QStringLiteral("wrong value sent for pump control !!!");
    }
}

void sendsetpoint(qint32 reg, QString &text)
{
    // A refusal by the driver shows its box inside the call; a text that is no number, or a
    // call that fails, is a refusal too.
    const core::Status sent = core::sendremotesetpoint(reg, text);
    if (sent.ok())
        return;
    // Failures are logged under lcCore with the error's description before the box is shown.
    qCInfo(lcCore).noquote() << "remote set point not sent:" << sent.error().description;
    core::corebox(refusalmessage(reg), QStringLiteral("Kaliver"));
}

void sendswitch(const QString &command)
{
    core::sendpumpcommand(command);
}

QString setpointboxname(qint32 reg)
{
    switch (reg) {
    case rscTemprature:
        return QStringLiteral("TempSet");
    case rscFlow:
        return QStringLiteral("FlowSet");
    default:
        return QStringLiteral("ContrSet");
    }
}

void wireremotepage()
{
    core::shared().services.remotesetpointbox = [](qint32 reg, const QString &text) {
        QWidget *w = core::shared().forms.touch(QStringLiteral("calibrateform"));
        // The form is fetched through forms.touch. A missing form or a missing box of that name
        // leaves nothing changed.
        if (auto *box = w ? w->findChild<QLineEdit *>(setpointboxname(reg)) : nullptr)
            box->setText(text);
    };
}

} // namespace calibration
