// st6unst: removes what a setup installed, from the removal log it wrote.
//   st6unst -n <removal log>
// BREVOK_SETUP_UNATTENDED=1 skips the question and the boxes.

#include "roothome.h"
#include "setupprograms.h"

#include <QApplication>

int main(int argc, char **argv)
{
    installer::useRootsOwnEnvironment();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Removal"));
    return installer::removalProgram(app.arguments().mid(1));
}
