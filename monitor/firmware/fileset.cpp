/*
 * Finds and unpacks one version's firmware files in a folder, and keeps their names in a shared
 * FileSet. The name helpers (versionToken, deriveFileNames, versionBaseName) turn a package name
 * or a version number into file names. haalfilenamenenextract picks a package, either the given
 * one or one chosen from the folder, and then unpacks it. haalfilenamenEEN first refreshes
 * ThisVerEEcal.sys from the running version's list or package, then runs the normal selection. An
 * empty eepfilename is the one failure signal the callers read; the hooks are told the names at
 * the end of each selection.
 */
#include "fileset.h"

#include "firmwaretexts.h"
#include "replacefile.h"

#include "dialogs.h"
#include "package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cfenv>
#include <cmath>

namespace firmware {

namespace {

// The number an answer begins with (blanks skipped), as a typed number is read; 0 for none.
double leadingNumber(const QString &text)
{
    // Takes an optional sign, digits and an optional fraction after any leading blanks. "2abc"
    // gives 2 and " 1.5" gives 1.5; an empty capture, "." or a lone "-" fails to convert and gives
    // 0.
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d*(?:\\.\\d*)?)"));
    const QRegularExpressionMatch m = number.match(text);
    bool ok = false;
    const double v = m.captured(1).toDouble(&ok);
    return ok ? v : 0.0;
}

double roundHalfEven(double v)
{
    // Sets round-to-nearest (ties to even) only for this call and then restores the caller's mode,
    // so 2.5 gives 2 and 3.5 gives 4 without changing rounding anywhere else.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(old);
    return r;
}

} // namespace

QStringList FileSet::seven() const
{
    return {eepfilename, calibsysfilename, hexfilename, ThisEEpromfile, fusehfilename, fuselfilename, lockfilename};
}

std::optional<QString> versionToken(const QString &head)
{
    // The scan starts at index 4 and skips '0'. For "BrevokPump8_63." the '8' at index 10 and the
    // dot at 14 give "8_63"; with no dot the token runs to the end.
    for (int i = 4; i < head.size(); ++i) {
        const QChar c = head.at(i);
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            const int dot = int(head.indexOf(QLatin1Char('.'), i));
            return head.mid(i, dot < 0 ? -1 : dot - i);
        }
    }
    return std::nullopt;
}

void deriveFileNames(const QString &pakfilename, FileSet &set)
{
    // Only the last three characters are cut, so the dot stays: "BrevokPump8_63.pak" gives the
    // head "BrevokPump8_63." and head + "hex" is a full name. Names shorter than three characters
    // give an empty head.
    const QString head = pakfilename.left(qMax(0, int(pakfilename.size()) - 3));
    // The fuse and lock names use only the first seven characters, "BrevokP", plus sernr.
    const QString prefix = head.left(7);
    if (const std::optional<QString> token = versionToken(head))
        set.sernr = *token;
    set.hexfilename = head + QStringLiteral("hex");
    set.eepfilename = head + QStringLiteral("eep");
    set.calibsysfilename = head + QStringLiteral("sys");
    set.fusehfilename = prefix + QStringLiteral("FuseH") + set.sernr + QStringLiteral(".hex");
    set.fuselfilename = prefix + QStringLiteral("FuseL") + set.sernr + QStringLiteral(".hex");
    set.lockfilename = prefix + QStringLiteral("Lock") + set.sernr + QStringLiteral(".hex");
    set.ThisEEpromfile = QString::fromLatin1(ThisEeprom);
}

QString deviceNameFor(const QString &previousPackage)
{
    QString name = QStringLiteral(" apparatus ");
    // "contr" is tested second, so a name that holds both words gives the controller.
    if (previousPackage.contains(QLatin1String("Pump")))
        name = QStringLiteral("Brevok LN2 pump");
    if (previousPackage.contains(QLatin1String("contr")))
        name = QStringLiteral("Brevok J70 controller");
    return name;
}

QString versionBaseName(int version)
{
    const QString digits = QString::number(version);
    // 863 gives "863" and so "BrevokPump8_63"; 99 or 1000 give an empty name, which callers take
    // as "no list for this version".
    if (digits.size() != 3)
        return QString();
    return QStringLiteral("BrevokPump") + digits.at(0) + QLatin1Char('_') + digits.mid(1);
}

QString packageChoicePrompt(const QStringList &packages)
{
    QString prompt = QStringLiteral("multiple versions detected") + CrLf + CrLf;
    for (int i = 0; i < packages.size(); ++i)
        prompt += QLatin1Char(' ') + QString::number(i + 1) + QStringLiteral("  =  ") + packages.at(i) + CrLf;
    return prompt + CrLf + CrLf + CrLf + QStringLiteral("      enter number ");
}

int packageChoice(const std::optional<QString> &answer, int count)
{
    if (!answer)
        return 0;
    const double v = leadingNumber(*answer);
    // Answers at count + 1 or more are refused before rounding. With three packages, "3.5" passes
    // this test but rounds to 4 and is refused below; "1.5" rounds to 2; "0.5" rounds to 0 and is
    // refused.
    if (v >= count + 1)
        return 0;
    const double r = roundHalfEven(v);
    return r >= 1 && r <= count ? int(r) : 0;
}

QStringList packagesIn(const QString &folder)
{
    QDir dir(folder);
    // Names only, files only, sorted by name, so the numbers in the prompt follow name order.
    dir.setNameFilters({QStringLiteral("*.pak")});
    dir.setFilter(QDir::Files);
    dir.setSorting(QDir::Name);
    return dir.entryList();
}

