/*
 * Holds a program file open by its descriptor after checking its sum, then runs that descriptor
 * with fexecve instead of the path. open walks to the folder, opens the entry, hashes what the
 * descriptor holds and notes whether the file starts with "#!". prepare hooks the exec into a
 * QProcess child, and startDetached forks twice. The object owns the descriptor: a move passes it
 * on and leaves -1 behind, and the destructor closes it.
 */
#include "openedprogram.h"

#include "checkedfiles.h"
#include "safeplace.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace installer {

namespace {

bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The command line as exec wants it, made before the fork: the child may not allocate.
struct ExecLine {
    // The argv pointers are taken only after every word has been added, since adding to words
    // could move the earlier words' bytes.
    ExecLine(const QString &program, const QStringList &args)
    {
        words.push_back(QFile::encodeName(program));
        for (const QString &a : args)
            words.push_back(a.toLocal8Bit());
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
    }
    std::vector<QByteArray> words;
    std::vector<char *> argv;
};

// In the child, between fork and exec: only calls that are safe there. Returns only on failure,
// with errno set.
void execOpened(int fd, bool script, char *const argv[])
{
    // For a script the descriptor's flags are cleared so it stays open across the exec for the
    // interpreter to read; a binary leaves them as they are.
    if (script)
        ::fcntl(fd, F_SETFD, 0);
    ::fexecve(fd, argv, environ);
}

} // namespace

OpenedProgram::OpenedProgram(OpenedProgram &&other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)), m_sum(std::move(other.m_sum)), m_script(other.m_script)
{
    other.m_fd = -1;
}

OpenedProgram &OpenedProgram::operator=(OpenedProgram &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        // The descriptor held before is closed first, so assigning over an open program does not
        // leak it.
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_sum = std::move(other.m_sum);
        m_script = other.m_script;
    }
    return *this;
}

OpenedProgram::~OpenedProgram()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OpenedProgram OpenedProgram::open(const SafeFolder &folder, const QString &name, const QString &sha256, QString *error)
{
    OpenedProgram out;
    out.m_fd = openEntry(folder, name, error);
    if (out.m_fd < 0)
        return out;
    out.m_path = folder.filePath(name);
    // The hash is taken from the descriptor itself, so the bytes checked are the bytes that will
    // run. On failure the object returned is the default one with fd -1, and out's destructor
    // closes the descriptor opened here.
    out.m_sum = sha256OfDescriptor(out.m_fd, out.m_path, error);
    if (out.m_sum.isEmpty())
        return OpenedProgram();
    // The expected sum is compared in lower case; an empty one skips the check.
    if (!sha256.isEmpty() && out.m_sum != sha256.toLower()) {
        failWith(error, QStringLiteral("%1 is not the program that was installed: it does not match its sum").arg(out.m_path));
        return OpenedProgram();
    }
    char head[2] = {};
    // pread reads at offset 0 without moving the file offset; a file shorter than two bytes is not
    // counted as a script.
    out.m_script = ::pread(out.m_fd, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!';
    return out;
}

OpenedProgram OpenedProgram::open(const QString &base, const QString &path, const QString &sha256, QString *error)
{
    const SafeFolder folder = SafeFolder::open(base, QFileInfo(path).path(), error);
    if (!folder.isOpen())
        return OpenedProgram();
    return open(folder, QFileInfo(path).fileName(), sha256, error);
}

void OpenedProgram::prepare(QProcess &process, const QStringList &args) const
{
    // The exec line is built in the parent, because the child may not allocate; the shared pointer
    // keeps it alive inside the modifier.
    auto line = std::make_shared<ExecLine>(m_path, args);
    const int fd = m_fd;
    const bool script = m_script;
    process.setProgram(m_path);
    process.setArguments(args);
    // The child never goes on to run the program by its path.
    process.setChildProcessModifier([line, fd, script] {
        execOpened(fd, script, line->argv.data());
        static const char said[] = "cannot run the opened program\n";
        // The child writes a fixed message without allocating and ends with 127 if fexecve
        // returns.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
        ::_exit(127);
    });
}

bool OpenedProgram::startDetached(const QStringList &args, const QString &workingDir, QString *error, qint64 *pid) const
{
    if (!isOpen())
        return failWith(error, QStringLiteral("no program is open"));
    const ExecLine line(m_path, args);
    const QByteArray dir = QFile::encodeName(workingDir);
    // The grandchild tells its process id through the pipe, then a failed exec's error; a
    // successful exec closes the pipe.
    int report[2];
    // The pipe is close-on-exec, so a successful exec closes the grandchild's end, and the parent
    // then reads end of file after the pid.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return failWith(error, QStringLiteral("cannot start %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        // The first child starts a new session, forks again and ends at once, so the program no
        // longer has this process as its parent.
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        const pid_t own = ::getpid();
        [[maybe_unused]] const ssize_t told = ::write(report[1], &own, sizeof own);
        // An empty workingDir keeps the inherited folder; a failed chdir reports its errno the
        // same way a failed exec does.
        if (dir.isEmpty() || ::chdir(dir.constData()) == 0)
            execOpened(m_fd, m_script, line.argv.data());
        const int code = errno;
        [[maybe_unused]] const ssize_t n = ::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    // Results: no pid read gives ECHILD; a pid followed by end of file means the exec succeeded
    // (code 0); a pid followed by an errno means chdir or exec failed. Example: a missing
    // workingDir gives the pid, then ENOENT.
    int code = child < 0 ? errno : 0;
    pid_t started = 0;
    if (child > 0) {
        int status = 0;
        // Waiting for the first child is enough, because it ends right after its fork.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        const auto take = [&](void *into, size_t size) {
            ssize_t n;
            while ((n = ::read(report[0], into, size)) < 0 && errno == EINTR) {
            }
            return n == ssize_t(size);
        };
        if (!take(&started, sizeof started))
            code = ECHILD;
        else if (!take(&code, sizeof code))
            code = 0;
    }
    ::close(report[0]);
    if (code != 0)
        return failWith(error, QStringLiteral("cannot start %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(code))));
    // pid is set only on success, and it is the grandchild's id.
    if (pid)
        *pid = started;
    return true;
}

} // namespace installer
