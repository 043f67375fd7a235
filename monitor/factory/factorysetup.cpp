#include "factorysetup.h"

#include "folderlock.h"
#include "pumpbackups.h"

#include "bootprobe.h"
#include "commands.h"
#include "corelog.h"
#include "driverlink.h"
#include "masterscheduler.h"
#include "pumpdriver.h"
#include "refreshscheduler.h"
#include "sharedstate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <optional>

namespace factory {

namespace {

constexpr qint16 SetupAction = 2;
constexpr int DrainPollMs = 200;

// Puts the monitor's periodic work back and the button's caption, however the procedure ends.
class SetupScope {
public:
    explicit SetupScope(SetupWindow &w) : m_w(w) {}
    ~SetupScope()
    {
        if (m_saved)
            m_w.setsetupcaption(*m_saved);
        core::SharedState &s = core::shared();
        s.scheduler.maintickon = true;
        core::MasterScheduler::wake();
        s.link.blocktickevent = false;
        s.replies.factsetuprunning = false;
    }
    SetupScope(const SetupScope &) = delete;
    SetupScope &operator=(const SetupScope &) = delete;

    void savecaption() { m_saved = m_w.setupcaption(); }

private:
    SetupWindow &m_w;
    std::optional<QString> m_saved;
};

// A step of the procedure: a failure shows the box and the procedure goes on.
template <class Fn>
void step(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        qCWarning(lcCore).noquote() << "factory setup step failed:" << e.what();
        core::corebox(QStringLiteral("error in calibrate"), QStringLiteral("Kaliver"));
    }
}

} // namespace

QString calibrationbackup()
{
    return core::shared().paths.avrdudedir + QStringLiteral("thispumpcalibr.sys");
}

bool CalM00button_Click(SetupWindow &w)
{
    core::SharedState &s = core::shared();
    core::passevents();
    // Every value is checked before anything goes out: a recipe that would stop half-way runs
    // not at all.
    if (const Recipe *r = recipefor(s.frmPump)) {
        const RecipeCheck check = checkrecipe(*r, w.recipecontext());
        if (!check.ok()) {
            qCWarning(lcCore).noquote() << "factory setup of" << r->model << "refused:" << check.why;
            core::corebox(QStringLiteral("error in calibrate"), QStringLiteral("Kaliver"));
            return false;
        }
    }
    s.link.blockpumpcommands = true;
    core::passevents();
    w.setsetupenabled(false);
    if (core::PumpDriver *d = core::driver()) {
        qint32 unused = 0;
        const core::Expected<bool> asked = d->SetInalleenReceivePolls(unused);
        if (!asked.ok())
            qCWarning(lcCore).noquote() << "queue drain not asked of the driver:" << asked.error().description;
    }
    core::shared().link.deferredaction = SetupAction;
    w.armdeferred(DrainPollMs);
    return true;
}

namespace {

void runsetup(SetupWindow &w)
{
    SetupScope scope(w);
    core::SharedState &s = core::shared();
    step([] { core::holdallrefresh(); });
    s.PIDform.StartupTeller = 0;
    s.link.blocktickevent = true;
    s.scheduler.maintickon = false;
    s.replies.factsetuprunning = true;
    step([] { core::waitdriverqueue(); });
    scope.savecaption();
    w.setsetupcaption(QStringLiteral("|"));

    // The model flags are exclusive: one recipe at most.
    const core::FrmPumpState flags = s.frmPump;
    for (const Recipe &r : recipes()) {
        if (!(flags.*(r.flag)))
            continue;
        qCInfo(lcCore).noquote() << "factory setup: recipe" << r.model;
        step([&] { runrecipe(r, w.stephandlers(), [&w](const QString &bars) { w.setsetupcaption(bars); }); });
    }

    step([&] { w.temppresetzero(); });
    step([&] { w.readflow(); });
    step([&] { w.setsliders(); });
    step([] { core::waitdriverqueue(); });
}

} // namespace

void doeM00factsetup(SetupWindow &w)
{
    runsetup(w);
    forgetbackup();
}

void forgetbackup()
{
    namespace pb = firmware::pumpbackups;
    const QString backup = calibrationbackup();
    const QString folder = QFileInfo(backup).absolutePath();
    if (core::shared().paths.avrdudedir.isEmpty() || !QFileInfo(folder).isDir())
        return;   // no firmware folder: no backup to forget
    const QString marker = core::upgrademarker();
    std::optional<QByteArray> pump;
    if (core::PumpDriver *d = core::driver()) {
        if (const auto serial = d->PumpSerialNumber(); serial.ok())
            pump = pb::fromSerialText(serial.value().toString());
    }
    const auto warn = [](const QString &why) { qCWarning(lcCore).noquote() << "calibration backup:" << why; };
    // Not while a firmware sequence (here or in another monitor) works on the folder's backups.
    firmware::FolderLock lock(folder);
    if (!lock.tryLock()) {
        warn(QStringLiteral("left as it is: ") + (lock.busy() ? QStringLiteral("a firmware sequence runs") : lock.error()));
        return;
    }
    // The pump's old values go, its own backup too (the next start backs up the new ones); the
    // backup of another pump that thispumpcalibr.sys may hold is kept as that pump's own.
    QString why;
    const std::optional<QByteArray> named = pb::identityOf(backup);
    const bool thispump = named && pump && *named == *pump && !pb::marked(marker, *pump);
    if (!thispump && !pb::saveNamed(folder, &why))
        warn(why);
    else if (QFile::exists(backup) && !QFile::remove(backup))
        warn(QStringLiteral("not removed: ") + QDir::toNativeSeparators(backup));
    if (pump && !pb::forget(folder, marker, *pump, &why))
        warn(why);
}

} // namespace factory
