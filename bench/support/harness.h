#pragma once
// The benchmark's own processes (the private bus, the simulated pump, the reference client) are
// started and watched from a thread of their own. Watched from the main thread, each child would
// add its pipes and its exit notice to every wait of that thread's event loop, which is the
// monitor's: the monitor measured there would pay for files the program never has (measured:
// seven such files cost a client that wakes 35 times a second 0.1-0.2 % of a core).
//
// The thread is named "harness", so that a benchmark can leave it out of the monitor's CPU.

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <optional>
#include <type_traits>
#include <utility>

namespace bench {

class Harness {
public:
    static constexpr const char *ThreadName = "harness";

    Harness()
    {
        m_thread.setObjectName(QString::fromLatin1(ThreadName));
        m_thread.start();
        m_worker.moveToThread(&m_thread);
    }
    ~Harness()
    {
        m_thread.quit();
        m_thread.wait();
    }
    Harness(const Harness &) = delete;
    Harness &operator=(const Harness &) = delete;

    // Runs work on the harness's thread and returns its result; the caller's events run
    // meanwhile. What work makes there (a QProcess) belongs to that thread and goes there too.
    template <class Work>
    auto run(Work &&work) -> std::invoke_result_t<Work &>
    {
        using Result = std::invoke_result_t<Work &>;
        QEventLoop loop;
        if constexpr (std::is_void_v<Result>) {
            post(loop, [&] { work(); });
            loop.exec();
        } else {
            std::optional<Result> result;
            post(loop, [&] { result.emplace(work()); });
            loop.exec();
            return std::move(*result);
        }
    }

private:
    template <class Call>
    void post(QEventLoop &loop, Call &&call)
    {
        QMetaObject::invokeMethod(
            &m_worker,
            [&loop, call = std::forward<Call>(call)]() mutable {
                call();
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    QThread m_thread;
    QObject m_worker;
};

} // namespace bench
