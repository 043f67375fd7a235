#include "remotefiles.h"

#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include "driverenums.h"
#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr qint64 MaxLine = 4096;

// A request file opened without following links and without blocking, kept only when it is
// acceptable.
class Request {
public:
    Request(const QString &folder, const QString &name) : m_path(QDir(folder).filePath(name))
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        if (::fstat(fd, &m_stat) != 0 || !acceptablerequest(m_stat.st_mode, m_stat.st_uid, ::geteuid())) {
            ::close(fd);
            return;
        }
        m_fd = fd;
    }
    ~Request()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    explicit operator bool() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    qint64 size() const { return m_stat.st_size; }

    // The first line (up to CR or LF, at most 4 KiB); nothing when it cannot be read.
    std::optional<QString> firstline()
    {
        QByteArray data(MaxLine, Qt::Uninitialized);
        qint64 got = 0;
        while (got < MaxLine) {
            const ssize_t n = ::read(m_fd, data.data() + got, size_t(MaxLine - got));
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            got += n;
            if (data.left(got).contains('\n') || data.left(got).contains('\r'))
                break;
        }
        data.truncate(got);
        qsizetype end = data.size();
        for (qsizetype i = 0; i < data.size(); ++i) {
            if (data[i] == '\r' || data[i] == '\n') {
                end = i;
                break;
            }
        }
        return QString::fromLocal8Bit(data.left(end));
    }

    // Deletes the file, unless the name now stands for something else than what was opened.
    bool remove()
    {
        struct stat now {};
        const QByteArray name = QFile::encodeName(m_path);
        if (::lstat(name.constData(), &now) != 0 || now.st_dev != m_stat.st_dev || now.st_ino != m_stat.st_ino)
            return false;
        return ::unlink(name.constData()) == 0;
    }

private:
    QString m_path;
    int m_fd = -1;
    struct stat m_stat {};
};

struct SetPointRequest {
    const char *file;
    qint32 reg;
    const char *name;   // start of its messages
};

const SetPointRequest SetPoints[] = {
    {"RScontrol.txt", rscControl, "RScontrol"},
    {"RStemp.txt", rscTemprature, "RStemp"},
    {"RSflow.txt", rscFlow, "RSflow"},
};

void warn(const QString &text)
{
    if (shared().services.remotewarning)
        shared().services.remotewarning(text);
    else
        qCInfo(lcCore).noquote() << "remote command:" << text;
}

bool anyrequest(const QStringList &folders)
{
    for (const QString &folder : folders) {
        QDir dir(folder);
        dir.setNameFilters({QStringLiteral("*.txt")});
        dir.setFilter(QDir::Files | QDir::System | QDir::Hidden | QDir::CaseSensitive);
        if (!dir.entryList().isEmpty())
            return true;
    }
    return false;
}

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
    const std::optional<QString> line = request->firstline();
    if (!line) {
        qCWarning(lcCore).noquote() << "remote command: cannot read" << request->path();
        return;
    }
    if (!request->remove()) {
        qCWarning(lcCore).noquote() << "remote command: cannot delete" << request->path() << "- not carried out";
        return;
    }
    QString value = line->trimmed();
    if (value.isEmpty() || !cintoftext(value).ok()) {
        warn(name + QStringLiteral(" command error"));
        return;
    }
    warn(name + QStringLiteral(" command received"));
    if (shared().services.remotesetpointbox)
        shared().services.remotesetpointbox(r.reg, value);
    const Status sent = sendremotesetpoint(r.reg, value);
    if (!sent.ok())
        qCWarning(lcCore).noquote() << "remote command" << name << "not sent:" << sent.error().description;
}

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
    QString base = shared().paths.programfilesx86dir;
    if (base.isEmpty())
        base = platform::programFilesX86Folder();
    return QDir(base).filePath(QStringLiteral("BrevokKaliver"));
}

bool acceptablerequest(mode_t mode, uid_t owner, uid_t user)
{
    return S_ISREG(mode) && owner == user;
}

void checkremotefiles()
{
    const QStringList folders = {remotedatafolder(), remoteprogramfolder()};
    if (!anyrequest(folders))
        return;
    for (const SetPointRequest &r : SetPoints)
        setpoint(r, folders);
    switchpump(QStringLiteral("pon.txt"), QStringLiteral("pon"), QStringLiteral("ON command received"), folders);
    switchpump(QStringLiteral("pof.txt"), QStringLiteral("pof"), QStringLiteral("OFF command received"), folders);
    statusdump(folders);
}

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
