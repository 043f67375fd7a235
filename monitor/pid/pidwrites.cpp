/*
 * Turns the PID window's values into lists of pump command texts without sending anything. cmd
 * appends a value in lower-case hexadecimal to a command head, and each builder returns its
 * commands in the order they are to be sent. storeset copies a set into the state's set-6 or set-8
 * variables. pertickreads picks the per-tick reads from the mode, marker and phase, and
 * dumpaddressof checks the hex-dump box.
 */
#include "pidwrites.h"

#include "handlerhelpers.h"
#include "sharedstate.h"
#include "vbnumbers.h"

#include <QRegularExpression>

#include <algorithm>

namespace pid {

namespace {

// For example cmd("wm 297 ", 100) gives "wm 297 64".
QString cmd(const char *head, qint64 value)
{
    return QLatin1String(head) + core::hexlower(value);
}

} // namespace

bool setsix(qint16 mode)
{
    return mode == 6 || mode == 17 || mode == 22;
}

void storeset(core::PIDformState &st, bool six, const PidSet &set)
{
    (six ? st.PID6_1 : st.PID_TD1) = set.tdboost;
    (six ? st.PID6_2L : st.PID_TD2L) = set.tdsteady;
    (six ? st.PID_burst6 : st.PID_burst8) = set.burst;
    (six ? st.PID_D_fac6 : st.PID_D_fac8) = set.d;
    (six ? st.Afterboostcorr6 : st.Afterboostcorr8) = set.afterboost;
    (six ? st.PID_P_fac6 : st.PID_P_fac8) = set.p;
    (six ? st.PID_I_fac6 : st.PID_I_fac8) = set.i;
}

QStringList tdwritecommands(bool six, const PidSet &set, qint16 firmwareversion)
{
    QStringList c;
    if (firmwareversion > 764) {
        c << cmd(six ? "we e0 " : "we e2 ", set.p) << cmd(six ? "wm 2a0 " : "wm 2a2 ", set.p);
        c << cmd(six ? "we e1 " : "we e3 ", set.i) << cmd(six ? "wm 2a1 " : "wm 2a3 ", set.i);
    }
    c << cmd(six ? "we 1c2 " : "we 1c3 ", set.d) << cmd(six ? "wm 139 " : "wm 13a ", set.d);
    c << cmd(six ? "we 73 " : "we 70 ", set.tdboost) << cmd(six ? "we 74 " : "we 71 ", set.tdsteady);
    c << cmd(six ? "we 75 " : "we 72 ", set.burst);
    // The set in use takes the new constants at once.
    c << cmd("wm 103 ", set.tdboost) << cmd("wm 106 ", set.tdsteady);
    c << cmd(six ? "wm fb " : "wm f8 ", set.tdboost) << cmd(six ? "wm fc " : "wm f9 ", set.tdsteady);
    c << cmd(six ? "wm fd " : "wm fa ", set.burst);
    c << cmd(six ? "we 1c0 " : "we 1c1 ", set.afterboost) << cmd(six ? "wm 137 " : "wm 138 ", set.afterboost);
    return c;
}

QStringList injectorwritecommands(int influence, int minboost, int singledose)
{
    return {cmd("we d0 ", influence), cmd("wm 292 ", influence), cmd("we d2 ", minboost), cmd("wm 294 ", minboost),
            cmd("wm 2a4 ", singledose), cmd("we e4 ", singledose)};
}

QStringList levelwritecommands(const QString &baselevel, const QString &blocklevel)
{
    QStringList c;
    const auto level = [&](const QString &text, const char *ram, const char *eeprom) {
        const core::Expected<qint16> v = core::cintoftext(text);
        // Text that is not a whole number, or that lies outside 51..149, drops that level's pair.
        // Base "100" with block "200" yields only "wm 298 64" and "we d6 64".
        if (v.ok() && v.value() > 50 && v.value() < 150)
            c << cmd(ram, v.value()) << cmd(eeprom, v.value());
    };
    level(baselevel, "wm 298 ", "we d6 ");
    level(blocklevel, "wm 299 ", "we d7 ");
    return c;
}

QStringList primevolumecommands(const QString &primevolume)
{
    // Clamped before rounding, so that no text can reach past the byte.
    const double v = std::clamp(core::valoftext(primevolume), 10.0, 250.0);
    // A failed rounding falls back to 10. "300" is clamped to 250 and goes out as fa; "5" becomes
    // 10, sent as a.
    const qint16 n = core::roundtoint16(v).valueOr(10);
    return {cmd("wm 297 ", n), cmd("we d5 ", n)};
}

QStringList flushcommands()
{
    return {QStringLiteral("wm 33e 0"), QStringLiteral("wm 32d 9"), QStringLiteral("wm 325 5"), QStringLiteral("wm 33d 1")};
}

QStringList panicresetcommands()
{
    return {cmd("wm 2cd ", 1), cmd("wm 2ac ", 0), cmd("wm 2ad ", 20), cmd("wm 2e9 ", 160), cmd("wm e2 ", 25), cmd("wm e3 ", 0)};
}

QStringList forcedflowcommands(int flow)
{
    return {cmd("wm e2 ", flow), cmd("wm e3 ", 0), cmd("wm e4 ", 0)};
}

QStringList pertickreads(const TickReads &t)
{
    // Mode 22 with marker 0 at phase 1 gives 5 + 4 + 3 + 1 = 13 reads; mode 6 at phase 0 gives
    // only these five.
    QStringList c{QStringLiteral("rm 280 7"), QStringLiteral("rm 0e2 3"), QStringLiteral("rm 22a 6"),
                  QStringLiteral("rm 220 7"), QStringLiteral("rm 7a 3")};
    if (t.mode == 22) {
        // With marker 199, one read at 700 replaces the four reads of the else branch.
        if (t.bulkreadmarker == 199)
            c << QStringLiteral("rm 700 b");
        else
            c << QStringLiteral("rm 2ac 3") << QStringLiteral("rm 2a5 1") << QStringLiteral("rm 296 2") << QStringLiteral("rm 32d 3");
        c << QStringLiteral("rm 2c3 10") << QStringLiteral("rm 2e0 10") << QStringLiteral("rm 360 9");
    }
    if (t.tickphase == 1)
        c << QStringLiteral("rm 104 4");
    return c;
}

int dumpaddressof(const QString &text)
{
    // Static, so the pattern is compiled once. The anchors and {1,3} reject signs, prefixes and
    // four-digit text such as 1000.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{1,3}$"));
    const QString t = text.trimmed();
    if (!hex.match(t).hasMatch())
        return -1;
    const int a = t.toInt(nullptr, 16);
    // Three digits reach fff, so the range check is still needed: 8f0 is accepted, 8f1 gives -1.
    return a <= LastDumpAddress ? a : -1;
}

} // namespace pid
