// A stand-in for avrdude that does on demand what the real one will not: hang, start late,
// stop in the middle of its log, write "Error" with a capital, write no log, or end with
// another exit code than its log suggests. It writes its log where -l says, names the files
// of its -U operations as avrdude does, makes the files of read operations, and keeps its
// arguments, one a line, in fakeavrdude.args in its working folder.
//
// FAKE_AVRDUDE_MODE: good (default), late, hang, tiny, stopmid, capital, nolog, exit1, long,
// longtime, errorfirst, lateerror, nothanksexit.

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdlib>

namespace {

void append(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(text);
}

[[noreturn]] void hang()
{
    QThread::sleep(600);
    std::exit(3);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    {
        QFile f(QStringLiteral("fakeavrdude.args"));
        if (f.open(QIODevice::WriteOnly))
            f.write(args.join(QLatin1Char('\n')).toLocal8Bit() + '\n');
    }
    const QByteArray mode = qgetenv("FAKE_AVRDUDE_MODE").isEmpty() ? QByteArray("good") : qgetenv("FAKE_AVRDUDE_MODE");
    const int l = int(args.indexOf(QStringLiteral("-l")));
    const QString log = l >= 0 ? args.value(l + 1) : QStringLiteral("fakeavrdude.log");

    QByteArray operations;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != QLatin1String("-U"))
            continue;
        const QStringList op = args[i + 1].split(QLatin1Char(':'));
        const QString memory = op.value(0);
        const QString file = op.mid(2, op.size() - 3).join(QLatin1Char(':'));
        if (op.value(1) == QLatin1String("r")) {
            append(file, ":0100000055AA\n:00000001FF\n");
            operations += "avrdude: reading " + memory.toLocal8Bit() + " memory ...\n"
                        + "avrdude: writing output file " + file.toLocal8Bit() + "\n";
        } else {
            operations += "avrdude: reading input file " + file.toLocal8Bit() + " for " + memory.toLocal8Bit() + "\n"
                        + "avrdude: writing 1 byte " + memory.toLocal8Bit() + " ...\n"
                        + "avrdude: 1 byte of " + memory.toLocal8Bit() + " verified\n";
        }
    }
    const QByteArray head = "\navrdude: AVR device initialized and ready to accept instructions\n"
                            "avrdude: device signature = 0x1e9502 (probably m32)\n";
    const QByteArray thanks = "\navrdude done.  Thank you.\n\n";
    QByteArray padding;
    while (padding.size() < 2400)
        padding += "         one more line of what avrdude says while it works\n";

    if (mode == "late" || mode == "lateerror")
        QThread::msleep(2500);
    if (mode == "nolog")
        return 1;
    if (mode == "tiny") {
        append(log, "avr");
        hang();
    }
    if (mode == "errorfirst") {
        append(log, "avrdude error: programmer is not responding\n");
        hang();
    }
    if (mode == "lateerror") {
        append(log, head + "avrdude error: verification mismatch\n" + thanks);
        return 1;
    }
    append(log, head);
    if (mode == "hang")
        hang();
    if (mode == "stopmid")
        return 1;
    if (mode == "capital")
        append(log, "avrdude: Error with a capital is no verdict\n");
    if (mode == "long" || mode == "longtime")
        append(log, padding);
    if (mode == "longtime")
        append(log, "avrdude: the programmer's timeout was raised\n");
    append(log, operations + thanks);
    if (mode == "nothanksexit")
        hang();
    return mode == "exit1" ? 1 : 0;
}
