// Books count identities in SerialNr.inc below BREVOK_ROOT, serial numbers from first on, each
// under the lock: two of these at once must lose no line.
#include "serialbook.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: serialbooker FIRST COUNT\n");
        return 2;
    }
    const int first = QByteArray(argv[1]).toInt();
    const int count = QByteArray(argv[2]).toInt();
    using namespace firmware::serialbook;
    for (int serial = first; serial < first + count; ++serial) {
        const QString high = QStringLiteral("0x%1").arg(serial / 100, 2, 10, QLatin1Char('0'));
        const QString low = QStringLiteral("0x%1").arg(serial % 100, 2, 10, QLatin1Char('0'));
        Booking booking;
        if (!booking.lock(60000)) {
            std::fprintf(stderr, "lock not taken\n");
            return 1;
        }
        const QString line = QStringLiteral("ESerialL: .DB  'C',0x22,0x12,%1,%2,0x14,0x00,0x0a;_____ booked by %3")
                                 .arg(high, low).arg(QCoreApplication::applicationPid());
        const Outcome o = booking.book(line, high, low);
        if (o.status != Status::Booked) {
            std::fprintf(stderr, "%s\n", qPrintable(o.message()));
            return 1;
        }
    }
    return 0;
}
