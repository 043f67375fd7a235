/*
 * Switches between the two production workstation layouts and keeps a marker file in the data
 * folder for the chosen one. A ticked call loads windows through the registry, places them in
 * twips and records them as shown. It sets its own paths flag and clears the other. Its last step
 * writes its own marker and removes the other's. Unticking, or a computer that is not a production
 * computer, clears the flag and removes the marker. markercounts accepts only a regular file owned
 * by the user or an administrator.
 */
#include "workstations.h"

#include "corelog.h"
#include "sharedstate.h"

#include "frmpump.h"
#include "graphicsform2base.h"
#include "pidformbase.h"

#include "fileowner.h"
#include "paths.h"
#include "windowplace.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace calibration {

namespace {

using mainwindow::twips;

const QString Orvek = QStringLiteral("orvekcomputer.sys");
const QString Brasko = QStringLiteral("braskocomputer.sys");

core::WindowRegistry &forms()
{
    return core::shared().forms;
}

void placewindow(QWidget *w, int left, int top)
{
    if (w) {
        // Positions are given in twips and converted to pixels before the move.
        w->move(twips(left), twips(top));
        platform::keeponscreen(w);
    }
}

void showwindow(QWidget *w, int savedindex)
{
    if (!w)
        return;
    w->show();
    // savedindex picks the entry in paths.savedformvisible. Callers pass 1 for the calibration
    // window, 2 facsetform, 3 the viewer, 4 PIDform and 5 service.
    core::shared().paths.savedformvisible[std::size_t(savedindex)] = true;
}

// The calibration window's own controls.
void setshown(QWidget *w, const char *name, bool shown)
{
    if (QWidget *c = w ? w->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr)
        c->setVisible(shown);
}

// The viewer, loaded for it; the layouts reach its controls through its state.
core::GraphicsForm2State *viewer()
{
    // touch loads the viewer when needed; if it cannot, no layout step reaches the viewer's state.
    if (!forms().touch(QStringLiteral("GraphicsForm2")))
        return nullptr;
    return &core::shared().GraphicsForm2;
}

// The viewer's filter boxes run their handlers on every change of value.
void viewerfilters(core::GraphicsForm2State &v, bool m26, bool m00r00)
{
    v.tickfilter(core::GraphicsForm2State::Filter::M26, m26);
    v.tickfilter(core::GraphicsForm2State::Filter::M00R00, m00r00);
}

void viewerinhousebuttons(core::GraphicsForm2State *v, bool shown)
{
    if (v)
        v->showinhousebuttons(shown);
}

void intervaloptions()
{
    if (forms().touch(QStringLiteral("PIDform")))
        core::shared().PIDform.showintervaloptions();
}

void showself(const WorkstationWindow &self, int left, int top)
{
    if (!self.window)
        return;
    showwindow(self.window, 1);
    placewindow(self.window, left, top);
    core::shared().calibrateform.Left = left;
    core::shared().calibrateform.Top = top;
}

void settabblad10(const WorkstationWindow &self)
{
    if (self.settabblad10)
        self.settabblad10();
}

// Unticked, or not a production computer.
void leave(bool core::PathsState::*flag, const QString &marker)
{
    viewerinhousebuttons(viewer(), false);
    core::shared().paths.*flag = false;
    removemarker(marker);
}

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(markerpath(name));
}

} // namespace

QString markerpath(const QString &name)
{
    return QDir(platform::dataFolder()).filePath(name);
}

