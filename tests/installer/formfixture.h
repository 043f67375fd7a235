#pragma once
// The installer's window in a scratch root: fake media, queued boxes, a virtual clock that
// runs on by itself while the window waits, and a starter that records what would start.

#include "brevokinstallform.h"
#include "clock.h"
#include "dialogs.h"
#include "installfixture.h"
#include "media.h"
#include "starter.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

class RecordingStarter : public installer::Starter {
public:
    // Programs held open are recorded by the path they stand at, with the sums of what was
    // opened. A started one is not started unless forreal is set; a run one runs for real
    // unless a runner answers.
    bool startOpened(const installer::OpenedProgram &program, const QStringList &args, const QString &workingDir) override
    {
        startedsums << program.sha256();
        started << (QStringList{program.path()} + args).join(QLatin1Char(' ')) + QStringLiteral(" @") + workingDir;
        if (forreal)
            return installer::Starter::startOpened(program, args, workingDir);
        if (startOk && whenstarted)
            whenstarted();
        return startOk;
    }
    // A watched start is recorded as a start; the program ends when the test calls endall, or
    // when it ends for real.
    bool startOpenedWatched(const installer::OpenedProgram &program, const QStringList &args, const QString &workingDir,
                            std::function<void()> ended) override
    {
        if (forreal) {
            startedsums << program.sha256();
            started << (QStringList{program.path()} + args).join(QLatin1Char(' ')) + QStringLiteral(" @") + workingDir;
            const bool ok = installer::Starter::startOpenedWatched(program, args, workingDir, [this, ended = std::move(ended)] {
                --live;
                ended();
            });
            live += ok ? 1 : 0;
            return ok;
        }
        const bool ok = startOpened(program, args, workingDir);
        if (ok)
            running.append(std::move(ended));
        return ok;
    }
    void endall()
    {
        const QList<std::function<void()>> ending = std::exchange(running, {});
        for (const auto &ended : ending)
            ended();
    }
    platform::ProcessResult runOpened(const installer::OpenedProgram &program, const QStringList &args,
                                      const QString &workingDir) override
    {
        ran << (QStringList{program.path()} + args).join(QLatin1Char(' ')) + QStringLiteral(" @") + workingDir;
        if (runner)
            return runner(program.path(), args);
        return installer::Starter::runOpened(program, args, workingDir);
    }
    QStringList started, ran;
    QStringList startedsums;   // the sums of the programs held open that were started
    QList<std::function<void()>> running;   // the ends of watched starts still to come
    int live = 0;                           // programs started for real and watched, not yet ended
    bool startOk = true;
    bool forreal = false;
    std::function<void()> whenstarted;   // what the started program does, at once
    std::function<platform::ProcessResult(const QString &, const QStringList &)> runner;
};

class InstallerWindow : public ScratchRoot {
public:
    void SetUp() override
    {
        ScratchRoot::SetUp();
        platform::setDialogs(&boxes);
        platform::setClock(&clock);
        installer::setStarter(&starter);
        platform::setMediaSource([this] { return media; });
        // Virtual time runs on whenever the window waits in a pause.
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [this] { clock.advance(250); });
        ticker.start();
    }
    void TearDown() override
    {
        ticker.stop();
        form.reset();
        platform::setMediaSource({});
        installer::setStarter(nullptr);
        platform::setClock(nullptr);
        platform::setDialogs(nullptr);
        ScratchRoot::TearDown();
    }

    // Starts the window in folder and runs its start-up decision.
    brevokinstallform &start(const QString &folder)
    {
        form = std::make_unique<brevokinstallform>(folder);
        form->endprogram = [] {};
        form->Form_Load();
        return *form;
    }
    // A stick: a folder registered as a removable medium.
    QString stick(const QString &name = "stick", const QString &label = "BREVOK")
    {
        const QString p = path("media/" + name);
        QDir().mkpath(p);
        media.append({p, label});
        return p;
    }
    // Runs action from the event loop once condition holds (used while the window waits).
    void when(std::function<bool()> condition, std::function<void()> action)
    {
        auto *t = new QTimer(&ticker);
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, t, [t, condition, action] {
            if (condition()) {
                t->stop();
                action();
                t->deleteLater();
            }
        });
        t->start();
    }

    platform::QueuedDialogs boxes;
    platform::VirtualClock clock;
    RecordingStarter starter;
    QList<platform::Volume> media;
    QTimer ticker;
    std::unique_ptr<brevokinstallform> form;
};