bool copyReplacing(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The whole source is read into memory and given to replacefile with the destination's folder
    // and name; a failure to open or read returns false before the destination is touched.
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    const QFileInfo file(to);
    return core::replacefile(file.absolutePath(), file.fileName(), data).ok();
}

QString FileSetSelector::path(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

void FileSetSelector::logBoth(const QString &text)
{
    if (m_avrLog)
        m_avrLog->textadd(text);
    if (m_bootLog)
        m_bootLog->textadd(text);
}

bool FileSetSelector::folderHasFiles() const
{
    return !QDir(m_folder).entryList(QDir::Files).isEmpty();
}

void FileSetSelector::haalfilenamenenextract(int moode, const QString &pakfile)
{
    logBoth(QStringLiteral("extracting files from "));
    // Any file counts here, not just packages; an empty folder still reaches the hooks below.
    if (!folderHasFiles()) {
        m_set.eepfilename.clear();
    } else {
        if (m_hooks.showFolder)
            m_hooks.showFolder(m_folder);
        if (moode == 1) {
            m_set.pakfilename = pakfile;
        } else {
            if (m_hooks.showPaths)
                m_hooks.showPaths(m_folder);
            // This must run before pakfilename is overwritten, since the device word comes from
            // the package chosen last time.
            m_set.devicename = deviceNameFor(m_set.pakfilename);
            const QStringList packages = packagesIn(m_folder);
            // An empty list gives an empty name, which is handled below the same way as a refused
            // choice.
            m_set.pakfilename = packages.value(0);
            if (packages.size() > 1) {
                const std::optional<QString> answer =
                    platform::dialogs().input(packageChoicePrompt(packages), QStringLiteral("select .pak file"));
                const int chosen = packageChoice(answer, int(packages.size()));
                m_set.pakfilename = chosen > 0 ? packages.at(chosen - 1) : QString();
            }
        }
        if (m_set.pakfilename.isEmpty()) {
            m_set.eepfilename.clear();
        } else {
            if (m_hooks.busyLabel)
                m_hooks.busyLabel(QStringLiteral("extracting file from: ") + m_set.pakfilename);
            logBoth(m_set.pakfilename + CrLf);
            // The names are set before unpacking, so after a failed unpack they stay filled and
            // only eepfilename is cleared.
            deriveFileNames(m_set.pakfilename, m_set);
            PackageReader reader(m_avrLog, m_bootLog);
            const QStringList six{path(m_set.hexfilename), path(m_set.eepfilename), path(m_set.calibsysfilename),
                                  path(m_set.fusehfilename), path(m_set.fuselfilename), path(m_set.lockfilename)};
            // The working image thiseeprom.eep is only made after all six entries have been
            // unpacked. If either step fails, the set is marked unusable.
            if (!reader.ExtractFiles(path(m_set.pakfilename), six)
                || !copyReplacing(path(m_set.eepfilename), path(QString::fromLatin1(ThisEeprom))))
                m_set.eepfilename.clear();
        }
    }
    // Runs on every path, so closeBusy is called even when no busy box was shown.
    if (m_hooks.showNames)
        m_hooks.showNames(m_set);
    if (m_hooks.closeBusy)
        m_hooks.closeBusy();
}

void FileSetSelector::haalfilenamenEEN(int runningVersion)
{
    // Returns without calling any hooks, unlike the empty-folder path of haalfilenamenenextract.
    if (!folderHasFiles()) {
        m_set.eepfilename.clear();
        return;
    }
    const QString thisVer = path(QString::fromLatin1(ThisVerEEcal));
    // The running version's own list, or its package, makes ThisVerEEcal.sys every time:
    // one left from another version would read the pump at that version's addresses.
    const QString base = versionBaseName(runningVersion);
    if (!base.isEmpty()) {
        const QStringList names = QDir(m_folder).entryList(QDir::Files);
        const QString list = base + QStringLiteral(".sys");
        const QString package = base + QStringLiteral(".pak");
        // A plain list is preferred over unpacking. Unpacking with moode 1 also rewrites m_set and
        // thiseeprom.eep, but the selection below replaces both.
        if (names.contains(list)) {
            copyReplacing(path(list), thisVer);
        } else if (names.contains(package)) {
            haalfilenamenenextract(1, package);
            if (QDir(m_folder).entryList(QDir::Files).contains(list))
                copyReplacing(path(list), thisVer);
        }
    }
    haalfilenamenenextract(0, QString());
    // Keeps the package's own list as newcalibsysfilename and reads the pump through
    // ThisVerEEcal.sys when that file exists.
    if (!m_set.calibsysfilename.isEmpty() && QFileInfo(path(m_set.calibsysfilename)).isFile()) {
        m_set.newcalibsysfilename = m_set.calibsysfilename;
        if (QFileInfo::exists(thisVer)) {
            m_set.calibsysfilename = QString::fromLatin1(ThisVerEEcal);
            if (m_avrLog)
                m_avrLog->textadd(QStringLiteral("using eepromdata from ThisVerEEcal.sys   ") + CrLf);
            if (m_bootLog)
                m_bootLog->textadd(QStringLiteral("using eepromdata ThisVerEEcal.sys   ") + CrLf);
        }
    } else if (!m_set.newcalibsysfilename.isEmpty() && QFileInfo(path(m_set.newcalibsysfilename)).isFile()) {
        // With no usable list from this selection, a file named by an earlier selection's
        // newcalibsysfilename is deleted.
        QFile::remove(path(m_set.newcalibsysfilename));
    }
}

} // namespace firmware