bool markercounts(const QString &name)
{
    struct stat st {};
    // lstat does not follow links, so a link, or any other non-regular file at the name, is not a
    // marker.
    if (::lstat(encoded(name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return platform::ownedByUserOrAdministrator(markerpath(name));
}

void removemarker(const QString &name)
{
    // unlink never follows a link: it removes the name, whatever it stands for.
    if (::unlink(encoded(name).constData()) != 0 && errno != ENOENT)
        qCWarning(lcCore).noquote() << name << "not deleted:" << std::strerror(errno);
}

void writemarker(const QString &name, const QString &line, const QString &other)
{
    // A marker that already counts returns at once, before the other marker is removed.
    if (markercounts(name))
        return;
    const QByteArray path = encoded(name);
    struct stat st {};
    // Anything else at the name, such as a link or a file that doesn't count, is removed first. If
    // that fails, nothing is written.
    if (::lstat(path.constData(), &st) == 0 && ::unlink(path.constData()) != 0) {
        qCWarning(lcCore).noquote() << name << "not written: the file in its place cannot be removed:" << std::strerror(errno);
    } else {
        // O_EXCL with O_NOFOLLOW makes the create fail if anything has appeared at the name since
        // the unlink, rather than writing through it.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            qCWarning(lcCore).noquote() << name << "not written:" << std::strerror(errno);
        } else {
            const QByteArray content = line.toLatin1() + "\r\n";
            const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
            const bool closed = ::close(fd) == 0;
            // A short write or a failed close removes the partial file, so it cannot count as a
            // marker.
            if (!written || !closed) {
                qCWarning(lcCore).noquote() << name << "not written completely";
                ::unlink(path.constData());
            }
        }
    }
    // The other marker is removed whether or not this one was written.
    removemarker(other);
}

void orvekworkstation(bool ticked, const WorkstationWindow &self)
{
    core::SharedState &s = core::shared();
    // Only the flag and the marker change on this path; no window is moved or shown.
    if (!ticked || !s.paths.productioncomputer) {
        leave(&core::PathsState::orvekcomputer, Orvek);
        return;
    }
    s.paths.orvekcomputer = true;
    s.paths.braskocomputer = false;
    if (QWidget *master = forms().touch(QStringLiteral("Mastertimerform")))
        master->show();

    QWidget *main = forms().touch(QStringLiteral("frmPump"));
    placewindow(main, -2500, 0);
    if (main)
        s.frmPump.showbusyframe();

    QWidget *service = forms().touch(QStringLiteral("service"));
    placewindow(service, 100, 6500);
    showwindow(service, 5);

    if (auto *v = viewer()) {
        v->showfilters(true);
        viewerfilters(*v, true, false);
        auto *w = forms().touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
        showwindow(w, 3);
        viewerinhousebuttons(v, true);
        placewindow(w, 11500, 0);
        if (w)
            w->Form_Load();
    }

    QWidget *factory = forms().touch(QStringLiteral("facsetform"));
    showwindow(factory, 2);
    placewindow(factory, 11700, 7600);

    settabblad10(self);

    auto *pid = forms().touchAs<mainwindow::PIDformBase>(QStringLiteral("PIDform"));
    if (pid) {
        showwindow(pid, 4);
        placewindow(pid, 8800, 400);
        pid->resize(twips(15500), pid->height());
        // The PID window's boxes through its state; its handlings run when a value changes.
        if (!s.PIDform.showvaluesbutton)
            s.PIDform.setshowvalues(true);
        intervaloptions();
    }

    showself(self, 2100, 7600);
    setshown(self.window, "newpumpbutton", true);
    setshown(self.window, "AVRCheck", true);

    settabblad10(self);

    if (main && !main->isHidden() && main->isEnabled())
        platform::bringtofront(main);

    if (pid) {
        // When extend is already on, it is switched off first, so setextend(true) is a change and
        // its handling runs.
        if (s.PIDform.extend)
            s.PIDform.setextend(false);
        s.PIDform.setextend(true);
    }

    writemarker(Orvek, QStringLiteral("orvekcomputer ON"), Brasko);
}

void braskoworkstation(bool ticked, const WorkstationWindow &self)
{
    core::SharedState &s = core::shared();
    if (!ticked || !s.paths.productioncomputer) {
        leave(&core::PathsState::braskocomputer, Brasko);
        return;
    }
    s.paths.orvekcomputer = false;
    s.paths.braskocomputer = true;

    placewindow(forms().touch(QStringLiteral("frmPump")), 0, 0);

    if (auto *v = viewer())
        v->showfilters(true);
    // The viewer is unloaded after its filters are shown; the next viewer() call loads it anew
    // before the filters are ticked.
    forms().unload(QStringLiteral("GraphicsForm2"));
    if (auto *v = viewer()) {
        viewerfilters(*v, false, true);
        auto *w = forms().touchAs<mainwindow::GraphicsForm2Base>(QStringLiteral("GraphicsForm2"));
        showwindow(w, 3);
        viewerinhousebuttons(v, true);
        placewindow(w, 13500, 0);
        if (w)
            w->Form_Load();
    }

    QWidget *service = forms().touch(QStringLiteral("service"));
    showwindow(service, 5);
    placewindow(service, 11350, 0);

    showself(self, 12000, 8000);
    setshown(self.window, "newpumpbutton", true);

    settabblad10(self);

    intervaloptions();

    writemarker(Brasko, QStringLiteral("braskocomputer ON"), Orvek);
}

} // namespace calibration
