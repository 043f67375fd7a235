/*
 * Carries out requests that another program leaves as text files in two folders: the data folder
 * and a fixed subfolder of the 32-bit program files folder. checkremotefiles returns at once
 * unless some .txt file is present. It then handles the three set-point files, pon.txt, pof.txt
 * and RM19.txt, in that order. A set-point file's first line is a number written to a pump
 * register through sendremotesetpoint; pon and pof send a switch command; RM19 hands its folder to
 * the status-dump writer. Request files are deleted as they are taken.
 */
#include "remotefiles.h"

#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "ownfile.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include "driverenums.h"
#include "paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <memory>
#include <optional>

namespace core {

namespace {

// A request file in one of the two folders.
class Request : public OwnFile {
public:
    Request(const QString &folder, const QString &name) : OwnFile(QDir(folder).filePath(name)) {}
};

struct SetPointRequest {
    const char *file;
    qint32 reg;
    const char *name;   // start of its messages
};

// The order of this table is the order in which the set points are handled in a pass.
const SetPointRequest SetPoints[] = {
    {"RScontrol.txt", rscControl, "RScontrol"},
    {"RStemp.txt", rscTemprature, "RStemp"},
    {"RSflow.txt", rscFlow, "RSflow"},
};

// Messages go to services.remotewarning when it is set; otherwise they go only to the core log.
void warn(const QString &text)
{
    if (shared().services.remotewarning)
        shared().services.remotewarning(text);
    else
        qCInfo(lcCore).noquote() << "remote command:" << text;
}

// Whether either folder holds a request at all: a file whose name ends in ".txt", as the
// requests' names are written. Asked after every on-time reply, so it only reads the folders'
// names, up to the first that fits (a name filter would compile a pattern at every call).
bool anyrequest(const QStringList &folders)
{
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().endsWith(QLatin1String(".txt")))
                return true;
        }
    }
    return false;
}

// Only the first folder holding the file is served in a pass, the data folder first; a copy in the
// other folder waits for a later pass.
void setpoint(const SetPointRequest &r, const QStringList &folders)
{
    const QString file = QString::fromLatin1(r.file);
    const QString name = QString::fromLatin1(r.name);
    std::unique_ptr<Request> request;
    for (const QString &folder : folders) {
        request = std::make_unique<Request>(folder, file);
        if (*request)
            break;
        request.reset();
    }
    if (!request)
        return;
    // A file the other program has created but not yet written waits for the next pass.
    if (request->size() == 0)
        return;
    // A file that cannot be read stays in place and is tried again on the next pass.
    const std::optional<QByteArray> line = request->firstline();
    if (!line) {
        qCWarning(lcCore).noquote() << "remote command: cannot read" << request->path();
        return;
    }
    // The file is deleted before its value is checked or sent, so a malformed request or one that
    // fails to send does not come back on later passes.
    if (!request->remove()) {
        qCWarning(lcCore).noquote() << "remote command: cannot delete" << request->path() << "- not carried out";
        return;
    }
    // For example, a first line of " 25 " becomes "25". An empty line, or text that cintoftext
    // rejects, only earns the error message, and its file is already gone.
    QString value = QString::fromLocal8Bit(*line).trimmed();
    if (value.isEmpty() || !cintoftext(value).ok()) {
        warn(name + QStringLiteral(" command error"));
        return;
    }
    warn(name + QStringLiteral(" command received"));
    // The box hook is shown the value before the write is attempted.
    if (shared().services.remotesetpointbox)
        shared().services.remotesetpointbox(r.reg, value);
    const Status sent = sendremotesetpoint(r.reg, value);
    if (!sent.ok())
        qCWarning(lcCore).noquote() << "remote command" << name << "not sent:" << sent.error().description;
}

// The command goes out once even when both folders hold the file, and before any deletion. A file
// that cannot be deleted is only logged, so it can send the command again on a later pass.
void switchpump(const QString &file, const QString &command, const QString &message, const QStringList &folders)
{
    std::vector<std::unique_ptr<Request>> found;
    for (const QString &folder : folders) {
        auto r = std::make_unique<Request>(folder, file);
        if (*r)
            found.push_back(std::move(r));
    }
    if (found.empty())
        return;
    sendpumpcommand(command);
    for (const auto &r : found) {
        if (!r->remove())
            qCWarning(lcCore).noquote() << "remote command: cannot delete" << r->path();
    }
    warn(message);
}

void statusdump(const QStringList &folders)
{
    std::vector<std::pair<QString, std::unique_ptr<Request>>> found;
    for (const QString &folder : folders) {
        auto r = std::make_unique<Request>(folder, QStringLiteral("RM19.txt"));
        if (*r)
            found.emplace_back(folder, std::move(r));
    }
    if (found.empty())
        return;
    // Without a writer, every RM19.txt is left in place for a later pass.
    if (!shared().services.rm19writer) {
        qCInfo(lcCore) << "remote command: no status dump writer yet, RM19.txt left for later";
        return;
    }
    warn(QStringLiteral("rm19 command received "));
    for (auto &[folder, request] : found) {
        if (!request->remove()) {
            qCWarning(lcCore).noquote() << "remote command: cannot delete" << request->path() << "- not answered";
            continue;
        }
        // The writer takes the folder and reports a dump it could not write itself.
        shared().tools.rm19fromfile = true;
        shared().services.rm19writer(folder);
        shared().tools.rm19fromfile = false;
    }
}

} // namespace

QString remotedatafolder()
{
    return platform::dataFolder();
}

QString remoteprogramfolder()
{
    // A non-empty programfilesx86dir in the shared paths overrides the platform's folder.
    QString base = shared().paths.programfilesx86dir;
    if (base.isEmpty())
        base = platform::programFilesX86Folder();
    return QDir(base).filePath(QStringLiteral("BrevokKaliver"));
}

void checkremotefiles()
{
    const QStringList folders = {remotedatafolder(), remoteprogramfolder()};
    // When no .txt file exists nothing else runs, so this per-reply call costs at most a listing
    // of each folder.
    if (!anyrequest(folders))
        return;
    for (const SetPointRequest &r : SetPoints)
        setpoint(r, folders);
    switchpump(QStringLiteral("pon.txt"), QStringLiteral("pon"), QStringLiteral("ON command received"), folders);
    switchpump(QStringLiteral("pof.txt"), QStringLiteral("pof"), QStringLiteral("OFF command received"), folders);
    statusdump(folders);
}

// An empty text is written back as "0" into the caller's string and sent as 0. Parse failures, a
// missing driver and a failing RS232Set come back as the error. A refused write (false) only shows
// a message box naming the register's kind, calls any register other than control or temperature
// flow, and still returns success.
Status sendremotesetpoint(qint32 reg, QString &text)
{
    if (text.isEmpty())
        text = QStringLiteral("0");
    const Expected<qint16> value = cintoftext(text);
    if (!value.ok())
        return value.error();
    PumpDriver *d = driver();
    if (!d)
        return Error::noDriver();
    const Expected<bool> set = d->RS232Set(reg, value.value());
    if (!set.ok())
        return set.error();
    if (!set.value()) {
        QString message;
        switch (reg) {
        case rscControl:
            message = QStringLiteral("wrong value sent for pump control !!!");
            break;
        case rscTemprature:
            message = QStringLiteral("wrong value sent for temperature set !!!");
            break;
        default:
            message = QStringLiteral("wrong value sent for flow set !!!");
            break;
        }
        corebox(message, QStringLiteral("Kaliver"));
    }
    return {};
}

} // namespace core
