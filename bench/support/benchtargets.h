#pragma once
// The end of every benchmark: each figure against its target on a line of its own, then
// "target met" or "target missed" as the very last line. A benchmark whose targets are not
// given elsewhere says where its own come from (source()).

#include <QList>
#include <QString>

#include <cstdio>

namespace bench {

class Targets {
public:
    // Where the targets come from, printed before them.
    void source(const QString &why) { m_source = why; }

    void below(const QString &figure, double value, double bound, const QString &unit = {}, int decimals = 1)
    {
        add(figure, value, QStringLiteral("<"), bound, unit, decimals, value < bound);
    }
    void atMost(const QString &figure, double value, double bound, const QString &unit = {}, int decimals = 1)
    {
        add(figure, value, QStringLiteral("<="), bound, unit, decimals, value <= bound);
    }
    void atLeast(const QString &figure, double value, double bound, const QString &unit = {}, int decimals = 1)
    {
        add(figure, value, QStringLiteral(">="), bound, unit, decimals, value >= bound);
    }
    // wantedName names the figure the value must equal ("records 120 = ticks 120").
    void equal(const QString &figure, qint64 value, qint64 wanted, const QString &wantedName = {})
    {
        m_lines.append({QStringLiteral("%1 %2 = %3%4").arg(figure).arg(value).arg(wantedName.isEmpty() ? QString() : wantedName + QLatin1Char(' ')).arg(wanted),
                        value == wanted});
    }
    void within(const QString &figure, double value, double low, double high, const QString &unit = {},
                int decimals = 1)
    {
        m_lines.append({QStringLiteral("%1 %2%5 within %3%5 to %4%5")
                            .arg(figure, num(value, decimals), num(low, decimals), num(high, decimals), spaced(unit)),
                        value >= low && value <= high});
    }
    // A condition that holds or not, said in words.
    void holds(const QString &what, bool ok) { m_lines.append({what, ok}); }

    bool met() const
    {
        for (const Line &l : m_lines)
            if (!l.ok)
                return false;
        return !m_lines.isEmpty();
    }

    // Prints the targets and the verdict on standard output; returns met().
    bool print() const
    {
        if (!m_source.isEmpty())
            say(QStringLiteral("targets: ") + m_source);
        for (const Line &l : m_lines)
            say(QStringLiteral("target ") + l.text + (l.ok ? QStringLiteral(": met") : QStringLiteral(": missed")));
        say(met() ? QStringLiteral("target met") : QStringLiteral("target missed"));
        return met();
    }

private:
    struct Line {
        QString text;
        bool ok;
    };
    static QString num(double v, int decimals) { return QString::number(v, 'f', decimals); }
    static QString spaced(const QString &unit) { return unit.isEmpty() ? QString() : QLatin1Char(' ') + unit; }
    static void say(const QString &line)
    {
        std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
        std::fflush(stdout);
    }
    void add(const QString &figure, double value, const QString &op, double bound, const QString &unit,
             int decimals, bool ok)
    {
        m_lines.append({QStringLiteral("%1 %2%3 %4 %5%3").arg(figure, num(value, decimals), spaced(unit), op,
                                                              num(bound, decimals)),
                        ok});
    }

    QString m_source;
    QList<Line> m_lines;
};

} // namespace bench
