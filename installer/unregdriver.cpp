/*
 * A window that stands in for a console during the driver's unregistration: run clears and shows
 * it, pauses, runs folder/hadrel /unregserver through an opened program handle, then echoes its
 * output and exit status, pauses again and hides. Each pause is a nested event loop in waitforkey
 * that ends on the keypressed signal. keyPressEvent emits that signal for a typed key during a
 * pause, and closeEvent emits it on closing. closeEvent also sets m_closed, which run checks after
 * the first pause; it then returns -1 without starting the driver.
 */
#include "unregdriver.h"

#include "paths.h"
#include "starter.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

unregdriver::unregdriver(QWidget *owner) : QWidget(owner, Qt::Window)
{
    setObjectName(QStringLiteral("unregdriver"));
    setWindowTitle(QStringLiteral("unregdriver"));
    resize(720, 400);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    // The text never takes the focus, so keys reach this window's keyPressEvent.
    Text1->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text1);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    Text1->setFont(mono);
    Text1->setStyleSheet(QStringLiteral("background: black; color: #c0c0c0;"));
    setFocusPolicy(Qt::StrongFocus);
}

void unregdriver::say(const QString &line)
{
    Text1->moveCursor(QTextCursor::End);
    Text1->insertPlainText(line + QLatin1Char('\n'));
    Text1->verticalScrollBar()->setValue(Text1->verticalScrollBar()->maximum());
}

void unregdriver::waitforkey()
{
    say(QStringLiteral("Press any key to continue . . ."));
    // A hidden window gets no keys, so there is nothing to wait for.
    if (!isVisible())
        return;
    m_waiting = true;
    QEventLoop loop;
    connect(this, &unregdriver::keypressed, &loop, &QEventLoop::quit);
    loop.exec();
    m_waiting = false;
}

int unregdriver::run(const QString &folder)
{
    Text1->clear();
    m_closed = false;
    showMaximized();
    activateWindow();
    setFocus();
    say(QStringLiteral("manual removing driver"));
    waitforkey();
    // Closing the window at its first pause stops the unregistration, as closing a console does.
    if (m_closed)
        return -1;
    const QString program = QDir(folder).filePath(QStringLiteral("hadrel"));
    say(QDir::toNativeSeparators(folder) + QStringLiteral("> ") + program + QStringLiteral(" /unregserver"));
    // The driver that lies in the system folder, reached without following a link; no sum of it
    // is known here.
    QString why;
    const installer::OpenedProgram driver = installer::OpenedProgram::open(platform::rootFolder(), program, QString(), &why);
    platform::ProcessResult r;
    if (driver.isOpen())
        r = installer::starter().runOpened(driver, {QStringLiteral("/unregserver")}, folder);
    else
        r.errorString = why;
    // Standard output and error are shown together; an empty result adds no line.
    const QString said = QString::fromLocal8Bit(r.output + r.errorOutput).trimmed();
    if (!said.isEmpty())
        say(said);
    // Stays -1 unless the driver both started and finished, and then takes its exit code.
    int status = -1;
    if (!r.started)
        say(QStringLiteral("%1 cannot be started: %2").arg(program, r.errorString));
    else if (!r.finished)
        say(QStringLiteral("%1 did not end normally: %2").arg(program, r.errorString));
    else
        status = r.exitCode;
    say(QStringLiteral("exit status %1").arg(status));
    for (int i = 0; i < 4; ++i)
        say(QStringLiteral("."));
    say(QStringLiteral("------should have given NO errors -------"));
    say(QStringLiteral("."));
    waitforkey();
    hide();
    return status;
}

void unregdriver::keyPressEvent(QKeyEvent *event)
{
    // Only keys that type text end a pause; Shift alone and the like go on to QWidget.
    if (m_waiting && !event->text().isEmpty())
        emit keypressed();
    else
        QWidget::keyPressEvent(event);
}

void unregdriver::closeEvent(QCloseEvent *event)
{
    event->accept();
    m_closed = true;
    // Ends a pause in progress, so closing never leaves waitforkey's loop running.
    emit keypressed();
}
