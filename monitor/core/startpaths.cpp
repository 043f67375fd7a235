#include "startpaths.h"

#include "driverlink.h"
#include "sharedstate.h"

#include "fileowner.h"
#include "paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace core {

namespace {

// The hide list: window and its index in savedformvisible; the main window comes back after
// the fifth.
const std::pair<int, const char *> HideList[] = {
    {1, "calibrateform"}, {2, "facsetform"},      {3, "GraphicsForm2"},     {4, "PIDform"},
    {5, "service"},       {7, "updatefirmwareform"}, {8, "opvoerform"}, {9, "firmwareupdateform"},
    {10, "commporttestform"}, {11, "bootloadform"},
};

// A marker or folder that someone else created does not make this computer one of ours.
bool ours(const QFileInfo &info)
{
    return platform::ownedByUserOrAdministrator(info.absoluteFilePath());
}

bool markerExists(const QString &name)
{
    // Only a regular file counts: a link, even one of the user's own, may point anywhere.
    const QFileInfo info(QDir(platform::dataFolder()).filePath(name));
    return !info.isSymLink() && info.isFile() && ours(info);
}

void setEnabled(bool enabled)
{
    for (const QString &name : enableformslist()) {
        if (Form *f = shared().forms.touch(name))
            f->setEnabled(enabled);
    }
}

} // namespace

const QStringList &enableformslist()
{
    static const QStringList list = {
        QStringLiteral("frmPump"),           QStringLiteral("calibrateform"),    QStringLiteral("facsetform"),
        QStringLiteral("GraphicsForm2"),     QStringLiteral("PIDform"),          QStringLiteral("service"),
        QStringLiteral("updatefirmwareform"), QStringLiteral("opvoerform"),      QStringLiteral("firmwareupdateform"),
        QStringLiteral("commporttestform"),  QStringLiteral("bootloadform"),
    };
    return list;
}

void initpaths()
{
    PathsState &p = shared().paths;
    const std::pair<const char *, QString> environment[] = {
        {"windir", platform::windowsFolder()},
        {"userprofile", platform::userProfileFolder()},
        {"programfiles", platform::programFilesFolder()},
    };
    for (const auto &[name, value] : environment) {
        if (value.isEmpty())
            corebox(QStringLiteral(" Environment variable  '%1'  not found").arg(QString::fromLatin1(name)));
    }
    p.programfilesdir = platform::programFilesFolder() + QLatin1Char('/');
    p.programfilesx86dir = platform::programFilesX86Folder() + QLatin1Char('/');

    const QFileInfo production(platform::fromWindowsPath(QStringLiteral("C:\\ximbrel\\")));
    if (production.isDir() && ours(production))
        p.productioncomputer = true;
    if (markerExists(QStringLiteral("orvekcomputer.sys"))) {
        p.inhousecomputer = true;
        p.orvekcomputer = true;
    }
    if (markerExists(QStringLiteral("braskocomputer.sys"))) {
        p.inhousecomputer = true;
        p.braskocomputer = true;
    }

    // The first load fixes the program folder; later loads go back to it.
    if (p.startdir.isEmpty())
        p.startdir = platform::programFolder();
    QDir::setCurrent(p.startdir);
    p.returndir = p.startdir;
}

void blockcontrolevents()
{
    shared().paths.argoneventsblocked = true;
    shared().paths.dosingeventsblocked = true;
}

void unblockcontrolevents()
{
    shared().paths.argoneventsblocked = false;
    shared().paths.dosingeventsblocked = false;
}

void disableforms()
{
    setEnabled(false);
}

void enableforms()
{
    setEnabled(true);
}

void hideforms()
{
    PathsState &p = shared().paths;
    p.savedactiveform.clear();
    for (const auto &[index, name] : HideList) {
        if (Form *f = shared().forms.touch(QString::fromLatin1(name))) {
            p.savedformvisible[std::size_t(index)] = !f->isHidden();
            if (f->isActiveWindow())
                p.savedactiveform = f->objectName();
            f->hideawhile();
        }
    }
}

void restoreforms()
{
    const PathsState &p = shared().paths;
    // Shown again in the order they stood, the lowest first (each shown comes on top), so that
    // each ends where it stood (the service window under the calibration window opened over
    // it); the one that had the keys gets them back. The main window comes back after the
    // fifth entry, as the list has it.
    std::vector<Form *> shown;
    for (const auto &[index, name] : HideList) {
        if (Form *f = shared().forms.touch(QString::fromLatin1(name))) {
            if (p.savedformvisible[std::size_t(index)])
                shown.push_back(f);
            else
                f->hide();
        }
        if (index == 5) {
            if (Form *main = shared().forms.touch(QStringLiteral("frmPump")))
                main->show();
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Form *a, const Form *b) { return a->raisedat() < b->raisedat(); });
    for (Form *f : shown)
        f->show();
    for (Form *f : shown) {
        if (f->objectName() == p.savedactiveform)
            f->activateWindow();
    }
}

} // namespace core
