#pragma once
// Running other programs, always with an argument list: no text is ever handed to a shell.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;

namespace platform {

struct ProcessResult {
    bool started = false;
    bool finished = false;      // false when it crashed or ran past the time limit (then killed)
    int exitCode = -1;
    QByteArray output;          // standard output
    QByteArray errorOutput;     // standard error
    QString errorString;
};

// Runs program with args and waits for it, letting the caller's events run meanwhile when
// processEvents is set. timeoutMs < 0 waits without limit. prepare, when given, sets the
// process up last before it starts.
ProcessResult runProcess(const QString &program, const QStringList &args,
                         const QString &workingDir = QString(), int timeoutMs = 60000,
                         bool processEvents = true, const std::function<void(QProcess &)> &prepare = {});

// Starts program and does not wait for it.
bool startDetached(const QString &program, const QStringList &args,
                   const QString &workingDir = QString());

} // namespace platform
