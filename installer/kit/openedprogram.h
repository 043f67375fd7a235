#pragma once
// A program held open to be run. The setup, its undo, the removal and the installer run the
// programs they installed or copied only so: the file is opened in its folder as a walk from the
// base reached it (safeplace.h), never through a link, its bytes are checked against the sum it
// was installed with, and then that very file runs (fexecve), whatever stands at its path by
// then. The program is told its path as the name it was started by (argv[0]): the driver's
// registration names the path meant, not the place its folder may have been moved to.

#include <QString>
#include <QStringList>

class QProcess;

namespace installer {

class SafeFolder;

class OpenedProgram {
public:
    OpenedProgram() = default;
    OpenedProgram(const OpenedProgram &) = delete;
    OpenedProgram &operator=(const OpenedProgram &) = delete;
    OpenedProgram(OpenedProgram &&other) noexcept;
    OpenedProgram &operator=(OpenedProgram &&other) noexcept;
    ~OpenedProgram();

    // Opens the entry name of folder; a link there is refused. With sha256 given, the bytes
    // must match it (empty: not checked, for a program no sum is known of).
    static OpenedProgram open(const SafeFolder &folder, const QString &name, const QString &sha256, QString *error);
    // The same after a walk from base to the program's folder.
    static OpenedProgram open(const QString &base, const QString &path, const QString &sha256, QString *error);

    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    // The sum of the bytes opened.
    const QString &sha256() const { return m_sum; }

    // Sets process up so that its child runs this file with args in place of the program the
    // process names. The program must stay open until the process has started.
    void prepare(QProcess &process, const QStringList &args) const;
    // Starts it with args in workingDir, detached: it runs on when this program ends. pid, when
    // given, receives the started program's process id.
    bool startDetached(const QStringList &args, const QString &workingDir, QString *error = nullptr,
                       qint64 *pid = nullptr) const;

private:
    int m_fd = -1;
    QString m_path;
    QString m_sum;
    bool m_script = false;   // "#!": its interpreter opens it again through /dev/fd
};

} // namespace installer
