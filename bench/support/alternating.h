#pragma once
// The monitor's CPU weighed against the reference client's (see sidebyside.h) in alternating
// stretches: a stretch of the monitor alone, then one of a reference client started for it
// beside the monitor, several times over, and the ratio of each pair's two figures. Measured at
// once in one stretch, as SideBySide does, one reference process served a whole run and its CPU
// moved from run to run by more than a tenth (1.20-1.37 % of a core in three quiet runs, while
// the monitor's stayed within 2.34-2.65 %): its process's place on the machine, kept for the
// run, weighs in. A reference of its own per stretch, and pairs whose order turns (the monitor
// first, then the reference first), leave the median of the pairs' ratios to the code.
//
// The reference is measured after it took its first event and settled; the monitor's figure of
// its stretch beside the reference is printed too, not used.

#include "sidebyside.h"

namespace bench {

class Alternating {
public:
    // address: the bus the reference joins; driverpid: the driver's process; skip: threads of
    // this process that are no part of the monitor.
    Alternating(Reference &reference, QString address, qint64 driverpid,
                QStringList skip = {QString::fromLatin1(Harness::ThreadName)})
        : m_reference(reference), m_address(std::move(address)), m_driver(driverpid), m_skip(std::move(skip))
    {
    }

    // How long a new reference runs before its stretch: its start-up's own work done.
    static constexpr int SettleMs = 2000;

    // One pair of stretches of ms each, run through run (the benchmark's event loop), printed;
    // false with the reason in error when the reference does not start.
    bool pair(int ms, const std::function<void(int ms)> &run, QString *error)
    {
        Pair p;
        const bool monitorfirst = m_pairs.size() % 2 == 0;
        if (monitorfirst)
            monitoralone(p, ms, run);
        if (!m_reference.start(m_address, error))
            return false;
        run(SettleMs);
        const qint64 events0 = m_reference.events();
        const qint64 self = getpid();
        const CpuSample reference0 = cpusample(m_reference.pid()), monitor0 = cpusample(self, m_skip);
        const double load0 = loadaverage();
        QElapsedTimer wall;
        wall.start();
        run(ms);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        p.subscriberpct = 100 * cpuseconds(reference0, cpusample(m_reference.pid())) / seconds;
        p.besidepct = 100 * cpuseconds(monitor0, cpusample(self, m_skip)) / seconds;
        const qint64 events1 = m_reference.events();
        p.events = events0 >= 0 && events1 >= 0 ? double(events1 - events0) / seconds : -1.0;
        p.load = std::max({p.load, load0, loadaverage()});
        m_reference.stop();
        if (!monitorfirst)
            monitoralone(p, ms, run);
        m_pairs.append(p);
        std::printf("pair %d (%s first): monitor %.2f %% alone, reference %.2f %% (%.1f events a second; the "
                    "monitor beside it %.2f %%), ratio %.2f; driver %.2f %%; load %.1f\n",
                    int(m_pairs.size()), monitorfirst ? "monitor" : "reference", p.monitorpct, p.subscriberpct,
                    p.events, p.besidepct, p.ratio(), p.driverpct, p.load);
        std::fflush(stdout);
        return true;
    }

    // Medians over the pairs, and the lowest and highest ratio.
    double monitorpct() const { return median(&Pair::monitorpct); }
    double subscriberpct() const { return median(&Pair::subscriberpct); }
    double driverpct() const { return median(&Pair::driverpct); }
    double ratio() const { return middle(ratios()); }
    double ratiolow() const
    {
        const QList<double> r = ratios();
        return r.isEmpty() ? 0 : *std::min_element(r.cbegin(), r.cend());
    }
    double ratiohigh() const
    {
        const QList<double> r = ratios();
        return r.isEmpty() ? 0 : *std::max_element(r.cbegin(), r.cend());
    }
    double load() const { return highestload(m_pairs); }

    // "monitor_cpu_pct=... subscriber_cpu_pct=... ratio_to_subscriber=... ratio_low=... ratio_high=...
    // pairs=... driver_cpu_pct=... load=..."
    QString figures() const
    {
        return QStringLiteral("monitor_cpu_pct=%1 subscriber_cpu_pct=%2 ratio_to_subscriber=%3 ratio_low=%4 "
                              "ratio_high=%5 pairs=%6 driver_cpu_pct=%7 load=%8")
            .arg(monitorpct(), 0, 'f', 2)
            .arg(subscriberpct(), 0, 'f', 2)
            .arg(ratio(), 0, 'f', 2)
            .arg(ratiolow(), 0, 'f', 2)
            .arg(ratiohigh(), 0, 'f', 2)
            .arg(m_pairs.size())
            .arg(driverpct(), 0, 'f', 2)
            .arg(load(), 0, 'f', 1);
    }

private:
    struct Pair {
        double monitorpct = 0, subscriberpct = 0, besidepct = 0, driverpct = 0, events = 0, load = 0;
        double ratio() const { return subscriberpct > 0 ? monitorpct / subscriberpct : 0; }
    };

    // The monitor's stretch: no reference runs.
    void monitoralone(Pair &p, int ms, const std::function<void(int ms)> &run)
    {
        const qint64 self = getpid();
        const CpuSample monitor0 = cpusample(self, m_skip), driver0 = cpusample(m_driver);
        const double load0 = loadaverage();
        QElapsedTimer wall;
        wall.start();
        run(ms);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        p.monitorpct = 100 * cpuseconds(monitor0, cpusample(self, m_skip)) / seconds;
        p.driverpct = 100 * cpuseconds(driver0, cpusample(m_driver)) / seconds;
        p.load = std::max({p.load, load0, loadaverage()});
    }

    QList<double> ratios() const
    {
        QList<double> r;
        for (const Pair &p : m_pairs)
            r << p.ratio();
        return r;
    }
    double median(double Pair::*field) const { return medianof(m_pairs, field); }

    Reference &m_reference;
    QString m_address;
    qint64 m_driver;
    QStringList m_skip;
    QList<Pair> m_pairs;
};

} // namespace bench
