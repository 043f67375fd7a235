// serviceshots OUTDIR: the mode page's two pictures as PNGs. Not a test: a program to look at
// them (under Xvfb, or offscreen).
#include "modepictures.h"

#include <QApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QDir().mkpath(out.path());
    bool ok = calibration::printpictureimage().save(out.filePath(QStringLiteral("printpicture.png")));
    ok = calibration::DCpictureimage().save(out.filePath(QStringLiteral("DCpicture.png"))) && ok;
    return ok ? 0 : 1;
}
