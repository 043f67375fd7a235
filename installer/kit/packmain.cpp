// brevokpack: writes one setup package for the build's setup-packages target.
//
//   brevokpack --folder DIR --setup SETUP_PROGRAM --title T --program-folder P --archive A
//              [--menu-entry E --menu-program M [--menu-icon I]]
//              [--file NAME=SOURCE@TARGET[@register]]...
//
// Targets are folders below the root folder.

#include "package.h"
#include "roothome.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Prints why on standard error and gives exit status 2, which main returns for bad arguments and a
// failed write alike.
int usage(const QString &why)
{
    std::fprintf(stderr, "brevokpack: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Runs before QCoreApplication is built, so Qt sees only what useRootsOwnEnvironment keeps; it
    // changes nothing unless running as root.
    installer::useRootsOwnEnvironment();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString folder, setup;
    installer::SetupList list;
    QList<installer::PackageFile> files;
    QStringList names;
    // Keeps the first --file for each plain name and drops later ones silently.
    const auto add = [&](const installer::PackageFile &f) {
        if (!names.contains(f.name)) {
            names << f.name;
            files << f;
        }
    };
    while (!args.isEmpty()) {
        const QString opt = args.takeFirst();
        if (args.isEmpty())
            return usage(QStringLiteral("%1 needs a value").arg(opt));
        const QString value = args.takeFirst();
        if (opt == QLatin1String("--folder"))
            folder = value;
        else if (opt == QLatin1String("--setup"))
            setup = value;
        else if (opt == QLatin1String("--title"))
            list.title = value;
        else if (opt == QLatin1String("--program-folder"))
            list.programFolder = value;
        else if (opt == QLatin1String("--archive"))
            list.archive = value;
        else if (opt == QLatin1String("--menu-entry"))
            list.menuEntry = value;
        else if (opt == QLatin1String("--menu-program"))
            list.menuProgram = value;
        else if (opt == QLatin1String("--menu-icon"))
            list.menuIcon = value;
        else if (opt == QLatin1String("--file")) {
            // "kaliver=out/kaliver@Brevok@register" gives eq 7 and rest [out/kaliver, Brevok,
            // register]: name kaliver, source out/kaliver, target Brevok, registered. eq -1 (no
            // '=') or 0 (empty name), or a rest of one part or more than three, is refused.
            const int eq = value.indexOf(QLatin1Char('='));
            const QStringList rest = value.mid(eq + 1).split(QLatin1Char('@'));
            if (eq <= 0 || rest.size() < 2 || rest.size() > 3)
                return usage(QStringLiteral("bad --file %1").arg(value));
            add({rest[0], value.left(eq), rest[1], rest.size() == 3 && rest[2] == QLatin1String("register")});
        } else {
            return usage(QStringLiteral("unknown option %1").arg(opt));
        }
    }
    if (folder.isEmpty() || setup.isEmpty())
        return usage(QStringLiteral("--folder and --setup are needed"));
    QString error;
    if (!installer::writePackage(folder, setup, list, files, &error))
        return usage(error);
    return 0;
}
