// bench/run swap-chaos MINUTES [SEED]: the whole monitor on the real driver while three pumps
// are swapped behind its line, another pump on a second port, the driver killed and stopped, lines
// lost and COM numbers taken by other programs, the user clicking three settings and typing into
// the calibration page (the fault rig's SwapChaos case), for MINUTES (default 30), with SEED
// (default: a fresh one, printed). Its target: no invariant broken.

#include "benchtargets.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    const double minutes = args.isEmpty() ? 30.0 : args[0].toDouble(&ok);
    if (!ok || minutes <= 0) {
        std::fprintf(stderr, "usage: bench/run swap-chaos [MINUTES] [SEED]\n");
        return 2;
    }
    const quint32 seed = args.size() > 1 ? args[1].toUInt(&ok) : QRandomGenerator::global()->generate();
    if (!ok) {
        std::fprintf(stderr, "swap-chaos: the seed is a number\n");
        return 2;
    }
    const int seconds = qMax(1, int(minutes * 60));
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("BREVOK_CHAOS_SEED"), QString::number(seed));
    env.insert(QStringLiteral("BREVOK_CHAOS_SECONDS"), QString::number(seconds));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    QString last;
    QObject::connect(&run, &QProcess::readyRead, [&] {
        while (run.canReadLine()) {
            const QString line = QString::fromLocal8Bit(run.readLine());
            std::fputs(qPrintable(line), stdout);
            std::fflush(stdout);
            if (line.contains(QLatin1String(" violations=")))
                last = line.trimmed();
        }
    });
    run.start(QStringLiteral(FAULT_TESTS), {QStringLiteral("--gtest_filter=SwapChaos.SwappedPumps*")});
    if (!run.waitForStarted()) {
        std::fprintf(stderr, "swap-chaos: %s does not start\n", FAULT_TESTS);
        return 1;
    }
    run.waitForFinished(-1);
    const QString rest = QString::fromLocal8Bit(run.readAll());
    std::fputs(qPrintable(rest), stdout);
    const QRegularExpressionMatch counts = QRegularExpression(QStringLiteral("seed=\\S+ seconds=\\S+ (.*)$")).match(last);
    if (!counts.hasMatch()) {
        std::fprintf(stderr, "swap-chaos: the run ended without its counts (exit status %d)\n", run.exitCode());
        return 1;
    }
    const qint64 violations = QRegularExpression(QStringLiteral("violations=(\\d+)")).match(last).captured(1).toLongLong();
    std::printf("seed=%u seconds=%d %s\n", seed, seconds, qPrintable(counts.captured(1)));
    bench::Targets targets;
    targets.source(QStringLiteral("a change reaches only the pump shown at its click, none a pump without its row, every click is "
                                  "carried out or told, no key is lost, no typing goes without a word, no other program's device "
                                  "is touched"));
    targets.equal(QStringLiteral("invariants broken"), violations, 0);
    targets.holds(QStringLiteral("the run passed"), run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0);
    return targets.print() ? 0 : 1;
}
